#include "ClientBizObjLib/ExecStrategy/ReHedgerStrategyView.h"

#include "ClientBizObjLib/ExecStrategy/HedgingKinds.h"
#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

void ReHedgerStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, BasketSize).AddNotEmptyRestriction();
    COLVANE_ATTR(d, CurrentLevel, Core::Meta::NotStored);
    COLVANE_ATTR(d, Positions, Core::Meta::NotStored);
    COLVANE_ATTR(d, BuyPriceCalc, Core::Meta::NotStored);
    COLVANE_ATTR(d, SellPriceCalc, Core::Meta::NotStored);
    COLVANE_ATTR(d, Indent);
    COLVANE_ATTR(d, MinLevel);
    COLVANE_ATTR(d, MaxLevel);
    COLVANE_ATTR(d, Sensibility);
    COLVANE_ATTR(d, TradedShares, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderBuyShares, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderSellShares, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderBuyPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderSellPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderRefPrice, Core::Meta::NotStored);
    AddVolatilityTypes(COLVANE_ATTR(d, VolatilityType));
    COLVANE_ATTR(d, StopBuyPrice);
    COLVANE_ATTR(d, StopSellPrice);
    COLVANE_ATTR(d, OptionEquityRatio);
    COLVANE_ATTR(d, MiddleSpreadMode);
}

ReHedgerStrategyView::ReHedgerStrategyView()
{
    Positions.MarkLoaded();
    try {
        Binder().BindAttribute(*this, BasketSize);
        Binder().BindAttribute(*this, Indent);
        Binder().BindAttribute(*this, MinLevel);
        Binder().BindAttribute(*this, MaxLevel);
        Binder().BindAttribute(*this, Sensibility);
        Binder().BindAttribute(*this, VolatilityType);
        Binder().BindAttribute(*this, StopBuyPrice);
        Binder().BindAttribute(*this, StopSellPrice);
        Binder().BindAttribute(*this, OptionEquityRatio);
        Binder().BindAttribute(*this, MiddleSpreadMode);
    }
    QV_CATCH_ALL_LOG
}

bool ReHedgerStrategyView::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double, double)
{
    if (!TakesDrop(instrument, false))
        return false;
    Ticker.Set(instrument);
    return true;
}

void ReHedgerStrategyView::OnModeChanged(Core::BizObjMode mode)
{
    OneInstrumentView::OnModeChanged(mode);
    if (mode == Core::bomWork)
        RefreshPositions();
}

void ReHedgerStrategyView::OnInstrumentChanged(const Exchange::Instrument&, const Exchange::QuoteChange&)
{
    covered_.RefreshAtQuote(*this, Positions);
}

void ReHedgerStrategyView::OnCoverChanged()
{
    if (GetMode() == Core::bomWork)
        RefreshPositions();
}

void ReHedgerStrategyView::RefreshPositions()
{
    covered_.Refresh(*this, Positions);
}

}  // namespace ExecStrategy
