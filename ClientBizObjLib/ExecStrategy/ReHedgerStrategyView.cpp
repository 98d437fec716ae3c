#include "ClientBizObjLib/ExecStrategy/ReHedgerStrategyView.h"

#include "ClientBizObjLib/ExecStrategy/ReportedAttrs.h"
#include "ClientBizObjLib/ExecStrategy/HedgingKinds.h"

namespace ExecStrategy {

void ReHedgerStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_GROUP_ATTR(d, BasketSize).AddNotEmptyRestriction();
    COLVANE_GROUP_ATTR(d, CurrentLevel, Core::Meta::NotStored);
    COLVANE_GROUP_ATTR(d, Positions, Core::Meta::NotStored);
    COLVANE_REPORTED(d, BuyPriceCalc, SellPriceCalc);
    COLVANE_GROUP_ATTR(d, Indent);
    COLVANE_ATTR(d, MinLevel);
    COLVANE_ATTR(d, MaxLevel);
    COLVANE_ATTR(d, Sensibility);
    COLVANE_REPORTED(d, TradedShares, OrderBuyShares, OrderSellShares, OrderBuyPrice, OrderSellPrice, OrderRefPrice);
    AddVolatilityTypes(COLVANE_ATTR(d, VolatilityType));
    COLVANE_ATTR(d, StopBuyPrice);
    COLVANE_ATTR(d, StopSellPrice);
    COLVANE_ATTR(d, OptionEquityRatio);
    COLVANE_ATTR(d, MiddleSpreadMode);
}

ReHedgerStrategyView::ReHedgerStrategyView() : HedgingView(1)
{
    BindDeclared();
}

}  // namespace ExecStrategy
