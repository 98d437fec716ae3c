#pragma once
// One strike of a vertical calculator: the put item and the call item of
// that strike. The row passes its mode on to both items (editing a row
// makes its values the trader's input) and applies the items' operations
// put first; a missing item is skipped. UI thread only.
#include "ClientBizObjLib/Calculators/CalculatorRow.h"
#include "ClientBizObjLib/Calculators/VerticalOptionCalcItem.h"
#include "CoreObjLib/PlainAttr.h"

namespace Calculators {

class VerticalOptionCalcRow final : public StrikeSides<VerticalOptionCalcRow, VerticalOptionCalcItem> {
public:
    // After the group's members; the ids follow the declarations.
    Core::DoubleAttr<VerticalOptionCalcRow, 3> Strike;

    static void DeclareAttrs(Decl& d);

    void OnModeChanged(Core::BizObjMode mode) override;

    // The put item, then the call item (those present).
    template <class F>
    void ForEachItem(F&& f)
    {
        if (std::shared_ptr<VerticalOptionCalcItem> put = OptionPut.Get())
            f(*put);
        if (std::shared_ptr<VerticalOptionCalcItem> call = OptionCall.Get())
            f(*call);
    }
};

}  // namespace Calculators
