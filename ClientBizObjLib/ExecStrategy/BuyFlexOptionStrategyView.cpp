#include "ClientBizObjLib/ExecStrategy/BuyFlexOptionStrategyView.h"

#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

void BuyFlexOptionStrategyView::DeclareAttrs(Decl& d)
{
    DeclareShared(d);
    COLVANE_ATTR(d, OrderTimeout);
    COLVANE_ATTR(d, MiddleSpreadMode);
}

BuyFlexOptionStrategyView::BuyFlexOptionStrategyView() : FlexOptionStrategyView(1)
{
    BindDeclared();
}

}  // namespace ExecStrategy
