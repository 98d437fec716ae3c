#include "ClientBizObjLib/ExecStrategy/VolatilityLimitStrategyView.h"

#include "ClientBizObjLib/ExecStrategy/OrderVolatility.h"
#include "ClientBizObjLib/ExecStrategy/ShareCounts.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

void VolatilityLimitStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Price);
    COLVANE_ATTR(d, Shares).SetSetterHook(&VolatilityLimitStrategyView::OnSharesSet);
    COLVANE_ATTR(d, BasketSize);
    COLVANE_ATTR(d, SharesRest, Core::Meta::NotStored);
    COLVANE_ATTR(d, Sensibility);
    COLVANE_ATTR(d, TPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, BidVol, Core::Meta::NotStored);
    COLVANE_ATTR(d, AskVol, Core::Meta::NotStored);
    COLVANE_ATTR(d, LastVol, Core::Meta::NotStored);
    COLVANE_ATTR(d, ExpectedOrderPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, VolatilityType)
        .AddValue(0, "Instrument", true)
        .AddValue(1, "MarketMaker")
        .AddValue(2, "Position")
        .SetValueSetHook(&VolatilityLimitStrategyView::OnVolatilityTypeChanged);
    COLVANE_ATTR(d, OrderIndent);
    COLVANE_ATTR(d, UseVolatility, Core::Meta::NotStored);
}

VolatilityLimitStrategyView::VolatilityLimitStrategyView()
{
    try {
        Binder().BindAttribute(*this, Price);
        Binder().BindAttribute(*this, Shares);
        Binder().BindAttribute(*this, BasketSize);
        Binder().BindAttribute(*this, Sensibility);
        Binder().BindAttribute(*this, VolatilityType);
        Binder().BindAttribute(*this, OrderIndent);
    }
    QV_CATCH_ALL_LOG
}

bool VolatilityLimitStrategyView::OnSharesSet(int& stored, const int& value)
{
    stored = value;
    BasketSize.Set(SharesMagnitude(value));
    return true;
}

void VolatilityLimitStrategyView::OnVolatilityTypeChanged(const std::string&, std::int64_t)
{
    UpdateReadOnly();
}

void VolatilityLimitStrategyView::UpdateReadOnly()
{
    OneInstrumentView::UpdateReadOnly();
    const bool curveLocks = GetMode() == Core::bomWork && VolatilityType.GetValueId() != 0;
    BlockUpdates block(Binder());
    Price.SetReadOnly(StatusLocksParams() || curveLocks);
}

bool VolatilityLimitStrategyView::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares,
                                               double price)
{
    const std::optional<DroppedOption> dropped = TakeDroppedOption(instrument, shares, price);
    if (!dropped)
        return false;
    Ticker.Set(instrument);
    Shares.Set(dropped->Shares);
    BasketSize.Set(SharesMagnitude(dropped->Shares));
    Price.Set(dropped->Volatility);
    return true;
}

std::shared_ptr<IClientView> VolatilityLimitStrategyView::BuildReverse()
{
    auto reverse = VolatilityLimitStrategyView::Create();
    reverse->Account.Set(Account.Get());
    reverse->Ticker.Set(Ticker.Get());
    reverse->Shares.Set(OppositeShares(Shares.Get()));
    reverse->BasketSize.Set(BasketSize.Get());
    reverse->Sensibility.Set(Sensibility.Get());
    reverse->OrderIndent.Set(OrderIndent.Get());
    reverse->VolatilityType.SetValueText(VolatilityType.GetValueText());
    reverse->Price.Set(TouchVolatility(reverse->Ticker.GetRequired(), reverse->Shares.Get()));
    return reverse;
}

}  // namespace ExecStrategy
