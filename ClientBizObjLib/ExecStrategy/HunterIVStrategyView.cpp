#include "ClientBizObjLib/ExecStrategy/HunterIVStrategyView.h"

namespace ExecStrategy {

void HunterIVStrategyView::DeclareAttrs(Decl& d)
{
    DeclareOrder(d);
    DeclareQuotes(d);
    COLVANE_ATTR(d, OrderIndent);
    DeclareUsed(d);
    COLVANE_ATTR(d, OrderTimer);
    COLVANE_ATTR(d, if_Price, Core::Meta::NotStored);
    COLVANE_ATTR(d, UseAsVolatilityLimit);
}

HunterIVStrategyView::HunterIVStrategyView()
{
    BindDeclared();
}

void HunterIVStrategyView::CopyOwnInto(HunterIVStrategyView& reverse) const
{
    reverse.UseAsVolatilityLimit.Set(UseAsVolatilityLimit.Get());
}

}  // namespace ExecStrategy
