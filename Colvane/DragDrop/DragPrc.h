#pragma once
// Dragging business objects between forms. A drag process ("BeginDrag" on the
// class of the dragged objects) turns them into the payload text:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <DragData><Item Ticker="RIZ6" Shares="3.0" Price="75.5" Account="A1"/></DragData>
//
// (no line break after the declaration's one). A drop process ("Drop" on the
// class that accepts drops) reads a payload, resolves every item's instrument
// and account and hands the items to Drop. A drop of several items is all or
// nothing: every item is read, resolved and checked before the first is
// applied.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Visual {

// How a drop finds the objects an item names: the instrument provider and the
// money processor of the running program, test classes in tests.
class IDropResolver {
public:
    virtual ~IDropResolver() = default;
    // The instrument with exactly this ticker; throws "Instrument '{}' not found".
    virtual Core::IBizObjPtr FindInstrument(const std::string& ticker) = 0;
    // The account with this number, or null.
    virtual Core::IBizObjPtr FindAccount(const std::string& number) = 0;
};

// The resolver drops use (not owned); null: no instrument is found.
IDropResolver* GetDropResolver();
void SetDropResolver(IDropResolver* resolver);

class DragPrc : public Core::BizObjImpl<DragPrc, Core::IProcess> {
public:
    Core::StringAttr<DragPrc, 0> DragData;  // the payload of the last run
    Core::StringAttr<DragPrc, 1> DragAttrPath;  // where in the row the drag began
    Core::StringAttr<DragPrc, 2> TickerPath;  // empty: the object's own "Ticker"
    Core::StringAttr<DragPrc, 3> SharesPath;  // empty: the object's own "Shares", else 0
    Core::StringAttr<DragPrc, 4> PricePath;  // empty: 0
    Core::StringAttr<DragPrc, 5> AccountPath;  // a link to an account; empty: no account

    DragPrc();
    ~DragPrc() override;
    static void DeclareAttrs(Decl& d);

    // Builds the payload of the selected objects into DragData.
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return {}; }
    bool IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&) override { return true; }

    // The items of one dragged object; this one adds exactly one.
    virtual void AddObject(const Core::IBizObjPtr& obj);
    void AddItem(double shares, double price, const std::string& ticker, const std::string& account);

private:
    std::unique_ptr<boost::property_tree::ptree> items_;
};

class DropPrc : public Core::BizObjImpl<DropPrc, Core::IProcess, Core::Meta::ClassKind::Abstract> {
public:
    Core::StringAttr<DropPrc, 0> DragData;  // the payload to read

    struct Item {
        Core::IBizObjPtr instrument;  // never null
        double shares = 0;
        double price = 0;
        Core::IBizObjPtr account;  // null when the item had none or no account has it
    };
    using Handler = std::function<void(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument,
                                       double shares, double price, const Core::IBizObjPtr& account)>;

    DropPrc();
    static void DeclareAttrs(Decl& d);

    // Drops the payload on the call's first selected object.
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return {}; }
    bool IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&) override { return true; }

    // Every item of DragData, read and resolved; the first bad item throws
    // and nothing is returned.
    std::vector<Item> ReadItems() const;
    // Reads every item, then calls the handler for each in document order.
    void ForEachDroppedItem(const Core::IBizObjPtr& target, const Handler& handler) const;

    // Throws when the item cannot be dropped on the target; runs for every
    // item before the first Drop. The base accepts everything.
    virtual void CheckItem(const Core::IBizObjPtr& target, const Item& item) {}
    virtual void Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double shares, double price,
                      const Core::IBizObjPtr& account) = 0;
};

// Writes the dropped instrument (and account) into attributes of the target:
// a text attribute gets the ticker (the account number), a link the object.
class DropInstrumentPrc final : public Core::BizObjImpl<DropInstrumentPrc, DropPrc> {
public:
    Core::StringAttr<DropInstrumentPrc, 0> InstrumentPath;
    Core::StringAttr<DropInstrumentPrc, 1> AccountPath;

    static void DeclareAttrs(Decl& d);

    void CheckInit() override;
    void CheckItem(const Core::IBizObjPtr& target, const Item& item) override;
    void Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double shares, double price,
              const Core::IBizObjPtr& account) override;
};

}  // namespace Visual
