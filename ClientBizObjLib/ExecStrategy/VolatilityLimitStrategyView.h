#pragma once
// The volatility-limit strategy: works `Shares` contracts of one option
// (negative to sell) in orders of `BasketSize`, at the price the option model
// gives for the volatility `Price` (percent), shifted `OrderIndent` steps and
// re-placed on a move of `Sensibility` steps. `VolatilityType` picks the
// volatility: "Instrument" is the trader's `Price`, "MarketMaker" and
// "Position" the book's own curves, which leave `Price` read-only while the
// view is in work. The server reports the option's theoretical price, the
// volatilities at the quotes and what is left to do. The view does not watch
// quotes.
#include <cstdint>
#include <memory>
#include <string>

#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/SelectAttr.h"

namespace ExecStrategy {

class VolatilityLimitStrategyView final : public Core::BizObjImpl<VolatilityLimitStrategyView, OneInstrumentView> {
public:
    Core::DoubleAttr<VolatilityLimitStrategyView, 0> Price;
    Core::IntAttr<VolatilityLimitStrategyView, 1> Shares;
    Core::IntAttr<VolatilityLimitStrategyView, 2> BasketSize{1};
    Core::IntAttr<VolatilityLimitStrategyView, 3> SharesRest;
    Core::IntAttr<VolatilityLimitStrategyView, 4> Sensibility{2};
    Core::DoubleAttr<VolatilityLimitStrategyView, 5> TPrice;
    Core::DoubleAttr<VolatilityLimitStrategyView, 6> BidVol;
    Core::DoubleAttr<VolatilityLimitStrategyView, 7> AskVol;
    Core::DoubleAttr<VolatilityLimitStrategyView, 8> LastVol;
    Core::DoubleAttr<VolatilityLimitStrategyView, 9> ExpectedOrderPrice;
    Core::SelectAttr<VolatilityLimitStrategyView, 10> VolatilityType;
    Core::IntAttr<VolatilityLimitStrategyView, 11> OrderIndent;
    Core::DoubleAttr<VolatilityLimitStrategyView, 12> UseVolatility;

    static void DeclareAttrs(Decl& d);

    VolatilityLimitStrategyView();

    // Options only. Shares are cut toward zero (a quantity that is not finite
    // or does not fit 32 bits is refused); Price is the volatility at the
    // dropped price, or at the ask to buy, else the bid, when it is 0. An
    // option whose volatility cannot be worked out is refused.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;
    // The same option, account, basket, sensitivity, indent and volatility
    // curve with Shares negated, at the volatility of the ask to buy, else of
    // the bid.
    std::shared_ptr<IClientView> BuildReverse() override;

protected:
    bool FollowsQuotes() const override { return false; }
    // Price is also read-only in work while the curve is not the trader's.
    void UpdateReadOnly() override;

private:
    bool OnSharesSet(int& stored, const int& value);
    void OnVolatilityTypeChanged(const std::string& text, std::int64_t id);
};

}  // namespace ExecStrategy
