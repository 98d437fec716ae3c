#pragma once
// The script class "QVBizObj": a form's handle on one business object.
//   obj.GetAttr(path)                        the attribute's "QVAttr" object
//   obj.GetAttrValue(path [, format])        its value, or its text in the format
//   obj.SetAttrValue(path, value)
//   obj.SubscribeOnAttr(path, el [, fn])     el.OnAttrChanged (or fn's name) follows it
//   obj.SubscribeOnAttr(path, el, fn, true)  ... called once after each turn with changes
//                                            (fn null: el.OnAttrChanged)
//   obj.UnSubscribeFromAttr(path, el)
//   obj.RunProcess(name [, el [, text]])     QVBizObj.RunProcess(class, name [, el]); text: the
//                                            call's text (a grid gives the clicked column's path)
//   obj.RunProcessWithoutCheck(name [, el])  runs it directly, nothing shown
//   obj.IsSingleton()                        QVBizObj.IsSingleton(class)
//   obj.GetProcessDescription(class, name), obj.GetAttrDescription(class, path)
//   obj.mode                                 QVBizObj.bomCreated, bomWork, bomEdit
//
// Each script object owns a holder (IQVBizObj) that keeps the object strongly
// or weakly, and the attribute objects made through it, keyed by the text as
// the script wrote it. A weak holder whose object is gone fails the members
// that need the object with "The object of this QVBizObj no longer exists".
#include <memory>
#include <string>
#include <unordered_map>

#include "Colvane/Script/QVAttr.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/Value.h"

namespace Core {
class IBizObj;
}

namespace Script {

class IQVBizObj {
public:
    virtual ~IQVBizObj();
    // Drops every attribute entry (detaching their script objects) and the object.
    virtual void Dispose();
    // The object; empty when there is none (any more).
    virtual std::shared_ptr<Core::IBizObj> GetBizObj() const = 0;
    // The object; fails when there is none.
    std::shared_ptr<Core::IBizObj> RequireBizObj() const;

    // A new "QVBizObj" script object that owns the holder.
    static Platform::Html::Value ToScriptObject(Platform::Html::Script::Machine& machine,
                                                std::unique_ptr<IQVBizObj> holder);
    // The holder of a script object; "Object must be provided!" for any other value.
    static IQVBizObj& FromScriptObject(Platform::Html::Script::Machine& machine, const Platform::Html::Value& object);

    // The entry of the text, made on first use.
    QVAttr& GetAttrEntry(const std::string& text);
    QVAttr* FindAttrEntry(const std::string& text);
    void EraseAttrEntry(const std::string& text);
    std::size_t AttrEntryCount() const { return attrs_.size(); }

protected:
    virtual void ReleaseObject() = 0;

private:
    std::unordered_map<std::string, std::unique_ptr<QVAttr>> attrs_;
};

class QVBizObjStrong final : public IQVBizObj {
public:
    explicit QVBizObjStrong(std::shared_ptr<Core::IBizObj> obj) : obj_(std::move(obj)) {}
    std::shared_ptr<Core::IBizObj> GetBizObj() const override { return obj_; }

protected:
    void ReleaseObject() override { obj_.reset(); }

private:
    std::shared_ptr<Core::IBizObj> obj_;
};

class QVBizObjWeak final : public IQVBizObj {
public:
    explicit QVBizObjWeak(const std::shared_ptr<Core::IBizObj>& obj) : obj_(obj) {}
    std::shared_ptr<Core::IBizObj> GetBizObj() const override { return obj_.lock(); }

protected:
    void ReleaseObject() override { obj_.reset(); }

private:
    std::weak_ptr<Core::IBizObj> obj_;
};

namespace QVBizObj {
Platform::Html::Script::ClassId DefineClass(Platform::Html::Script::Machine& machine);
// The class's finalizer: disposes of the holder.
void Finalize(void* holder) noexcept;
}  // namespace QVBizObj

}  // namespace Script
