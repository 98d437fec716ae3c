#include "ClientBizObjLib/ExecStrategy/LimitStrategyView.h"

#include <cmath>

#include "ClientBizObjLib/ExecStrategy/DropDataItem.h"
#include "ClientBizObjLib/ExecStrategy/ShareCounts.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "Protocol/Packets/Enums.h"
#include "CoreObjLib/QVExcept.h"

namespace ExecStrategy {

void LimitStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Price);
    COLVANE_ATTR(d, Shares).SetSetterHook(&LimitStrategyView::OnSharesSet);
    COLVANE_ATTR(d, BasketSize);
    COLVANE_ATTR(d, StopPrice);
    COLVANE_ATTR(d, SharesRest, Core::Meta::NotStored);
}

LimitStrategyView::LimitStrategyView()
{
    BindDeclared();
}

bool LimitStrategyView::OnSharesSet(int& stored, const int& value)
{
    RefuseBeforeSet("Shares", value);
    stored = value;
    BasketSize.Set(SharesMagnitude(value));
    return true;
}

bool LimitStrategyView::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares,
                                     double price)
{
    if (!instrument || instrument->GetTypeCode() == Exchange::InstrumentType::Index || !FitsDroppedShares(shares))
        return false;
    Ticker.Set(instrument);
    const int whole = static_cast<int>(std::trunc(shares));
    Shares.Set(whole);
    BasketSize.Set(SharesMagnitude(whole));
    if (price == 0.0)
        price = Shares.Get() > 0 ? instrument->Ask.Get() : instrument->Bid.Get();
    Price.Set(price);
    return true;
}

std::shared_ptr<IClientView> LimitStrategyView::BuildReverse()
{
    auto reverse = LimitStrategyView::Create();
    reverse->Account.Set(Account.Get());
    reverse->Ticker.Set(Ticker.Get());
    reverse->Shares.Set(OppositeShares(Shares.Get()));
    reverse->BasketSize.Set(BasketSize.Get());
    reverse->StopPrice.Set(StopPrice.Get());
    const std::shared_ptr<Exchange::Instrument> instrument = Ticker.GetRequired();
    reverse->Price.Set(reverse->Shares.Get() > 0 ? instrument->Ask.Get() : instrument->Bid.Get());
    return reverse;
}

}  // namespace ExecStrategy
