// The option chart's payoff evaluation (the summary, the premium, the
// totals and the greeks at a price) and its greek graphs.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <fmt/format.h>

#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "ClientBizObjLib/OptionCharts/PayoffTails.h"
#include "CoreObjLib/TimeService.h"

namespace Charts {

namespace {

std::string Whole(double v)
{
    char text[255];
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

// The decimals a price step writes: 0.01 two, 0.5 one, 5 none; an unknown
// step (not positive) none.
int StepDigits(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    double scaled = step;
    for (int digits = 0; digits < 8; ++digits, scaled *= 10)
        if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled))
            return digits;
    return 8;
}

// A price with the given decimals; never "-0.00".
std::string PriceText(double v, int digits)
{
    std::string text = fmt::format("{:.{}f}", v, digits);
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-')
        text.erase(0, 1);
    return text;
}

// A JSON number: non-finite values are null.
std::string JsonNumber(double v)
{
    return std::isfinite(v) ? fmt::format("{}", v) : std::string("null");
}

std::string JsonString(const std::string& s)
{
    return boost::json::serialize(boost::json::string(s));
}

}  // namespace

double OptionChart::PLAt(double price) const
{
    double sum = 0;
    for (const auto& p : EnabledPositions())
        sum += p->GetPLAtExpiry(price);
    return sum;
}

double OptionChart::RightTailSlope() const
{
    double right = 0;
    for (const auto& p : EnabledPositions())
        right += p->RightTailSlope();
    return right;
}

void OptionChart::CalcSummary()
{
    const std::vector<double> grid = CommonXAxis.Get();
    const auto positions = EnabledPositions();
    const auto payoff = [&](double S) {
        double g = 0;
        for (const auto& p : positions)
            g += p->GetPLAtExpiry(S);
        return g;
    };
    std::vector<double> values;
    values.reserve(grid.size());
    for (const double x : grid)
        values.push_back(payoff(x));
    // The payoff bends only at the strikes: scanned at the grid and at the
    // strikes within it, it is straight between two points, so its extremes
    // and its break-evens are exact even where a grid step is wider than a
    // straddle's premium.
    std::vector<double> xs = grid;
    if (!grid.empty()) {
        for (const auto& p : positions) {
            if (!p->IsOption() || p->IsClosed())
                continue;
            const double K = p->GetInstrument()->Strike.Get();
            if (K > grid.front() && K < grid.back())
                xs.push_back(K);
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    }
    std::vector<double> breakEvens;
    double lo = 0, hi = 0, prev = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double g = xs.size() == grid.size() ? values[i] : payoff(xs[i]);
        if (i == 0) {
            lo = hi = prev = g;
            continue;
        }
        lo = std::min(lo, g);
        hi = std::max(hi, g);
        const double p = prev;
        prev = g;
        if (p != 0 && g == 0)
            breakEvens.push_back(xs[i]);
        else if ((p < 0 && g > 0) || (p > 0 && g < 0))
            breakEvens.push_back(xs[i - 1] + (xs[i] - xs[i - 1]) * (p / (p - g)));
    }
    if (breakEvens.size() > 2)
        breakEvens.clear();
    TheorPLResult.Set(std::move(values));
    GrossPLs.Clear();
    double nearest = 100;
    if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get()) {
        OnBaseQuote(*base);
        const double P = GetBasePrice();
        for (std::size_t m = 0; m < breakEvens.size(); ++m) {
            GrossPLs.AddObject(GrossPLItem::Create(static_cast<int>(m), breakEvens[m]));
            if (P != 0)
                nearest = std::min(nearest, std::fabs(P - breakEvens[m]) / P * 100);
        }
    }
    GrossPL0P.Set(nearest);
    double inv = 0;
    for (const auto& p : positions)
        inv += p->GetInvestment();
    std::string maxLoss, maxProfit, maxLossP, maxProfitP;
    if (!grid.empty()) {
        const double atZero = payoff(0);
        lo = std::min(lo, atZero);
        hi = std::max(hi, atZero);
        // In the instruments' own price digits: the finest step among the
        // underlying and the legs.
        int digits = 0;
        if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get())
            digits = StepDigits(base->PriceStep.Get());
        for (const auto& p : positions)
            if (std::shared_ptr<Exchange::Instrument> instrument = p->GetInstrument())
                digits = std::max(digits, StepDigits(instrument->PriceStep.Get()));
        maxLoss = PriceText(lo, digits);
        maxProfit = PriceText(hi, digits);
        if (inv != 0) {
            const double q = std::fabs(inv / 100);
            maxLossP = Whole(std::fabs(lo) / q);
            maxProfitP = Whole(std::fabs(hi) / q);
        }
        // Above the grid the payoff goes on with its right tail's slope;
        // below it, it ends at price 0, and that end counts too.
        const Unbounded unbounded = UnboundedAbove(RightTailSlope());
        if (unbounded.loss)
            maxLoss = maxLossP = kUnlimited;
        if (unbounded.profit)
            maxProfit = maxProfitP = kUnlimited;
    }
    MaxLoss.Set(maxLoss);
    MaxProfit.Set(maxProfit);
    MaxLossP.Set(maxLossP);
    MaxProfitP.Set(maxProfitP);
    Inv.Set(inv);
}

void OptionChart::CalcTPremium()
{
    double s = 0;
    if (BaseSymbol.Get()) {
        const double P = GetBasePrice();
        for (const auto& p : EnabledPositions())
            s += p->GetPremium(P);
    }
    TPremium.Set(s);
}

void OptionChart::CalcTotals()
{
    std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
    if (!base || GetMode() != Core::bomWork)
        return;
    if (ChartMode.Get())
        BaseSymbolPrice.Set(base->Last.Get());
    double pl = 0, delta = 0, gamma = 0, theta = 0, vega = 0, gchange = 0, inv = 0, vanna = 0, charm = 0, vomma = 0,
           veta = 0;
    for (const auto& p : EnabledPositions())
        p->AddTotals(pl, delta, gamma, theta, vega, gchange, inv, vanna, charm, vomma, veta);
    TheorPL.Set(pl);
    Delta.Set(delta);
    Gamma.Set(gamma);
    GGamma.Set(gchange);
    Vega.Set(vega);
    Theta.Set(theta);
    Debit.Set(inv);
    Vanna.Set(vanna);
    Charm.Set(charm);
    Vomma.Set(vomma);
    Veta.Set(veta);
    // Each position's delta-neutral quantity is read from the chart's delta
    // when asked: its readers are told to read it again.
    for (const auto& p : EnabledPositions())
        p->DeltaNeutral.SetModified(true);
}

void OptionChart::BuildGreeksInfo(double price)
{
    std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
    if (!base || GreekGraphs.IsEmpty())
        return;
    const long selected = SelectedSeries.Get();
    std::shared_ptr<GreekGraphItem> item = GreekGraphs.At(0);
    Core::DateTime date = Core::Now();
    // A choice beyond the curves held falls back to the live one.
    if (selected >= 1 && static_cast<std::size_t>(selected) < GreekGraphs.GetCount()) {
        item = GreekGraphs.At(static_cast<std::size_t>(selected));
        date = item->Date.Get();
    }
    double delta = 0, gamma = 0, theta = 0, vega = 0, pl = 0, gchange = 0;
    for (const auto& p : EnabledPositions())
        p->CalcValues(date, delta, gamma, theta, vega, pl, gchange, price);
    GetGreeksInfo.Set(
        fmt::format(R"({{"name":{},"ticker":{},"price":{},"tprice":{},"delta":{},"gamma":{},"theta":{},"vega":{}}})",
                    JsonString(item->Name.Get()), JsonString(base->Ticker.Get()), JsonNumber(price), JsonNumber(pl),
                    JsonNumber(delta), JsonNumber(gamma), JsonNumber(theta), JsonNumber(vega)));
}

// ---- Greek graphs ----

std::pair<Core::DateTime, int> OptionChart::FindExpiry(const Core::DateTime& calc) const
{
    Core::DateTime expiry(boost::posix_time::not_a_date_time);
    int count = 0;
    for (const auto& p : EnabledPositions()) {
        ++count;
        const Core::DateTime e = p->GetInstrument()->ExpDate.Get();
        if (e.is_special() || calc.is_special() || !(calc < e))
            continue;
        if (expiry.is_special() || e < expiry)
            expiry = e;
    }
    return {expiry, count};
}

void OptionChart::BuildGreekGraphs()
{
    if (GetMode() != Core::bomWork)
        return;
    GreekGraphs.Clear();
    const std::int64_t kind = ShowGreekType.GetValueId();
    const Core::DateTime calc = CalcDate.Get();
    const auto [expiry, count] = FindExpiry(calc);
    if (expiry.is_special()) {
        if (count != 0)
            UpdateLiveGraph();
        return;
    }
    ExpDate.Set(expiry);
    const Core::DateTime last =
        kind == kTPrice ? expiry - boost::posix_time::minutes(1) : expiry - boost::posix_time::hours(24);
    // Saved layouts are read without the setter's check.
    long n = std::clamp(GreekGraphCount.Get(), kMinGreekGraphs, kMaxGreekGraphs);
    if (!(calc < last))
        return;
    const long hours = (last - calc).hours();
    long step = 0;
    if (hours + 1 < n) {
        step = 1;
        n = hours + 1;
    } else {
        step = hours / (n - 1);
    }
    Core::DateTime cur = calc;
    if (kind == kTPrice && n == 1)
        cur = last;
    if (calc.date() != Core::Now().date()) {
        GreekGraphs.AddObject(GreekGraphItem::Create(1, GreekGraphValues(cur), cur));
        cur = CalcDate.Get();
    }
    for (long i = 1; i <= n; ++i) {
        GreekGraphs.AddObject(GreekGraphItem::Create(static_cast<int>(i), GreekGraphValues(cur), cur));
        if (step == 0)
            break;
        if (i == n - 1)
            cur = last;
        else
            cur = cur + boost::posix_time::hours(step);
    }
    UpdateLiveGraph();
}

std::vector<double> OptionChart::GreekGraphValues(const Core::DateTime& date)
{
    const std::vector<double> grid = CommonXAxis.Get();
    std::vector<double> values;
    if (grid.empty())
        return values;
    const auto positions = EnabledPositions();
    const std::int64_t kind = ShowGreekType.GetValueId();
    values.reserve(grid.size());
    switch (kind) {
    case kDelta:
    case kGamma:
    case kTheta:
    case kVega:
    case kGGamma:
        for (double x : grid) {
            double s = 0;
            for (const auto& p : positions) {
                switch (kind) {
                case kDelta: s += p->CalcDelta(x, date); break;
                case kGamma: s += p->CalcGamma(x, date); break;
                case kTheta: s += p->CalcTheta(x, date); break;
                case kVega: s += p->CalcVega(x, date); break;
                default: s += p->CalcGGamma(x, date); break;
                }
            }
            values.push_back(s);
        }
        return values;
    case kTPrice: {
        const bool shift = CalculationOfTheShift.Get();
        std::vector<double> shifted;
        if (shift) {
            for (const auto& p : positions)
                p->BuildSeriesCurve();
            shifted.reserve(grid.size());
        }
        for (double x : grid) {
            double s = 0, c = 0;
            for (const auto& p : positions) {
                s += p->GetTheorPL(x, date);
                if (shift)
                    c += p->GetSeriesCurvePL(x);
            }
            values.push_back(s);
            if (shift)
                shifted.push_back(c);
        }
        if (shift)
            PLShiftGraphY.Set(std::move(shifted));
        const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
        if (*mx - *mn < 0.01) {
            const double v = std::trunc((*mx + *mn) * 0.5 * 100) / 100;
            values.assign(grid.size(), v);
        }
        return values;
    }
    default: return {};
    }
}

void OptionChart::UpdateLiveGraph()
{
    std::vector<double> values = GreekGraphValues(Core::Now());
    if (GreekGraphs.IsEmpty()) {
        auto item = GreekGraphItem::Create(1, std::move(values), Core::Now());
        item->Name.Set("LiVE");
        GreekGraphs.AddObject(item);
        return;
    }
    // Named before its values change: whoever redraws on the values sees the name.
    GreekGraphs.At(0)->Name.Set("LiVE");
    GreekGraphs.At(0)->Values.Set(std::move(values));
}

void OptionChart::RefreshGreekGraphs()
{
    for (std::size_t i = GreekGraphs.GetCount(); i-- > 1;) {
        const std::shared_ptr<GreekGraphItem>& item = GreekGraphs.At(i);
        item->Values.Set(GreekGraphValues(item->Date.Get()));
    }
}

}  // namespace Charts
