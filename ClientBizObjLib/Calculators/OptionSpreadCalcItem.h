#pragma once
// One leg of an option spread calculator's row: one option priced at the
// inputs its calculator's mode selects (on line the underlying's Last, the
// option's volatility and the clock; off line the calculator's futures
// price and day with the option's volatility). Its option's quotes ask the
// calculator for a recalculation. An item without an option (a strike whose
// call the series lacks) stays empty. UI thread only.
#include <memory>

#include "ClientBizObjLib/Calculators/PricedRow.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "Platform/Signals/Connection.h"

namespace Exchange {
struct QuoteChange;
}  // namespace Exchange

namespace Calculators {

class OptionSpreadCalculator;

class OptionSpreadCalcItem final : public OptionValues<OptionSpreadCalcItem> {
public:
    // After the values' members; the ids follow the declarations.
    Exchange::InstrumentAttr<OptionSpreadCalcItem, Exchange::Instrument, 7> Symbol;
    // Weak: the calculator holds its rows, a row its items.
    Core::One2OneAssocAttr<OptionSpreadCalcItem, OptionSpreadCalculator, Core::HoldWeak, 8> SpreadCalc;

    static void DeclareAttrs(Decl& d);

    // Entering work mode: the option's quotes.
    void OnModeChanged(Core::BizObjMode mode) override;
    void Recalculate();
    void Evaluate(double S, double volatility, const Core::DateTime& when);
    // Every quote of a leg, a restating one too: the table's recalculation
    // timer runs on quotes, not on changes.
    void OnQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);

    bool HasQuoteConnection() const noexcept { return quoteConnection_.connected(); }
    const auto& OptionLink() const noexcept { return Symbol; }

private:
    sigslot::scoped_connection quoteConnection_;
};

}  // namespace Calculators
