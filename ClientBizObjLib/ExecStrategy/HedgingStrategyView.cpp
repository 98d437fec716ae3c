#include "ClientBizObjLib/ExecStrategy/HedgingStrategyView.h"

#include "ClientBizObjLib/ExecStrategy/HedgingKinds.h"
#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

void HedgingStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, BasketSize).AddNotEmptyRestriction();
    DeclareHedgeLevel(d);
    COLVANE_ATTR(d, Step).AddNotEmptyRestriction().AddMinMaxRestriction(1.0, 100000.0);
    DeclareHedgeOrder(d);
}

HedgingStrategyView::HedgingStrategyView()
{
    Positions.MarkLoaded();
    try {
        Binder().BindAttribute(*this, BasketSize);
        Binder().BindAttribute(*this, HedgeType);
        Binder().BindAttribute(*this, OrderType);
        Binder().BindAttribute(*this, Level);
        Binder().BindAttribute(*this, Step);
        Binder().BindAttribute(*this, Indent);
    }
    QV_CATCH_ALL_LOG
}

bool HedgingStrategyView::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double, double)
{
    if (!TakesDrop(instrument, true))
        return false;
    Ticker.Set(instrument);
    return true;
}

void HedgingStrategyView::OnModeChanged(Core::BizObjMode mode)
{
    OneInstrumentView::OnModeChanged(mode);
    if (mode == Core::bomWork)
        RefreshPositions();
}

void HedgingStrategyView::OnInstrumentChanged(const Exchange::Instrument&, const Exchange::QuoteChange&)
{
    covered_.RefreshAtQuote(*this, Positions);
}

void HedgingStrategyView::OnCoverChanged()
{
    if (GetMode() == Core::bomWork)
        RefreshPositions();
}

void HedgingStrategyView::RefreshPositions()
{
    covered_.Refresh(*this, Positions);
}

}  // namespace ExecStrategy
