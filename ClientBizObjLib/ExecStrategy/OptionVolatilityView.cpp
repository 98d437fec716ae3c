#include "ClientBizObjLib/ExecStrategy/OptionVolatilityView.h"

#include "ClientBizObjLib/ExecStrategy/HedgingKinds.h"
#include "ClientBizObjLib/ExecStrategy/HunterIVStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/OrderVolatility.h"
#include "ClientBizObjLib/ExecStrategy/ShareCounts.h"
#include "ClientBizObjLib/ExecStrategy/VolatilityLimitStrategyView.h"
#include "ClientBizObjLib/Instruments/Instrument.h"

namespace ExecStrategy {

template <class Self>
void OptionVolatilityView<Self>::DeclareOrder(Core::Meta::ClassDecl<Self>& d)
{
    COLVANE_GROUP_ATTR(d, Price);
    auto& shares = COLVANE_GROUP_ATTR(d, Shares);
    if constexpr (Self::kBasketFollowsShares)
        shares.SetSetterHook(&OptionVolatilityView::OnSharesSet);
    COLVANE_GROUP_ATTR(d, BasketSize);
    COLVANE_GROUP_ATTR(d, SharesRest, Core::Meta::NotStored);
}

template <class Self>
void OptionVolatilityView<Self>::DeclareQuotes(Core::Meta::ClassDecl<Self>& d)
{
    COLVANE_GROUP_ATTR(d, BidVol, Core::Meta::NotStored);
    COLVANE_GROUP_ATTR(d, AskVol, Core::Meta::NotStored);
    COLVANE_GROUP_ATTR(d, LastVol, Core::Meta::NotStored);
    COLVANE_GROUP_ATTR(d, ExpectedOrderPrice, Core::Meta::NotStored);
    auto& type = COLVANE_GROUP_ATTR(d, VolatilityType);
    AddVolatilityTypes(type);
    type.SetValueSetHook(&OptionVolatilityView::OnVolatilityTypeChanged);
}

template <class Self>
void OptionVolatilityView<Self>::DeclareUsed(Core::Meta::ClassDecl<Self>& d)
{
    COLVANE_GROUP_ATTR(d, UseVolatility, Core::Meta::NotStored);
}

template <class Self>
bool OptionVolatilityView<Self>::OnSharesSet(int& stored, const int& value)
{
    this->RefuseBeforeSet("Shares", value);
    stored = value;
    BasketSize.Set(SharesMagnitude(value));
    return true;
}

template <class Self>
void OptionVolatilityView<Self>::OnVolatilityTypeChanged(const std::string&, std::int64_t)
{
    UpdateReadOnly();
}

template <class Self>
void OptionVolatilityView<Self>::UpdateReadOnly()
{
    OneInstrumentView::UpdateReadOnly();
    const bool curveLocks = this->GetMode() == Core::bomWork && VolatilityType.GetValueId() != 0;
    BlockUpdates block(this->Binder());
    Price.SetReadOnly(this->StatusLocksParams() || curveLocks);
}

template <class Self>
bool OptionVolatilityView<Self>::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares,
                                              double price)
{
    const std::optional<DroppedOption> dropped = TakeDroppedOption(instrument, shares, price);
    if (!dropped)
        return false;
    this->Ticker.Set(instrument);
    Shares.Set(dropped->Shares);
    if constexpr (Self::kBasketFollowsShares)
        BasketSize.Set(SharesMagnitude(dropped->Shares));
    Price.Set(dropped->Volatility);
    return true;
}

template <class Self>
std::shared_ptr<IClientView> OptionVolatilityView<Self>::BuildReverse()
{
    const Self& self = static_cast<const Self&>(*this);
    auto reverse = Self::Create();
    reverse->Account.Set(this->Account.Get());
    reverse->Ticker.Set(this->Ticker.Get());
    reverse->Shares.Set(OppositeShares(Shares.Get()));
    reverse->BasketSize.Set(BasketSize.Get());
    reverse->OrderIndent.Set(self.OrderIndent.Get());
    reverse->VolatilityType.SetValueText(VolatilityType.GetValueText());
    self.CopyOwnInto(*reverse);
    reverse->Price.Set(TouchVolatility(reverse->Ticker.GetRequired(), reverse->Shares.Get()));
    return reverse;
}

template class OptionVolatilityView<VolatilityLimitStrategyView>;
template class OptionVolatilityView<HunterIVStrategyView>;

}  // namespace ExecStrategy
