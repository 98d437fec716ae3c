#pragma once
// The custom option calculator's "Drop": every dropped option becomes a new
// row, in the order of the payload, priced at once in the calculator's mode;
// anything else dropped is ignored. Shares, price and account of the items
// are not used.
#include "Colvane/DragDrop/DragPrc.h"

namespace Calculators {

class DropOnCustomOptionCalcPrc final : public Core::BizObjImpl<DropOnCustomOptionCalcPrc, Visual::DropPrc> {
public:
    static void DeclareAttrs(Decl& d);

    // "Wrong object provided - {}" for a target that is no custom calculator.
    void CheckItem(const Core::IBizObjPtr& target, const Item& item) override;
    void Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double shares, double price,
              const Core::IBizObjPtr& account) override;
};

}  // namespace Calculators
