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
#include "ClientBizObjLib/ExecStrategy/HedgingView.h"

namespace ExecStrategy {

class RangeHedgerStrategyView final : public GreekHedgingView<RangeHedgerStrategyView> {
public:
    static constexpr bool kTakesOptions = true;

    Core::IntAttr<RangeHedgerStrategyView, 12> MaxBasketSize;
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

    // Every parameter but AutoReStart as asked; Level and StartPrice also
    // while their rule holds them.
    void SetParamsReadOnly(bool readOnly) override;

protected:
    void UpdateReadOnly() override;

private:
    // Whether the kind's own rule keeps the parameter read-only now.
    bool HeldByRule(const Core::IAttr& attr) const;
    bool OnHoldOnLevelChanged(bool& stored, const bool& value);
    void OnStartPriceTypeChanged(const std::string& text, std::int64_t id);
};

}  // namespace ExecStrategy
