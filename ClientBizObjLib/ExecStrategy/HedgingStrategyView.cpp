#include "ClientBizObjLib/ExecStrategy/HedgingStrategyView.h"


namespace ExecStrategy {

void HedgingStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_GROUP_ATTR(d, BasketSize).AddNotEmptyRestriction();
    DeclareHedgeLevel(d);
    COLVANE_ATTR(d, Step).AddNotEmptyRestriction().AddMinMaxRestriction(1.0, 100000.0);
    DeclareHedgeOrder(d);
}

HedgingStrategyView::HedgingStrategyView() : GreekHedgingView(1)
{
    BindDeclared();
}

}  // namespace ExecStrategy
