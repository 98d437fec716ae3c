#include "ClientBizObjLib/ExecStrategy/HedgingView.h"

#include "ClientBizObjLib/ExecStrategy/HedgingKinds.h"
#include "ClientBizObjLib/ExecStrategy/HedgingStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/RangeHedgerStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/ReHedgerStrategyView.h"

namespace ExecStrategy {

template <class Self>
HedgingView<Self>::HedgingView(int basketSize) : BasketSize(basketSize)
{
    Positions.MarkLoaded();
}

template <class Self>
bool HedgingView<Self>::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double, double)
{
    if (!TakesDrop(instrument, Self::kTakesOptions))
        return false;
    this->Ticker.Set(instrument);
    return true;
}

template <class Self>
void HedgingView<Self>::OnModeChanged(Core::BizObjMode mode)
{
    // The base applies the read-only rule on entry into work.
    OneInstrumentView::OnModeChanged(mode);
    if (mode == Core::bomWork)
        RefreshPositions();
}

template <class Self>
void HedgingView<Self>::OnInstrumentChanged(const Exchange::Instrument&, const Exchange::QuoteChange&)
{
    covered_.RefreshAtQuote(*this, Positions);
}

template <class Self>
void HedgingView<Self>::OnCoverChanged()
{
    if (this->GetMode() == Core::bomWork)
        RefreshPositions();
}

template <class Self>
void HedgingView<Self>::RefreshPositions()
{
    covered_.Refresh(*this, Positions);
}

template <class Self>
void GreekHedgingView<Self>::DeclareHedgeLevel(Core::Meta::ClassDecl<Self>& d)
{
    AddHedgeTypes(COLVANE_GROUP_ATTR(d, HedgeType));
    COLVANE_GROUP_ATTR(d, Level);
    COLVANE_GROUP_ATTR(d, CurrentLevel, Core::Meta::NotStored);
}

template <class Self>
void GreekHedgingView<Self>::DeclareHedgeOrder(Core::Meta::ClassDecl<Self>& d)
{
    COLVANE_GROUP_ATTR(d, Positions, Core::Meta::NotStored);
    AddOrderTypes(COLVANE_GROUP_ATTR(d, OrderType));
    COLVANE_GROUP_ATTR(d, OrderPriceCalc, Core::Meta::NotStored);
    COLVANE_GROUP_ATTR(d, BaseTicker);
    COLVANE_GROUP_ATTR(d, Indent);
    COLVANE_GROUP_ATTR(d, NeedShares, Core::Meta::NotStored);
    COLVANE_GROUP_ATTR(d, TickerDelta, Core::Meta::NotStored);
    COLVANE_GROUP_ATTR(d, TickerVega, Core::Meta::NotStored);
}

template class HedgingView<HedgingStrategyView>;
template class HedgingView<RangeHedgerStrategyView>;
template class HedgingView<ReHedgerStrategyView>;
template class GreekHedgingView<HedgingStrategyView>;
template class GreekHedgingView<RangeHedgerStrategyView>;

}  // namespace ExecStrategy
