#pragma once
// One leg of an option spread calculator's row: one option priced at the
// inputs its calculator's mode selects (on line the underlying's Last, the
// option's volatility and the clock; off line the calculator's futures
// price and day with the option's volatility). Its option's quotes ask the
// calculator for a recalculation. An item without an option (a strike whose
// call the series lacks) stays empty. UI thread only.
#include <cstdint>
#include <memory>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"

namespace Exchange {
class Option;
struct QuoteChange;
}  // namespace Exchange

namespace Calculators {

class OptionSpreadCalculator;

class OptionSpreadCalcItem final : public Core::BizObjImpl<OptionSpreadCalcItem, Core::BizObj> {
public:
    Exchange::InstrumentAttr<OptionSpreadCalcItem, Exchange::Instrument, 0> Symbol;
    // Weak: the calculator holds its rows, a row its items.
    Core::One2OneAssocAttr<OptionSpreadCalcItem, OptionSpreadCalculator, Core::HoldWeak, 1> SpreadCalc;
    Core::DoubleAttr<OptionSpreadCalcItem, 2> TheorPrice;
    Core::DoubleAttr<OptionSpreadCalcItem, 3> Delta;
    Core::DoubleAttr<OptionSpreadCalcItem, 4> Gamma;
    Core::DoubleAttr<OptionSpreadCalcItem, 5> Theta;
    Core::DoubleAttr<OptionSpreadCalcItem, 6> Vega;
    Core::DoubleAttr<OptionSpreadCalcItem, 7> RightPrice;
    Core::DoubleAttr<OptionSpreadCalcItem, 8> GGamma;

    OptionSpreadCalcItem();
    ~OptionSpreadCalcItem() override;
    static void DeclareAttrs(Decl& d);

    // Entering work mode: the option's quotes.
    void OnModeChanged(Core::BizObjMode mode) override;
    void Recalculate();
    void Evaluate(double S, double volatility, const Core::DateTime& when);
    // A quote of the leg's option that changed one of its values or reported
    // a trade: the calculator recalculates when a recalculation is due. A
    // quote that restates every value asks for nothing.
    void OnQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);

    std::shared_ptr<Exchange::Option> GetOption() const;
    bool HasQuoteConnection() const noexcept { return quoteConnection_.connected(); }
    std::uint64_t PriceCount() const noexcept { return priceCount_; }

private:
    sigslot::scoped_connection quoteConnection_;
    std::uint64_t priceCount_ = 0;
};

}  // namespace Calculators
