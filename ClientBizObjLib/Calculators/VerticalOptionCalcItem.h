#pragma once
// One option of a vertical calculator's strike row (the put or the call of
// the row's strike), priced at the inputs its calculator's mode selects: on
// line the market (the underlying's Last, the option's volatility, the
// clock); off line the calculator's futures price and day with the item's
// volatility, or the implied volatility of a typed price, or a typed
// implied volatility.
//
// On line ImpVolatility is the market's: that of Last at the underlying's
// price, solved whenever the item is priced and at every trade; "UpdateIV"
// solves it again, off line at the calculator's futures price and day.
//
// Writes the item or its calculator make (market data, ticks, pricing, the
// solved implied volatility) are internal; any other write of Last or
// ImpVolatility while the item works is the trader's edit: it sets
// ChangeType (1 Last, 2 ImpVolatility), which takes the calculator off
// line. Off line the item holds no quote connection. An item without an
// option (a strike whose call the series lacks) stays empty and does
// nothing. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Calculators/PricedRow.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {
class ProcessCall;
}

namespace Calculators {

class VerticalOptionCalculator;

class VerticalOptionCalcItem final : public PricedRow<VerticalOptionCalcItem> {
public:
    Exchange::InstrumentAttr<VerticalOptionCalcItem, Exchange::Instrument, 12> Symbol;
    // Weak: the calculator holds its rows, a row its items.
    Core::One2OneAssocAttr<VerticalOptionCalcItem, VerticalOptionCalculator, Core::HoldWeak, 13> VerticalCalc;

    // On line ImpVolatility is the market's.
    static constexpr bool kSolvesMarketImpVolatility = true;

    static void DeclareAttrs(Decl& d);

    // Entering work mode without the trader's input: market data, quotes,
    // price. An item holding the trader's input keeps it.
    void EnterWork();

    // As every priced row, and on line the market's implied volatility too.
    void Recalc();
    // On line the market's implied volatility; off line as every priced row.
    void UpdateIV();
    void OnQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);

    const auto& OptionLink() const noexcept { return Symbol; }
    const auto& CalculatorLink() const noexcept { return VerticalCalc; }
    // The calculator's futures price.
    double FuturesPrice() const;

private:
    bool RunStrikeEdit(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    // On line: ImpVolatility := the market's, that of Last at S.
    void SolveMarketImpVolatility(const Exchange::Option& option, double S, const Core::DateTime& when);
};

}  // namespace Calculators
