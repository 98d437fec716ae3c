#include "ClientBizObjLib/MarketDepth/MarketDepthViewRecord.h"

#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"

namespace Exchange {

void MarketDepthViewRecord::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, View);
    COLVANE_ATTR(d, ID);
    COLVANE_ATTR(d, Price);
    COLVANE_ATTR(d, BuyVolume);
    COLVANE_ATTR(d, SellVolume);
    COLVANE_ATTR(d, Status);
    COLVANE_ATTR(d, SelfBuyVolume);
    COLVANE_ATTR(d, SelfSellVolume);
}

void MarketDepthViewRecord::SetVolume(double volume, bool isBuy)
{
    int status = Status.Get();
    if (isBuy) {
        BuyVolume = volume;
        if (status & kSellSide) {
            status &= ~kSellSide;
            SellVolume = 0.0;
        }
        status |= kBuySide;
    } else {
        SellVolume = volume;
        if (status & kBuySide) {
            status &= ~kBuySide;
            BuyVolume = 0.0;
        }
        status |= kSellSide;
    }
    Status = status;
}

bool MarketDepthViewRecord::IsAt(Core::Decimal6 price) const
{
    return Core::Decimal6::OnGrid(Price.Get()) == price;
}

bool MarketDepthViewRecord::ApplyOwnVolume(double price, double volume)
{
    return ApplyOwnVolume(Core::Decimal6::OnGrid(price), volume);
}

bool MarketDepthViewRecord::ApplyOwnVolume(Core::Decimal6 price, double volume)
{
    if (!IsAt(price))
        return false;
    if (volume > 0) {
        SelfBuyVolume = volume;
    } else if (volume < 0) {
        SelfSellVolume = volume;
    } else {
        SelfBuyVolume = 0.0;
        SelfSellVolume = 0.0;
    }
    return true;
}

void MarketDepthViewRecord::MarkAtLast(bool atLast)
{
    const int status = Status.Get();
    Status = atLast ? (status | kAtLast) : (status & ~kAtLast);
}

}  // namespace Exchange
