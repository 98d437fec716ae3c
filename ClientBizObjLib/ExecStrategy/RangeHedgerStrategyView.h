#pragma once
// The range hedger: keeps the book's delta or vega (`HedgeType`) on the base
// of `Ticker` within [`MinLevel`, `MaxLevel`], bringing it back to `Level`
// when `HoldOnLevel` is set, else to the nearer bound, in orders of
// `BasketSize` to `MaxBasketSize` contracts, `MaxShares` traded at most. A
// `StartPrice` with its condition `StartPriceType` holds the start back.
// `Positions` lists the positions the hedge covers.
//
// Beside the status lock, `Level` is read-only while `HoldOnLevel` is off and
// `StartPrice` while `StartPriceType` is "Not used", both only in work.
#include <memory>

#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/ExecStrategy/CoveredPositions.h"
#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/SelectAttr.h"

namespace ExecStrategy {

class RangeHedgerStrategyView final : public Core::BizObjImpl<RangeHedgerStrategyView, OneInstrumentView> {
public:
    Core::IntAttr<RangeHedgerStrategyView, 0> BasketSize;
    Core::IntAttr<RangeHedgerStrategyView, 1> MaxBasketSize;
    Core::SelectAttr<RangeHedgerStrategyView, 2> HedgeType;
    Core::DoubleAttr<RangeHedgerStrategyView, 3> Level;
    Core::DoubleAttr<RangeHedgerStrategyView, 4> CurrentLevel;
    Core::One2ManyAssocAttr<RangeHedgerStrategyView, Exchange::Position, 5> Positions;
    Core::SelectAttr<RangeHedgerStrategyView, 6> OrderType;
    Core::DoubleAttr<RangeHedgerStrategyView, 7> OrderPriceCalc;
    Exchange::InstrumentAttr<RangeHedgerStrategyView, Exchange::Instrument, 8> BaseTicker;
    Core::IntAttr<RangeHedgerStrategyView, 9> Indent;
    Core::IntAttr<RangeHedgerStrategyView, 10> NeedShares;
    Core::DoubleAttr<RangeHedgerStrategyView, 11> TickerDelta;
    Core::DoubleAttr<RangeHedgerStrategyView, 12> TickerVega;
    Core::DoubleAttr<RangeHedgerStrategyView, 13> MinLevel;
    Core::DoubleAttr<RangeHedgerStrategyView, 14> MaxLevel;
    Core::IntAttr<RangeHedgerStrategyView, 15> OrderTimeout;
    Core::DoubleAttr<RangeHedgerStrategyView, 16> StartPrice;
    Core::SelectAttr<RangeHedgerStrategyView, 17> StartPriceType;
    Core::BoolAttr<RangeHedgerStrategyView, 18> OneStartPrice;
    Core::IntAttr<RangeHedgerStrategyView, 19> MaxShares;
    Core::BoolAttr<RangeHedgerStrategyView, 20> HoldOnLevel;
    Core::BoolAttr<RangeHedgerStrategyView, 21> StartPriceCrossed;
    Core::IntAttr<RangeHedgerStrategyView, 22> OrderSharesCalc;
    Core::IntAttr<RangeHedgerStrategyView, 23> TradedShares;
    Core::SelectAttr<RangeHedgerStrategyView, 24> VolatilityType;
    Core::BoolAttr<RangeHedgerStrategyView, 25> StopOnMaxBasketSize;
    Core::IntAttr<RangeHedgerStrategyView, 26> OptionEquityRatio{1};
    Core::BoolAttr<RangeHedgerStrategyView, 27> MiddleSpreadMode;

    static void DeclareAttrs(Decl& d);

    RangeHedgerStrategyView();

    // An equity, a futures or an option; the shares and price are not used.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;
    void OnInstrumentChanged(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) override;
    void RefreshPositions();
    // Every parameter but AutoReStart as asked; Level and StartPrice also
    // while their rule holds them.
    void SetParamsReadOnly(bool readOnly) override;

protected:
    void OnModeChanged(Core::BizObjMode mode) override;
    void OnCoverChanged() override;
    void UpdateReadOnly() override;

private:
    // Whether the kind's own rule keeps the parameter read-only now.
    bool HeldByRule(const Core::IAttr& attr) const;
    bool OnHoldOnLevelChanged(bool& stored, const bool& value);
    void OnStartPriceTypeChanged(const std::string& text, std::int64_t id);

    CoveredPositions covered_;
};

}  // namespace ExecStrategy
