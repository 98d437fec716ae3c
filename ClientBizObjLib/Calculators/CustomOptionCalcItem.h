#pragma once
// One row of the custom option calculator: one option priced at the inputs
// its calculator's mode selects (on line: the market and the clock; off
// line: the row's own futures price and volatility, or the implied
// volatility of a typed price, at the calculator's day), with the margin
// inputs of the calculator's margin request.
//
// Writes the row makes itself (market data, ticks, pricing, the implied
// volatility) are internal; any other write of Last, ImpVolatility or
// FuturesLast while the row works is the trader's edit: it sets ChangeType
// (1 Last, 2 ImpVolatility, 3 FuturesLast), which takes the calculator off
// line, and off line every such edit prices the row again.
//
// Off line the row holds no quote connection: ticks never overwrite the
// trader's inputs. UI thread only: quotes reach it there.
#include <memory>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"

namespace Exchange {
class Option;
struct Tick;
}  // namespace Exchange

namespace Calculators {

class CustomOptionCalculator;

class CustomOptionCalcItem final : public Core::BizObjImpl<CustomOptionCalcItem, Core::BizObj> {
public:
    Exchange::InstrumentAttr<CustomOptionCalcItem, Exchange::Instrument, 0> BaseSymbol;
    Core::DoubleAttr<CustomOptionCalcItem, 1> FuturesLast;
    Exchange::InstrumentAttr<CustomOptionCalcItem, Exchange::Instrument, 2> Symbol;
    Core::DoubleAttr<CustomOptionCalcItem, 3> TheorPrice;
    Core::DoubleAttr<CustomOptionCalcItem, 4> Volatility;
    Core::DoubleAttr<CustomOptionCalcItem, 5> Delta;
    Core::DoubleAttr<CustomOptionCalcItem, 6> Gamma;
    Core::DoubleAttr<CustomOptionCalcItem, 7> Theta;
    Core::DoubleAttr<CustomOptionCalcItem, 8> Vega;
    // Weak: the calculator holds its rows.
    Core::One2OneAssocAttr<CustomOptionCalcItem, CustomOptionCalculator, Core::HoldWeak, 9> OptionCalc;
    Core::BoolAttr<CustomOptionCalcItem, 10> StrikeNearFutures;
    Core::DoubleAttr<CustomOptionCalcItem, 11> RightPrice;
    Core::DoubleAttr<CustomOptionCalcItem, 12> ImpVolatility;
    Core::DoubleAttr<CustomOptionCalcItem, 13> Premium;
    Core::DoubleAttr<CustomOptionCalcItem, 14> Last;
    Core::DoubleAttr<CustomOptionCalcItem, 15> GGamma;
    Core::IntAttr<CustomOptionCalcItem, 16> ChangeType;
    Core::BoolAttr<CustomOptionCalcItem, 17> EnabledInCalcGM{true};
    Core::BoolAttr<CustomOptionCalcItem, 18> GMasPosition{true};
    Core::DoubleAttr<CustomOptionCalcItem, 19> OpenPrice;
    Core::LongAttr<CustomOptionCalcItem, 20> Shares{1};

    enum Change { kNone = 0, kLast = 1, kImpVolatility = 2, kFuturesLast = 3 };
    // The largest number of shares either way.
    static constexpr int kMaxShares = 1000000;

    CustomOptionCalcItem();
    ~CustomOptionCalcItem() override;
    static void DeclareAttrs(Decl& d);

    // Entering work mode: a row holding an option takes its calculator's
    // mode; a row holding anything else waits for its calculator to drop it.
    void OnModeChanged(Core::BizObjMode mode) override;

    void SetOnLineMode(bool onLine);
    // Prices the row from the inputs of its calculator's mode.
    void Recalc();
    void Price(double S, double volatility, const Core::DateTime& when);
    void CopyMarketData(Exchange::Option& option);
    // Connects the row to the quotes of its option and underlying while the
    // calculator is on line and follows quotes; else disconnects.
    void ApplyUpdateByQuote();
    void OnTick(const Exchange::Instrument& instrument, const Exchange::Tick& tick);
    void UpdateIV();
    void ComputeImpVolatility(double price, const Core::DateTime& when);

    // The option of Symbol, or null.
    std::shared_ptr<Exchange::Option> GetOption() const;
    bool HasQuoteConnection() const noexcept { return tickConnection_.connected() || baseTickConnection_.connected(); }
    // How many times the row was priced (for the benches and tests).
    std::uint64_t PriceCount() const noexcept { return priceCount_; }

private:
    void OnSetSymbol(std::shared_ptr<Exchange::Instrument>& instrument);
    bool OnSetFuturesLast(double& stored, const double& value);
    bool OnSetImpVolatility(double& stored, const double& value);
    bool OnSetLast(double& stored, const double& value);
    bool OnSetVolatility(double& stored, const double& value);
    bool OnSetChangeType(int& stored, const int& value);
    bool OnSetShares(int& stored, const int& value);
    // A trader's edit of an input: ChangeType, then the row again off line.
    void Edited(Change change);
    bool IsTradersEdit() const;
    std::shared_ptr<CustomOptionCalculator> Calculator() const;
    Core::DateTime OffLineTime() const;

    sigslot::scoped_connection baseTickConnection_;
    sigslot::scoped_connection tickConnection_;
    // Set while the row or its calculator writes the row's inputs.
    bool internal_ = false;
    std::uint64_t priceCount_ = 0;

    friend class CustomOptionCalculator;
};

}  // namespace Calculators
