#pragma once
// The script class "QVAttr": one attribute (or attribute path) of the object
// that a "QVBizObj" holder holds. Scripts read and write its value, its text
// in a format, its read-only flag, a select attribute's choices, a
// collection's objects and size, the class of associated objects and the
// owning object; elements subscribe to it, and a script method of theirs
// ("OnAttrChanged" by default) is called on every change:
//   plain value or one-to-one target changed   el.OnAttrChanged(attr)
//   object added to a collection               el.OnAttrChanged(attr, 2, obj)
//   object removed                             el.OnAttrChanged(attr, 3, "<24 hex digits>")
//   collection cleared                         el.OnAttrChanged(attr, 4, undefined)
//
// A subscriber that asks for one call a turn is called once, with the
// attribute alone (el.OnAttrChanged(attr)), after each turn of the UI loop in
// which the attribute changed, however often it did: a form that only counts
// a list's rows need not hear of each of a burst of orders.
//
// Each subscriber holds its element (a use count), so a handle never outlives
// its element; an element that has left its document is dropped from the list
// on the next change, alone. The native object belongs to its holder; when it
// goes, the script object is detached and every member fails with
// "Attr not set!". UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "Platform/Html/Element.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/Value.h"

namespace Core {
class IAttr;
class IAttrChangedInfo;
}  // namespace Core

namespace Script {

class IQVBizObj;

class QVAttr {
public:
    struct Subscriber {
        std::string method;
        Platform::Html::Element element;
        std::uint64_t serial = 0;
        bool perTurn = false;  // called once after a turn with changes
        bool due = false;  // a per-turn call is owed
    };

    QVAttr(IQVBizObj& owner, std::string path);
    ~QVAttr();
    QVAttr(const QVAttr&) = delete;
    QVAttr& operator=(const QVAttr&) = delete;

    static Platform::Html::Script::ClassId DefineClass(Platform::Html::Script::Machine& machine);

    // The script object, made on first use and kept (pinned) while this lives.
    Platform::Html::Value GetScriptObject(Platform::Html::Script::Machine& machine);
    // The native object of a script object; "Attr not set!" when it has none.
    static QVAttr& FromScriptObject(Platform::Html::Script::Machine& machine, const Platform::Html::Value& object);

    // The attribute at the end of the path; null when the object is gone or a
    // link on the way is empty.
    Core::IAttr* ResolveAttr();
    Platform::Html::Value ToScript(Platform::Html::Script::Machine& machine);
    void AssignFromScript(Platform::Html::Script::Machine& machine, const Platform::Html::Value& value);
    // The attribute's text in the format; empty when it cannot be resolved.
    std::string GetText(const std::string& format);

    void Subscribe(Platform::Html::Script::Machine& machine, const Platform::Html::Element& element, std::string method,
                   bool perTurn = false);
    // Removes the element's first subscription; true when none is left.
    bool Unsubscribe(const Platform::Html::Element& element);
    void HandleChange(const Core::IAttrChangedInfo& info);

    IQVBizObj& Owner() const { return owner_; }
    const std::vector<Subscriber>& Subscribers() const { return subscribers_; }
    bool IsConnected() const { return guard_.HasToken(); }
    std::string PathText() const { return path_.ToString(); }

private:
    void Connect();
    void Notify(const Subscriber& s, const Core::IAttrChangedInfo* info);
    // Owes the per-turn subscriber its call; false when it must be called now
    // (its document has no loop to run the call after the turn).
    bool Owe(Subscriber& s);
    void PayTurnCalls();

    IQVBizObj& owner_;
    Core::AttrPath path_;
    Core::ConnectionGuard guard_;
    std::vector<Subscriber> subscribers_;
    std::uint64_t nextSerial_ = 1;
    bool turnPosted_ = false;
    Platform::Html::Script::Machine* machine_ = nullptr;
    Platform::Html::Value self_;
    // Shared with running notifications, which stop once it turns false.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Script
