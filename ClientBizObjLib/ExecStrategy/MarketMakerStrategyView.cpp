#include "ClientBizObjLib/ExecStrategy/MarketMakerStrategyView.h"

#include "ClientBizObjLib/ExecStrategy/ReportedAttrs.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"
#include "Protocol/Packets/Enums.h"

namespace ExecStrategy {

namespace {

constexpr std::int64_t kTPrice = 1;

}  // namespace

void MarketMakerStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Sensibility).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Shares).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Spread).AddMinMaxRestriction(1.0, 50000.0).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Indent);
    COLVANE_ATTR(d, Type)
        .AddValue(0, "LastPrice", true)
        .AddValue(kTPrice, "TPrice")
        .AddValue(2, "Spread")
        .AddValue(3, "DefVolatility")
        .SetValueSetHook(&MarketMakerStrategyView::OnTypeChanged);
    COLVANE_ATTR(d, Shift);
    COLVANE_ATTR(d, MaxShares);
    COLVANE_ATTR(d, Volatility);
    COLVANE_REPORTED(d, BuyPrice, BuyShares, SellPrice, SellShares, ReferenceValue, UseVolatility);
}

MarketMakerStrategyView::MarketMakerStrategyView()
{
    BindDeclared();
    UpdateReadOnly();
}

void MarketMakerStrategyView::OnTypeChanged(const std::string&, std::int64_t)
{
    UpdateReadOnly();
}

void MarketMakerStrategyView::UpdateReadOnly()
{
    OneInstrumentView::UpdateReadOnly();
    BlockUpdates block(Binder());
    Volatility.SetReadOnly(StatusLocksParams() || Type.GetValueId() != kTPrice);
}

bool MarketMakerStrategyView::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double, double)
{
    if (!instrument || instrument->GetTypeCode() == Exchange::InstrumentType::Index)
        return false;
    Ticker.Set(instrument);
    return true;
}

}  // namespace ExecStrategy
