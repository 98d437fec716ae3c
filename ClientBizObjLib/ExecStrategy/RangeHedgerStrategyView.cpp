#include "ClientBizObjLib/ExecStrategy/RangeHedgerStrategyView.h"

#include "ClientBizObjLib/ExecStrategy/HedgingKinds.h"
#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

void RangeHedgerStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, BasketSize).AddNotEmptyRestriction();
    COLVANE_ATTR(d, MaxBasketSize).AddNotEmptyRestriction();
    DeclareHedgeLevel(d);
    DeclareHedgeOrder(d);
    COLVANE_ATTR(d, MinLevel);
    COLVANE_ATTR(d, MaxLevel);
    COLVANE_ATTR(d, OrderTimeout).AddMinMaxRestriction(0.0, 60.0);
    COLVANE_ATTR(d, StartPrice);
    COLVANE_ATTR(d, StartPriceType)
        .AddValue(0, "Not used", true)
        .AddValue(1, ">")
        .AddValue(2, "<")
        .SetValueSetHook(&RangeHedgerStrategyView::OnStartPriceTypeChanged);
    COLVANE_ATTR(d, OneStartPrice);
    COLVANE_ATTR(d, MaxShares);
    COLVANE_ATTR(d, HoldOnLevel).SetSetterHook(&RangeHedgerStrategyView::OnHoldOnLevelChanged);
    COLVANE_ATTR(d, StartPriceCrossed, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderSharesCalc, Core::Meta::NotStored);
    COLVANE_ATTR(d, TradedShares, Core::Meta::NotStored);
    AddVolatilityTypes(COLVANE_ATTR(d, VolatilityType));
    COLVANE_ATTR(d, StopOnMaxBasketSize);
    COLVANE_ATTR(d, OptionEquityRatio);
    COLVANE_ATTR(d, MiddleSpreadMode);
}

RangeHedgerStrategyView::RangeHedgerStrategyView()
{
    Positions.MarkLoaded();
    try {
        Binder().BindAttribute(*this, BasketSize);
        Binder().BindAttribute(*this, MaxBasketSize);
        Binder().BindAttribute(*this, HedgeType);
        Binder().BindAttribute(*this, OrderType);
        Binder().BindAttribute(*this, Level);
        Binder().BindAttribute(*this, Indent);
        Binder().BindAttribute(*this, MinLevel);
        Binder().BindAttribute(*this, MaxLevel);
        Binder().BindAttribute(*this, OrderTimeout);
        Binder().BindAttribute(*this, StartPrice);
        Binder().BindAttribute(*this, StartPriceType);
        Binder().BindAttribute(*this, OneStartPrice);
        Binder().BindAttribute(*this, MaxShares);
        Binder().BindAttribute(*this, HoldOnLevel);
        Binder().BindAttribute(*this, VolatilityType);
        Binder().BindAttribute(*this, StopOnMaxBasketSize);
        Binder().BindAttribute(*this, OptionEquityRatio);
        Binder().BindAttribute(*this, MiddleSpreadMode);
    }
    QV_CATCH_ALL_LOG
}

bool RangeHedgerStrategyView::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double, double)
{
    if (!TakesDrop(instrument, true))
        return false;
    Ticker.Set(instrument);
    return true;
}

void RangeHedgerStrategyView::OnModeChanged(Core::BizObjMode mode)
{
    // The base applies the read-only rule on entry into work.
    OneInstrumentView::OnModeChanged(mode);
    if (mode == Core::bomWork)
        RefreshPositions();
}

void RangeHedgerStrategyView::OnInstrumentChanged(const Exchange::Instrument&, const Exchange::QuoteChange&)
{
    covered_.RefreshAtQuote(*this, Positions);
}

void RangeHedgerStrategyView::OnCoverChanged()
{
    if (GetMode() == Core::bomWork)
        RefreshPositions();
}

void RangeHedgerStrategyView::RefreshPositions()
{
    covered_.Refresh(*this, Positions);
}

bool RangeHedgerStrategyView::HeldByRule(const Core::IAttr& attr) const
{
    if (GetMode() != Core::bomWork)
        return false;
    if (&attr == &Level)
        return !HoldOnLevel.Get();
    if (&attr == &StartPrice)
        return StartPriceType.GetValueId() == 0;
    return false;
}

void RangeHedgerStrategyView::SetParamsReadOnly(bool readOnly)
{
    BlockUpdates block(Binder());
    for (Core::IAttr* attr : Binder().Bound())
        if (attr != &AutoReStart)
            attr->SetReadOnly(readOnly || HeldByRule(*attr));
}

void RangeHedgerStrategyView::UpdateReadOnly()
{
    // The status lock over every parameter (statuses 0 to 6), then the two
    // rules, which also hold under a status beyond those.
    OneInstrumentView::UpdateReadOnly();
    const bool locked = StatusLocksParams();
    BlockUpdates block(Binder());
    Level.SetReadOnly(locked || HeldByRule(Level));
    StartPrice.SetReadOnly(locked || HeldByRule(StartPrice));
}

bool RangeHedgerStrategyView::OnHoldOnLevelChanged(bool& stored, const bool& value)
{
    stored = value;
    UpdateReadOnly();
    return true;
}

void RangeHedgerStrategyView::OnStartPriceTypeChanged(const std::string&, std::int64_t)
{
    UpdateReadOnly();
}

}  // namespace ExecStrategy
