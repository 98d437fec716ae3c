#include "ClientBizObjLib/ExecStrategy/FlexOptionStrategyView.h"

#include <cmath>

#include "ClientBizObjLib/ExecStrategy/BuyFlexOptionStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/DropDataItem.h"
#include "ClientBizObjLib/ExecStrategy/SellFlexOptionStrategyView.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"
#include "Protocol/Packets/Enums.h"

namespace ExecStrategy {

namespace {

constexpr std::int64_t kFixedExpiry = 2;
constexpr std::int64_t kStrikeFromLast = 1;

}  // namespace

template <class Self>
void FlexOptionStrategyView<Self>::DeclareShared(Decl& d)
{
    using View = FlexOptionStrategyView;
    Declare(d, &View::ExpDateFixed, "ExpDateFixed");
    Declare(d, &View::ExpDateCount, "ExpDateCount");
    Declare(d, &View::ExpDateType, "ExpDateType")
        .AddValue(0, "Days", true)
        .AddValue(1, "Hours")
        .AddValue(kFixedExpiry, "Fixed")
        .SetValueSetHook(&View::OnChoiceChanged);
    Declare(d, &View::Strike, "Strike");
    Declare(d, &View::StrikeIndent, "StrikeIndent");
    Declare(d, &View::StrikeSens, "StrikeSens");
    Declare(d, &View::StrikeType, "StrikeType")
        .AddValue(0, "Fixed", true)
        .AddValue(kStrikeFromLast, "Last")
        .SetValueSetHook(&View::OnChoiceChanged);
    Declare(d, &View::Rate, "Rate");
    Declare(d, &View::Volatility, "Volatility").AddNotEmptyRestriction();
    Declare(d, &View::OptionType, "OptionType").AddValue(0, "Call", true).AddValue(1, "Put");
    Declare(d, &View::Shares, "Shares");
    Declare(d, &View::BasketSize, "BasketSize");
    Declare(d, &View::OrderIndent, "OrderIndent");
    Declare(d, &View::MinLevel, "MinLevel");
    Declare(d, &View::MaxLevel, "MaxLevel");
    Declare(d, &View::CurOptPrice, "CurOptPrice", Core::Meta::NotStored);
    Declare(d, &View::CurOptDelta, "CurOptDelta", Core::Meta::NotStored);
    Declare(d, &View::CurrentDelta, "CurrentDelta", Core::Meta::NotStored);
    Declare(d, &View::BuyPrice, "BuyPrice", Core::Meta::NotStored);
    Declare(d, &View::SellPrice, "SellPrice", Core::Meta::NotStored);
    Declare(d, &View::StrikeValue, "StrikeValue", Core::Meta::NotStored);
    Declare(d, &View::ExpDateValue, "ExpDateValue", Core::Meta::NotStored);
}

template <class Self>
FlexOptionStrategyView<Self>::FlexOptionStrategyView(int shares) : Shares(shares)
{
    UpdateReadOnly();
}

template <class Self>
void FlexOptionStrategyView<Self>::OnChoiceChanged(const std::string&, std::int64_t)
{
    UpdateReadOnly();
}

template <class Self>
void FlexOptionStrategyView<Self>::UpdateReadOnly()
{
    OneInstrumentView::UpdateReadOnly();
    const bool locked = this->StatusLocksParams();
    const bool fixedExpiry = ExpDateType.GetValueId() == kFixedExpiry;
    const bool strikeFromLast = StrikeType.GetValueId() == kStrikeFromLast;
    BlockUpdates block(this->Binder());
    ExpDateFixed.SetReadOnly(locked || !fixedExpiry);
    ExpDateCount.SetReadOnly(locked || fixedExpiry);
    StrikeIndent.SetReadOnly(locked || !strikeFromLast);
    StrikeSens.SetReadOnly(locked || !strikeFromLast);
}

template <class Self>
bool FlexOptionStrategyView<Self>::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares,
                                                double)
{
    if (!instrument || instrument->GetTypeCode() == Exchange::InstrumentType::Index || !FitsDroppedShares(shares))
        return false;
    this->Ticker.Set(instrument);
    Shares.Set(static_cast<int>(std::trunc(shares)));
    Strike.Set(instrument->Last.Get());
    return true;
}

template class FlexOptionStrategyView<BuyFlexOptionStrategyView>;
template class FlexOptionStrategyView<SellFlexOptionStrategyView>;

}  // namespace ExecStrategy
