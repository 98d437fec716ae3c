#include "ClientBizObjLib/Calculators/VerticalOptionCalcRow.h"

#include "ClientBizObjLib/Calculators/VerticalOptionCalculator.h"

#include "Platform/System/ThreadCheck.h"

namespace Calculators {

void VerticalOptionCalcRow::DeclareAttrs(Decl& d)
{
    DeclareBuiltRow(d);
    COLVANE_ATTR(d, Strike);
    DeclareSides(d);
}

void VerticalOptionCalcRow::OnModeChanged(Core::BizObjMode mode)
{
    COLVANE_DCHECK_UI_THREAD();
    // The call first, then the put; an item already in the mode is left.
    for (VerticalOptionCalcItem* item : {OptionCall.Get().get(), OptionPut.Get().get()})
        if (item && item->GetMode() != mode)
            item->SetMode(mode);
}

}  // namespace Calculators
