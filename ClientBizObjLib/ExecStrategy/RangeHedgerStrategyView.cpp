#include "ClientBizObjLib/ExecStrategy/RangeHedgerStrategyView.h"

#include "ClientBizObjLib/ExecStrategy/ReportedAttrs.h"
#include "ClientBizObjLib/ExecStrategy/HedgingKinds.h"

namespace ExecStrategy {

void RangeHedgerStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_GROUP_ATTR(d, BasketSize).AddNotEmptyRestriction();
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
    COLVANE_REPORTED(d, StartPriceCrossed, OrderSharesCalc, TradedShares);
    AddVolatilityTypes(COLVANE_ATTR(d, VolatilityType));
    COLVANE_ATTR(d, StopOnMaxBasketSize);
    COLVANE_ATTR(d, OptionEquityRatio);
    COLVANE_ATTR(d, MiddleSpreadMode);
}

RangeHedgerStrategyView::RangeHedgerStrategyView() : GreekHedgingView(0)
{
    BindDeclared();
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
