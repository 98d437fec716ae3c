#pragma once
// The re-hedger: keeps resting buy and sell orders of `BasketSize` in
// `Ticker` (an equity or a futures) at the prices where the book's delta on
// its base would reach `MinLevel` and `MaxLevel`, never a buy below
// `StopBuyPrice` nor a sell above `StopSellPrice`, moved once the price has
// moved `Sensibility` steps. The server reports its orders and levels;
// `Positions` lists the positions the hedge covers.
#include "ClientBizObjLib/ExecStrategy/HedgingView.h"

namespace ExecStrategy {

class ReHedgerStrategyView final : public HedgingView<ReHedgerStrategyView> {
public:
    static constexpr bool kTakesOptions = false;

    Core::DoubleAttr<ReHedgerStrategyView, 4> BuyPriceCalc;
    Core::DoubleAttr<ReHedgerStrategyView, 5> SellPriceCalc;
    Core::DoubleAttr<ReHedgerStrategyView, 6> MinLevel;
    Core::DoubleAttr<ReHedgerStrategyView, 7> MaxLevel;
    Core::IntAttr<ReHedgerStrategyView, 8> Sensibility{2};
    Core::IntAttr<ReHedgerStrategyView, 9> TradedShares;
    Core::IntAttr<ReHedgerStrategyView, 10> OrderBuyShares;
    Core::IntAttr<ReHedgerStrategyView, 11> OrderSellShares;
    Core::DoubleAttr<ReHedgerStrategyView, 12> OrderBuyPrice;
    Core::DoubleAttr<ReHedgerStrategyView, 13> OrderSellPrice;
    Core::DoubleAttr<ReHedgerStrategyView, 14> OrderRefPrice;
    Core::SelectAttr<ReHedgerStrategyView, 15> VolatilityType;
    Core::DoubleAttr<ReHedgerStrategyView, 16> StopBuyPrice;
    Core::DoubleAttr<ReHedgerStrategyView, 17> StopSellPrice;
    Core::IntAttr<ReHedgerStrategyView, 18> OptionEquityRatio{1};
    Core::BoolAttr<ReHedgerStrategyView, 19> MiddleSpreadMode;

    static void DeclareAttrs(Decl& d);

    ReHedgerStrategyView();
};

}  // namespace ExecStrategy
