#pragma once
// One row of the option calculator: one option of the selected series,
// priced at the inputs its calculator's mode selects (on line: the market
// and the clock; off line: the calculator's futures price and day, the
// row's volatility, or the implied volatility of a typed price).
//
// Writes the row or its calculator make (market data, ticks, pricing, the
// implied volatility) are internal; any other write of Last or
// ImpVolatility while the row works is the trader's edit: it sets
// ChangeType (1 Last, 2 ImpVolatility), which takes the calculator off
// line, and off line every such edit prices the row again. Off line the row
// holds no quote connection. UI thread only.
#include <cstdint>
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

class OptionCalculator;

class OptionCalcItem final : public Core::BizObjImpl<OptionCalcItem, Core::BizObj> {
public:
    Exchange::InstrumentAttr<OptionCalcItem, Exchange::Instrument, 0> Ticker;
    Core::DoubleAttr<OptionCalcItem, 1> TheorPrice;
    Core::DoubleAttr<OptionCalcItem, 2> Volatility;
    Core::DoubleAttr<OptionCalcItem, 3> Delta;
    Core::DoubleAttr<OptionCalcItem, 4> Gamma;
    Core::DoubleAttr<OptionCalcItem, 5> Theta;
    Core::DoubleAttr<OptionCalcItem, 6> Vega;
    // Weak: the calculator's lists hold their rows.
    Core::One2OneAssocAttr<OptionCalcItem, OptionCalculator, Core::HoldWeak, 7> OptionCalc;
    Core::BoolAttr<OptionCalcItem, 8> StrikeNearFutures;
    Core::DoubleAttr<OptionCalcItem, 9> RightPrice;
    Core::DoubleAttr<OptionCalcItem, 10> ImpVolatility;
    Core::DoubleAttr<OptionCalcItem, 11> Premium;
    Core::DoubleAttr<OptionCalcItem, 12> Last;
    Core::DoubleAttr<OptionCalcItem, 13> GGamma;
    Core::IntAttr<OptionCalcItem, 14> ChangeType;

    enum Change { kNone = 0, kLast = 1, kImpVolatility = 2 };

    OptionCalcItem();
    ~OptionCalcItem() override;
    static void DeclareAttrs(Decl& d);

    // Entering work mode: market data, quotes, price and implied volatility.
    void OnModeChanged(Core::BizObjMode mode) override;

    void SetOnLineMode(bool onLine);
    void Recalc();
    void Price(double S, double volatility, const Core::DateTime& when);
    // Copies the option's Last and Volatility, then prices the row.
    void CopyMarketData(Exchange::Option& option);
    void ApplyUpdateByQuote();
    void OnTick(const Exchange::Instrument& instrument, const Exchange::Tick& tick);
    void UpdateIV();
    void ComputeImpVolatility(double price, const Core::DateTime& when);

    std::shared_ptr<Exchange::Option> GetOption() const;
    bool HasQuoteConnection() const noexcept { return tickConnection_.connected(); }
    std::uint64_t PriceCount() const noexcept { return priceCount_; }

private:
    bool OnSetImpVolatility(double& stored, const double& value);
    bool OnSetLast(double& stored, const double& value);
    bool OnSetVolatility(double& stored, const double& value);
    bool OnSetChangeType(int& stored, const int& value);
    void Edited(Change change);
    bool IsTradersEdit() const;
    Core::DateTime OffLineTime() const;

    sigslot::scoped_connection tickConnection_;
    bool internal_ = false;
    std::uint64_t priceCount_ = 0;
};

}  // namespace Calculators
