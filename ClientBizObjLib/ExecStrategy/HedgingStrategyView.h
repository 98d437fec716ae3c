#pragma once
// The hedger: keeps the book's delta or vega (`HedgeType`) on the base of
// `Ticker` within `Level` ± `Step` by trading `Ticker` in orders of
// `BasketSize`, priced by `OrderType` and shifted `Indent` price steps. The
// server reports what it found (`CurrentLevel`, `NeedShares`, the greeks of
// `Ticker`, the order price, the base); `Positions` lists the positions the
// hedge covers.
#include <memory>

#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/ExecStrategy/CoveredPositions.h"
#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/SelectAttr.h"

namespace ExecStrategy {

class HedgingStrategyView final : public Core::BizObjImpl<HedgingStrategyView, OneInstrumentView> {
public:
    Core::IntAttr<HedgingStrategyView, 0> BasketSize{1};
    Core::SelectAttr<HedgingStrategyView, 1> HedgeType;
    Core::DoubleAttr<HedgingStrategyView, 2> Level;
    Core::DoubleAttr<HedgingStrategyView, 3> CurrentLevel;
    Core::DoubleAttr<HedgingStrategyView, 4> Step;
    Core::One2ManyAssocAttr<HedgingStrategyView, Exchange::Position, 5> Positions;
    Core::SelectAttr<HedgingStrategyView, 6> OrderType;
    Core::DoubleAttr<HedgingStrategyView, 7> OrderPriceCalc;
    Exchange::InstrumentAttr<HedgingStrategyView, Exchange::Instrument, 8> BaseTicker;
    Core::IntAttr<HedgingStrategyView, 9> Indent;
    Core::IntAttr<HedgingStrategyView, 10> NeedShares;
    Core::DoubleAttr<HedgingStrategyView, 11> TickerDelta;
    Core::DoubleAttr<HedgingStrategyView, 12> TickerVega;

    static void DeclareAttrs(Decl& d);

    HedgingStrategyView();

    // An equity, a futures or an option; the shares and price are not used.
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
