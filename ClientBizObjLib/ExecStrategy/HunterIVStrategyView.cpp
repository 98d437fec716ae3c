#include "ClientBizObjLib/ExecStrategy/HunterIVStrategyView.h"

#include "ClientBizObjLib/ExecStrategy/OrderVolatility.h"
#include "ClientBizObjLib/ExecStrategy/ShareCounts.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

void HunterIVStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Price);
    COLVANE_ATTR(d, Shares);
    COLVANE_ATTR(d, BasketSize);
    COLVANE_ATTR(d, SharesRest, Core::Meta::NotStored);
    COLVANE_ATTR(d, BidVol, Core::Meta::NotStored);
    COLVANE_ATTR(d, AskVol, Core::Meta::NotStored);
    COLVANE_ATTR(d, LastVol, Core::Meta::NotStored);
    COLVANE_ATTR(d, ExpectedOrderPrice, Core::Meta::NotStored);
    COLVANE_ATTR(d, VolatilityType)
        .AddValue(0, "Instrument", true)
        .AddValue(1, "MarketMaker")
        .AddValue(2, "Position")
        .SetValueSetHook(&HunterIVStrategyView::OnVolatilityTypeChanged);
    COLVANE_ATTR(d, OrderIndent);
    COLVANE_ATTR(d, UseVolatility, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrderTimer);
    COLVANE_ATTR(d, if_Price, Core::Meta::NotStored);
    COLVANE_ATTR(d, UseAsVolatilityLimit);
}

HunterIVStrategyView::HunterIVStrategyView()
{
    try {
        Binder().BindAttribute(*this, Price);
        Binder().BindAttribute(*this, Shares);
        Binder().BindAttribute(*this, BasketSize);
        Binder().BindAttribute(*this, VolatilityType);
        Binder().BindAttribute(*this, OrderIndent);
        Binder().BindAttribute(*this, OrderTimer);
        Binder().BindAttribute(*this, UseAsVolatilityLimit);
    }
    QV_CATCH_ALL_LOG
}

void HunterIVStrategyView::OnVolatilityTypeChanged(const std::string&, std::int64_t)
{
    UpdateReadOnly();
}

void HunterIVStrategyView::UpdateReadOnly()
{
    OneInstrumentView::UpdateReadOnly();
    const bool curveLocks = GetMode() == Core::bomWork && VolatilityType.GetValueId() != 0;
    BlockUpdates block(Binder());
    Price.SetReadOnly(StatusLocksParams() || curveLocks);
}

bool HunterIVStrategyView::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares,
                                        double price)
{
    const std::optional<DroppedOption> dropped = TakeDroppedOption(instrument, shares, price);
    if (!dropped)
        return false;
    Ticker.Set(instrument);
    Shares.Set(dropped->Shares);
    Price.Set(dropped->Volatility);
    return true;
}

std::shared_ptr<IClientView> HunterIVStrategyView::BuildReverse()
{
    auto reverse = HunterIVStrategyView::Create();
    reverse->Account.Set(Account.Get());
    reverse->Ticker.Set(Ticker.Get());
    reverse->Shares.Set(OppositeShares(Shares.Get()));
    reverse->BasketSize.Set(BasketSize.Get());
    reverse->OrderIndent.Set(OrderIndent.Get());
    reverse->VolatilityType.SetValueText(VolatilityType.GetValueText());
    reverse->UseAsVolatilityLimit.Set(UseAsVolatilityLimit.Get());
    reverse->Price.Set(TouchVolatility(reverse->Ticker.GetRequired(), reverse->Shares.Get()));
    return reverse;
}

}  // namespace ExecStrategy
