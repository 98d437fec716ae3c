#pragma once
// One row of the option calculator: one option of the selected series,
// priced at the inputs its calculator's mode selects (on line: the market
// and the clock; off line: the calculator's futures price and day, the
// row's volatility, or the implied volatility of a typed price). The
// trader's edits follow PricedRow. Off line the row holds no quote
// connection. UI thread only.
#include <memory>

#include "ClientBizObjLib/Calculators/PricedRow.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Calculators {

class OptionCalculator;

class OptionCalcItem final : public PricedRow<OptionCalcItem> {
public:
    Exchange::InstrumentAttr<OptionCalcItem, Exchange::Instrument, 12> Ticker;
    // Weak: the calculator's lists hold their rows.
    Core::One2OneAssocAttr<OptionCalcItem, OptionCalculator, Core::HoldWeak, 13> OptionCalc;
    Core::BoolAttr<OptionCalcItem, 14> StrikeNearFutures;

    // On line the row shows no implied volatility until asked for.
    static constexpr bool kSolvesMarketImpVolatility = false;

    static void DeclareAttrs(Decl& d);

    // Entering work mode: market data, quotes, price and implied volatility.
    void EnterWork();
    void OnQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);

    const auto& OptionLink() const noexcept { return Ticker; }
    const auto& CalculatorLink() const noexcept { return OptionCalc; }
    // The calculator's futures price.
    double FuturesPrice() const;
};

}  // namespace Calculators
