#pragma once
// The instrument desk's "Drop": every instrument dropped on a desk becomes
// one of its items, in the order of the payload (an instrument already on
// the desk adds nothing). Shares, price and account of the items are not
// used.
#include "Colvane/DragDrop/DragPrc.h"

namespace Desks {

class DropOnInstrumentDeskPrc final : public Core::BizObjImpl<DropOnInstrumentDeskPrc, Visual::DropPrc> {
public:
    static void DeclareAttrs(Decl& d);

    // "Wrong object provided - {}" for a target that is no instrument desk.
    void CheckItem(const Core::IBizObjPtr& target, const Item& item) override;
    void Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double shares, double price,
              const Core::IBizObjPtr& account) override;
};

}  // namespace Desks
