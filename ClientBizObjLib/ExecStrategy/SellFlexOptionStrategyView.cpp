#include "ClientBizObjLib/ExecStrategy/SellFlexOptionStrategyView.h"

#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

void SellFlexOptionStrategyView::DeclareAttrs(Decl& d)
{
    DeclareShared(d);
    COLVANE_ATTR(d, Sensibility);
    COLVANE_ATTR(d, MiddleSpreadMode);
}

SellFlexOptionStrategyView::SellFlexOptionStrategyView() : FlexOptionStrategyView(-1)
{
    BindDeclared();
}

}  // namespace ExecStrategy
