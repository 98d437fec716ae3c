#pragma once
// One row of the custom option calculator: one option priced at the inputs
// its calculator's mode selects (on line: the market and the clock; off
// line: the row's own futures price and volatility, or the implied
// volatility of a typed price, at the calculator's day), with the margin
// inputs of the calculator's margin request.
//
// The trader's edits follow PricedRow; a typed FuturesLast is one too
// (ChangeType kFuturesLast).
//
// Off line the row holds no quote connection: ticks never overwrite the
// trader's inputs. UI thread only: quotes reach it there.
#include <memory>

#include "ClientBizObjLib/Calculators/PricedRow.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Calculators {

class CustomOptionCalculator;

class CustomOptionCalcItem final : public PricedRow<CustomOptionCalcItem> {
public:
    Exchange::InstrumentAttr<CustomOptionCalcItem, Exchange::Instrument, 12> BaseSymbol;
    Core::DoubleAttr<CustomOptionCalcItem, 13> FuturesLast;
    Exchange::InstrumentAttr<CustomOptionCalcItem, Exchange::Instrument, 14> Symbol;
    // Weak: the calculator holds its rows.
    Core::One2OneAssocAttr<CustomOptionCalcItem, CustomOptionCalculator, Core::HoldWeak, 15> OptionCalc;
    Core::BoolAttr<CustomOptionCalcItem, 16> StrikeNearFutures;
    Core::BoolAttr<CustomOptionCalcItem, 17> EnabledInCalcGM{true};
    Core::BoolAttr<CustomOptionCalcItem, 18> GMasPosition{true};
    Core::DoubleAttr<CustomOptionCalcItem, 19> OpenPrice;
    Core::LongAttr<CustomOptionCalcItem, 20> Shares{1};

    // The largest number of shares either way.
    static constexpr int kMaxShares = 1000000;
    // The largest futures price the trader may type.
    static constexpr double kMaxFuturesPrice = 1e12;
    // On line the row shows no implied volatility until asked for.
    static constexpr bool kSolvesMarketImpVolatility = false;

    static void DeclareAttrs(Decl& d);

    // Entering work mode: a row holding an option takes its calculator's
    // mode; a row holding anything else waits for its calculator to drop it.
    void EnterWork();

    // As every priced row; on line the underlying's Last as FuturesLast too.
    void SetOnLineMode(bool onLine);
    // The quotes of its option and of its underlying, while the calculator
    // is on line and follows quotes; else none.
    void FollowQuotes();
    void DisconnectQuotes();
    void OnQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);

    bool HasQuoteConnection() const noexcept
    {
        return PricedRow::HasQuoteConnection() || baseQuoteConnection_.connected();
    }
    const auto& OptionLink() const noexcept { return Symbol; }
    const auto& CalculatorLink() const noexcept { return OptionCalc; }
    // The row's own futures price.
    double FuturesPrice() const { return FuturesLast.Get(); }

private:
    void OnSetSymbol(std::shared_ptr<Exchange::Instrument>& instrument);
    bool OnSetFuturesLast(double& stored, const double& value);
    bool OnSetShares(int& stored, const int& value);

    sigslot::scoped_connection baseQuoteConnection_;
};

}  // namespace Calculators
