#pragma once
// One price level of a market depth view: its price, the volume bid or
// offered there (Status says which side), and the trader's own resting buy
// and sell volume at that price. Bit 4 of Status marks the level at the
// instrument's last price. Memory only; the view makes and updates its rows.
#include <cstdint>
#include <memory>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Decimal6.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class MarketDepthView;

class MarketDepthViewRecord : public Core::BizObjImpl<MarketDepthViewRecord, Core::BizObj> {
public:
    enum StatusBits : int {
        kBuySide = 1,
        kSellSide = 2,
        kAtLast = 4,
    };
    // Weak: the view holds its rows.
    Core::One2OneAssocAttr<MarketDepthViewRecord, MarketDepthView, Core::HoldWeak, 0> View;
    Core::Int64Attr<MarketDepthViewRecord, 1> ID;
    Core::DoubleAttr<MarketDepthViewRecord, 2> Price;
    Core::DoubleAttr<MarketDepthViewRecord, 3> BuyVolume;
    Core::DoubleAttr<MarketDepthViewRecord, 4> SellVolume;
    Core::IntAttr<MarketDepthViewRecord, 5> Status;
    Core::DoubleAttr<MarketDepthViewRecord, 6> SelfBuyVolume;
    Core::DoubleAttr<MarketDepthViewRecord, 7> SelfSellVolume;

    static void DeclareAttrs(Decl& d);

    // The level's volume on its side; a level that changes side keeps its
    // row, the other side's volume and bit are cleared.
    void SetVolume(double volume, bool isBuy);
    // Takes the own volume when the price is this row's (the same point of
    // the six-place grid): positive into SelfBuyVolume, negative into
    // SelfSellVolume, 0 clears both. False when the price is another.
    bool ApplyOwnVolume(double price, double volume);
    bool ApplyOwnVolume(Core::Decimal6 price, double volume);
    // Whether the row stands at that price (on the six-place grid).
    bool IsAt(Core::Decimal6 price) const;
    // Sets or clears the at-last mark.
    void MarkAtLast(bool atLast);
};

using MarketDepthViewRecordPtr = std::shared_ptr<MarketDepthViewRecord>;

}  // namespace Exchange
