#include "ClientBizObjLib/OptionStrategies/OptionStrategyInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/OptionCharts/PayoffTails.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategy.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/RoundToStep.h"
#include "CoreObjLib/TimeService.h"
#include "CoreObjLib/Uuid.h"
#include "Platform/Signals/Signal.h"
#include "Protocol/Packets/Enums.h"

namespace OptionStrategies {

namespace {

constexpr double kSecondsPerYear = 365.0 * 24 * 3600;

// The extreme of f on [a, b] by golden-section search (maximum unless
// `lowest`), for the smooth payoff of legs that outlive the valuation date.
template <class F>
double RefineExtreme(const F& f, double a, double b, bool lowest)
{
    const double sign = lowest ? -1.0 : 1.0;
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    double fc = sign * f(c);
    double fd = sign * f(d);
    for (int i = 0; i < 80 && b - a > 1e-12 * std::max(1.0, std::fabs(b)); ++i) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = sign * f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = sign * f(d);
        }
    }
    return sign * std::max(fc, fd);
}

}  // namespace

void OptionStrategyInstance::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Monitor);
    COLVANE_ATTR(d, Strategy);
    COLVANE_ATTR(d, Positions);
    COLVANE_ATTR(d, TPrice);
    COLVANE_ATTR(d, Market);
    COLVANE_ATTR(d, TPriceMinusMarket);
    COLVANE_ATTR(d, Delta);
    COLVANE_ATTR(d, Gamma);
    COLVANE_ATTR(d, Theta);
    COLVANE_ATTR(d, Vega);
    COLVANE_ATTR(d, GM);
    COLVANE_ATTR(d, PL);
    COLVANE_ATTR(d, TShares);
    COLVANE_ATTR(d, TSymbols);
    COLVANE_ATTR(d, Premium);
    COLVANE_ATTR(d, Profit);
    COLVANE_ATTR(d, Loss);
}

std::shared_ptr<OptionStrategyInstance>
OptionStrategyInstance::Create(const std::shared_ptr<OptionStrategyMonitor>& monitor,
                               const std::shared_ptr<OptionStrategy>& strategy)
{
    auto instance = Base::Create(Core::Uuid::New());
    instance->Monitor.Set(monitor);
    instance->Strategy.Set(strategy);
    int count = 0;
    std::int64_t total = 0;
    for (const auto& item : strategy->Items) {
        std::shared_ptr<OptionStrategyPosition> position = OptionStrategyPosition::Create(instance, item, *monitor);
        if (!position)
            return nullptr;
        instance->Positions.AddObject(position);
        ++count;
        total += std::abs(std::int64_t{position->Shares.Get()});
    }
    if (total > std::numeric_limits<int>::max())
        QV_THROW("Total shares {} out of range", total);
    instance->TSymbols.Set(count);
    instance->TShares.Set(static_cast<int>(total));
    instance->FindPLDate();
    instance->Recalculate();
    instance->CalcProfitLoss();
    return instance;
}

std::shared_ptr<OptionStrategyMonitor> OptionStrategyInstance::MonitorChecked() const
{
    std::shared_ptr<OptionStrategyMonitor> monitor = Monitor.Get();
    if (!monitor)
        QV_THROW("Empty assoc called in attribute {}.{}:{}", "OptionStrategyInstance", "Monitor", GetOID().ToString());
    return monitor;
}

void OptionStrategyInstance::FindPLDate()
{
    plDate_ = Core::DateTime();
    calendar_ = false;
    for (const auto& position : Positions) {
        std::shared_ptr<Exchange::Instrument> instrument = position->Symbol.Get();
        if (!instrument || instrument->GetTypeCode() != Exchange::InstrumentType::Option)
            continue;
        const Core::DateTime expiry = instrument->ExpDate.Get();
        if (plDate_.is_not_a_date_time()) {
            plDate_ = expiry;
        } else if (expiry != plDate_) {
            calendar_ = true;
            plDate_ = std::min(plDate_, expiry);
        }
    }
}

void OptionStrategyInstance::Recalculate()
{
    std::shared_ptr<OptionStrategyMonitor> monitor = MonitorChecked();
    std::shared_ptr<Exchange::Instrument> base = monitor->BaseInstrument.Get();
    if (!base)
        QV_THROW("Empty assoc called in attribute {}.{}:{}", "OptionStrategyMonitor", "BaseInstrument",
                 monitor->GetOID().ToString());
    const Core::DateTime date = Calculators::DateWithTimeOfDay(monitor->CalcDate.Get(), Core::Now());
    const double P = monitor->BaseInstrumentPrice.Get();
    LegSums sums;
    for (const auto& position : Positions)
        position->AddValues(date, sums, P);
    Delta.Set(sums.delta);
    Gamma.Set(sums.gamma);
    const double step = base->PriceStep.Get();
    rawVega_ = sums.vega;
    rawTheta_ = sums.theta;
    Vega.Set(Core::RoundToStep(sums.vega, step));
    Theta.Set(Core::RoundToStep(sums.theta, step));
    Premium.Set(sums.premium);
    TPrice.Set(Core::RoundToStep(sums.theor, step));
    Market.Set(sums.marketMissing ? 0.0 : Core::RoundToStep(sums.market, step));
    TPriceMinusMarket.Set(sums.marketMissing ? 0.0 : sums.theor - sums.market);
}

double OptionStrategyInstance::PLAt(double S) const
{
    double total = 0;
    for (const auto& position : Positions)
        total += position->PLAtExpiry(S, plDate_);
    return total;
}

void OptionStrategyInstance::CalcProfitLoss()
{
    std::vector<double> grid{0.0};
    double rightSlope = 0;
    double maxVolatility = 0;
    for (const auto& position : Positions) {
        std::shared_ptr<Exchange::Instrument> instrument = position->Symbol.Get();
        if (!instrument)
            continue;
        rightSlope += Charts::ExpiryRightSlope(instrument->GetTypeCode(), instrument->IsPut.Get(),
                                               position->Shares.Get() * position->PointValue());
        if (instrument->GetTypeCode() == Exchange::InstrumentType::Option) {
            grid.push_back(instrument->Strike.Get());
            maxVolatility = std::max(maxVolatility, instrument->Volatility.Get());
        }
    }
    if (grid.size() == 1) {
        // No strike: nothing to compare.
        Profit.Set(0.0);
        Loss.Set(0.0);
        PL.Set(0.0);
        return;
    }
    const double highestStrike = *std::max_element(grid.begin(), grid.end());
    if (calendar_) {
        std::shared_ptr<OptionStrategyMonitor> monitor = MonitorChecked();
        const Core::DateTime date = Calculators::DateWithTimeOfDay(monitor->CalcDate.Get(), Core::Now());
        double P = monitor->BaseInstrumentPrice.Get();
        if (P == 0)
            if (std::shared_ptr<Exchange::Instrument> base = monitor->BaseInstrument.Get())
                P = base->Last.Get();
        if (P <= 0)
            P = highestStrike;
        const double years =
            date.is_not_a_date_time() ? 0.0 : std::max(0.0, (plDate_ - date).total_seconds() / kSecondsPerYear);
        // The grid spans at least a tenth of the price either side, however near
        // the expiry.
        const double deviation = std::max(P * maxVolatility / 100.0 * std::sqrt(years), P / 30.0);
        const double low = std::max(0.0, P - 3 * deviation);
        const double high = P + 3 * deviation;
        for (int i = 0; i <= kCalendarGridPoints; ++i)
            grid.push_back(low + (high - low) * i / kCalendarGridPoints);
    }
    std::sort(grid.begin(), grid.end());
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
    std::vector<double> values(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i)
        values[i] = PLAt(grid[i]);
    double highest = -std::numeric_limits<double>::infinity();
    double lowest = std::numeric_limits<double>::infinity();
    std::size_t top = 0, bottom = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (std::isnan(values[i]))
            continue;
        if (values[i] > highest) {
            highest = values[i];
            top = i;
        }
        if (values[i] < lowest) {
            lowest = values[i];
            bottom = i;
        }
    }
    if (calendar_) {
        const auto f = [this](double S) { return PLAt(S); };
        const auto around = [&](std::size_t i, bool low) {
            const double a = grid[i == 0 ? 0 : i - 1];
            const double b = grid[std::min(i + 1, grid.size() - 1)];
            return RefineExtreme(f, a, b, low);
        };
        highest = std::max(highest, around(top, false));
        lowest = std::min(lowest, around(bottom, true));
        // Far above every strike the later legs are worth their exercise:
        // with a level right tail that is where the payoff settles.
        if (rightSlope == 0) {
            double settled = 0;
            for (const auto& position : Positions)
                settled += position->PLAtExpiry(2 * highestStrike + 1, Core::DateTime());
            highest = std::max(highest, settled);
            lowest = std::min(lowest, settled);
        }
    }
    if (!std::isfinite(highest) || !std::isfinite(lowest))
        highest = lowest = 0;
    // Prices never go below 0: the grid starts there, and only the right tail
    // can run away.
    const Charts::Unbounded unbounded = Charts::UnboundedAbove(rightSlope);
    if (unbounded.profit)
        highest = 0;
    if (unbounded.loss)
        lowest = 0;
    // What is left of a level payoff by rounding (a loss of 1e-321 beside a
    // profit of 34) is no profit or loss: its ratio would be infinite.
    const double residue = 1e-9 * std::max({1.0, std::fabs(highest), std::fabs(lowest)});
    if (std::fabs(highest) < residue)
        highest = 0;
    if (std::fabs(lowest) < residue)
        lowest = 0;
    Profit.Set(highest);
    Loss.Set(lowest);
    PL.Set(highest != 0 && lowest != 0 ? std::fabs(highest / lowest) : 0.0);
}

void OptionStrategyInstance::RequestGM()
{
    Exchange::MarginPortfolio portfolio;
    for (const auto& position : Positions) {
        std::shared_ptr<Exchange::Instrument> instrument = position->Symbol.Get();
        if (!instrument)
            continue;
        portfolio.AddPosition(*instrument, true, instrument->Last.Get(), 1.0, position->Shares.Get());
    }
    // Only the latest request's answer is shown: an earlier one answered
    // late would put back a margin of legs since revalued.
    const std::uint64_t number = ++gmRequest_;
    std::weak_ptr<Core::IBizObj> self = weak_from_this();
    sigslot::signal<double> result;
    result.connect([self, number](double value) {
        auto instance = std::static_pointer_cast<OptionStrategyInstance>(self.lock());
        if (!instance || instance->gmRequest_ != number)
            return;
        try {
            instance->GM.Set(value);
        }
        QV_CATCH_ALL_LOG
    });
    portfolio.CalcGM({}, result);
}

}  // namespace OptionStrategies
