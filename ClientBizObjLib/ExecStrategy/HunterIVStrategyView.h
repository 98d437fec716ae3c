#pragma once
// The implied-volatility hunter: trades `Shares` contracts of one option
// (negative to sell) in orders of `BasketSize`. It buys when the ask's
// volatility falls to `Price` (percent) and sells when the bid's rises to it,
// at the model price of that volatility or at the touch
// (`UseAsVolatilityLimit`), shifted `OrderIndent` steps; an order lives
// `OrderTimer` seconds (0: until filled). `VolatilityType` picks the curve as
// the volatility-limit strategy's does, with the same lock on `Price`. The
// server reports the volatilities at the quotes and what is left to do. The
// view does not watch quotes.
#include <cstdint>
#include <memory>
#include <string>

#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/SelectAttr.h"

namespace ExecStrategy {

class HunterIVStrategyView final : public Core::BizObjImpl<HunterIVStrategyView, OneInstrumentView> {
public:
    Core::DoubleAttr<HunterIVStrategyView, 0> Price;
    Core::IntAttr<HunterIVStrategyView, 1> Shares;
    Core::IntAttr<HunterIVStrategyView, 2> BasketSize{1};
    Core::IntAttr<HunterIVStrategyView, 3> SharesRest;
    Core::DoubleAttr<HunterIVStrategyView, 4> BidVol;
    Core::DoubleAttr<HunterIVStrategyView, 5> AskVol;
    Core::DoubleAttr<HunterIVStrategyView, 6> LastVol;
    Core::DoubleAttr<HunterIVStrategyView, 7> ExpectedOrderPrice;
    Core::SelectAttr<HunterIVStrategyView, 8> VolatilityType;
    Core::DoubleAttr<HunterIVStrategyView, 9> OrderIndent;
    Core::DoubleAttr<HunterIVStrategyView, 10> UseVolatility;
    Core::IntAttr<HunterIVStrategyView, 11> OrderTimer;
    Core::DoubleAttr<HunterIVStrategyView, 12> if_Price;
    Core::BoolAttr<HunterIVStrategyView, 13> UseAsVolatilityLimit;

    static void DeclareAttrs(Decl& d);

    HunterIVStrategyView();

    // Options only. Shares are cut toward zero (a quantity that is not finite
    // or does not fit 32 bits is refused); Price is the volatility at the
    // dropped price, or at the ask to buy, else the bid, when it is 0. The
    // basket is left alone. An option whose volatility cannot be worked out
    // is refused.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;
    // The same option, account, basket, indent, curve and limit switch with
    // Shares negated, at the volatility of the ask to buy, else of the bid;
    // the order lifetime starts at 0.
    std::shared_ptr<IClientView> BuildReverse() override;

protected:
    bool FollowsQuotes() const override { return false; }
    // Price is also read-only in work while the curve is not the trader's.
    void UpdateReadOnly() override;

private:
    void OnVolatilityTypeChanged(const std::string& text, std::int64_t id);
};

}  // namespace ExecStrategy
