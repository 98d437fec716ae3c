#pragma once
// One option series on the volatility chart: the implied volatility of the
// bid, ask and last prices of its options against strike, for the chart's
// AmountStrike strikes each side of the money (fewer at the ends of the
// chain). The money is the strike nearest the underlying's price (its last,
// else the middle of its quote; the higher strike of a tie; the middle of the
// chain without a price).
//
// Symbol names an option of the series, so that a layout keeps the series;
// Name says which series it is ("<underlying> dd.mm.yy"). At each strike the
// out-of-the-money option is read: the put below the underlying's price, the
// call from it up (the other side where that one is missing). Strikes holds
// the strikes, BidVolatility, AskVolatility and LastVolatility the implied
// volatilities in percent at the same places: 0 where the option has no such
// price or the price has no solution (no point is drawn there).
//
// In work mode the item follows the quotes of its underlying and of the
// options it shows, and recalculates at most once per turn of the loop;
// leaving work mode, or leaving its chart, drops every subscription. An item
// whose Symbol is not known yet (a layout restored before the instrument
// list) waits for Connect. UI thread only.
#include <cstddef>
#include <memory>
#include <vector>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Ui/UiPoster.h"

namespace Exchange {
class Option;
class OptionSeries;
}  // namespace Exchange

namespace Charts {

class VolatilityChart;

class VolatilityChartItem final : public Core::BizObjImpl<VolatilityChartItem, Core::BizObj> {
public:
    // Strikes each side of the money of an item outside a chart.
    static constexpr int kDefaultAmountStrike = 5;

    Core::StringAttr<VolatilityChartItem, 0> Name;
    Exchange::InstrumentAttr<VolatilityChartItem, Exchange::Instrument, 1> Symbol;
    // Weak: the chart holds its items.
    Core::One2OneAssocAttr<VolatilityChartItem, VolatilityChart, Core::HoldWeak, 2> Chart;
    Core::DoubleVectorAttr<VolatilityChartItem, 3> Strikes;
    Core::DoubleVectorAttr<VolatilityChartItem, 4> BidVolatility;
    Core::DoubleVectorAttr<VolatilityChartItem, 5> AskVolatility;
    Core::DoubleVectorAttr<VolatilityChartItem, 6> LastVolatility;

    VolatilityChartItem();
    ~VolatilityChartItem() override;
    static void DeclareAttrs(Decl& d);
    void OnModeChanged(Core::BizObjMode mode) override;

    // Resolves Symbol's series again, follows its quotes anew and
    // recalculates (work mode only).
    void Connect();
    // Drops every quote subscription and a pending recalculation.
    void Disconnect();
    // The curves again from the quotes now (work mode only).
    void Recalculate();

    // The series of Symbol; empty while Symbol is no option of a series.
    std::shared_ptr<Exchange::OptionSeries> GetSeries() const;
    // The series' expiry as the item last resolved it.
    const Core::DateTime& GetExpDate() const { return expiry_; }
    // Whether it follows its underlying's quotes, and how many options' quotes.
    bool IsSubscribed() const { return quotes_.connected(); }
    std::size_t FollowedOptions() const { return optionQuotes_.size(); }

private:
    int AmountStrike() const;
    void FollowOptions(const std::vector<std::shared_ptr<Exchange::Option>>& options);

    // The series' expiry, filled when Symbol resolves.
    Core::DateTime expiry_;
    Platform::Ui::DeferredRecalc recalc_{[this] { Recalculate(); }};
    std::vector<std::weak_ptr<Exchange::Option>> followed_;
    std::vector<sigslot::scoped_connection> optionQuotes_;
    sigslot::scoped_connection quotes_;
};

using VolatilityChartItemPtr = std::shared_ptr<VolatilityChartItem>;

}  // namespace Charts
