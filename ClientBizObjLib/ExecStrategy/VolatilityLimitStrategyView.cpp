#include "ClientBizObjLib/ExecStrategy/VolatilityLimitStrategyView.h"

namespace ExecStrategy {

void VolatilityLimitStrategyView::DeclareAttrs(Decl& d)
{
    DeclareOrder(d);
    COLVANE_ATTR(d, Sensibility);
    COLVANE_ATTR(d, TPrice, Core::Meta::NotStored);
    DeclareQuotes(d);
    COLVANE_ATTR(d, OrderIndent);
    DeclareUsed(d);
}

VolatilityLimitStrategyView::VolatilityLimitStrategyView()
{
    BindDeclared();
}

void VolatilityLimitStrategyView::CopyOwnInto(VolatilityLimitStrategyView& reverse) const
{
    reverse.Sensibility.Set(Sensibility.Get());
}

}  // namespace ExecStrategy
