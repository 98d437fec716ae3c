#pragma once
// The re-hedger: keeps resting buy and sell orders of `BasketSize` in
// `Ticker` (an equity or a futures) at the prices where the book's delta on
// its base would reach `MinLevel` and `MaxLevel`, never a buy below
// `StopBuyPrice` nor a sell above `StopSellPrice`, moved once the price has
// moved `Sensibility` steps. The server reports its orders and levels;
// `Positions` lists the positions the hedge covers.
#include <memory>

#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/ExecStrategy/CoveredPositions.h"
#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/SelectAttr.h"

namespace ExecStrategy {

class ReHedgerStrategyView final : public Core::BizObjImpl<ReHedgerStrategyView, OneInstrumentView> {
public:
    Core::IntAttr<ReHedgerStrategyView, 0> BasketSize{1};
    Core::DoubleAttr<ReHedgerStrategyView, 1> CurrentLevel;
    Core::One2ManyAssocAttr<ReHedgerStrategyView, Exchange::Position, 2> Positions;
    Core::DoubleAttr<ReHedgerStrategyView, 3> BuyPriceCalc;
    Core::DoubleAttr<ReHedgerStrategyView, 4> SellPriceCalc;
    Core::IntAttr<ReHedgerStrategyView, 5> Indent;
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

    // An equity or a futures; the shares and price are not used.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;
    void OnInstrumentChanged(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) override;
    void RefreshPositions();

protected:
    void OnModeChanged(Core::BizObjMode mode) override;
    void OnCoverChanged() override;

private:
    CoveredPositions covered_;
};

}  // namespace ExecStrategy
