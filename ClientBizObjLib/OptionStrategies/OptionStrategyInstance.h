#pragma once
// One strategy template applied to the monitor's underlying and series: one
// position per leg and what the trader compares strategies by: theoretical
// and market cost, greeks, the best and worst outcome at the earliest
// expiry with their ratio, and the margin the server asks. Never stored.
#include <cstdint>
#include <memory>
#include <vector>

#include "ClientBizObjLib/OptionStrategies/OptionStrategyPosition.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/Value.h"

namespace OptionStrategies {

class OptionStrategy;
class OptionStrategyMonitor;

class OptionStrategyInstance : public Core::BizObjImpl<OptionStrategyInstance, Core::BizObj> {
public:
    Core::One2OneAssocAttr<OptionStrategyInstance, OptionStrategyMonitor, Core::HoldWeak, 0> Monitor;
    Core::One2OneAssocAttr<OptionStrategyInstance, OptionStrategy, Core::HoldStrong, 1> Strategy;
    Core::One2ManyAssocAttr<OptionStrategyInstance, OptionStrategyPosition, 2> Positions;
    Core::DoubleAttr<OptionStrategyInstance, 3> TPrice;
    Core::DoubleAttr<OptionStrategyInstance, 4> Market;
    Core::DoubleAttr<OptionStrategyInstance, 5> TPriceMinusMarket;
    Core::DoubleAttr<OptionStrategyInstance, 6> Delta;
    Core::DoubleAttr<OptionStrategyInstance, 7> Gamma;
    Core::DoubleAttr<OptionStrategyInstance, 8> Theta;
    Core::DoubleAttr<OptionStrategyInstance, 9> Vega;
    Core::DoubleAttr<OptionStrategyInstance, 10> GM;
    Core::DoubleAttr<OptionStrategyInstance, 11> PL;
    Core::LongAttr<OptionStrategyInstance, 12> TShares;
    Core::IntAttr<OptionStrategyInstance, 13> TSymbols;
    Core::DoubleAttr<OptionStrategyInstance, 14> Premium;
    Core::DoubleAttr<OptionStrategyInstance, 15> Profit;
    Core::DoubleAttr<OptionStrategyInstance, 16> Loss;

    // Points of the fine grid over +-3 standard deviations when legs expire
    // at different dates.
    static constexpr int kCalendarGridPoints = 240;

    using Base = Core::BizObjImpl<OptionStrategyInstance, Core::BizObj>;
    using Base::Create;

    static void DeclareAttrs(Decl& d);

    // The template on the monitor, fully valued; none when a leg places no
    // instrument. Throws when a leg's lookup or valuation fails.
    static std::shared_ptr<OptionStrategyInstance> Create(const std::shared_ptr<OptionStrategyMonitor>& monitor,
                                                          const std::shared_ptr<OptionStrategy>& strategy);

    void Recalculate();
    void CalcProfitLoss();
    // Profit or loss at the earliest leg expiry with the underlying at S.
    double PLAt(double S) const;
    // Asks the server for the margin of the legs; only the latest request's
    // answer sets GM.
    void RequestGM();

    // The sums before truncation to the price step: the filters test these.
    double RawTheta() const { return rawTheta_; }
    double RawVega() const { return rawVega_; }
    // The date the profit and loss are valued at: the earliest expiry of the
    // option legs (not a date-time without option legs).
    Core::DateTime PLDate() const { return plDate_; }

private:
    std::shared_ptr<OptionStrategyMonitor> MonitorChecked() const;
    void FindPLDate();

    double rawTheta_ = 0;
    double rawVega_ = 0;
    Core::DateTime plDate_;
    bool calendar_ = false;
    // The number of the latest margin request sent.
    std::uint64_t gmRequest_ = 0;
};

}  // namespace OptionStrategies
