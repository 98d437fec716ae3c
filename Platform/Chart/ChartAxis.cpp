// The chart's axes: their ranges, the steps of their ticks and their labels.
#include "Platform/Chart/Chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Platform/Chart/ChartArgs.h"

namespace Platform::Chart {

namespace {

// A step of 1, 2 or 5 times a power of ten near `rough`.
double NiceStep(double rough)
{
    if (!(rough > 0) || !std::isfinite(rough))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double f = rough / power;
    return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * power;
}

// A step in days for a date axis.
double NiceDateStep(double roughDays)
{
    static constexpr double minutes[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720};
    if (roughDays < 1) {
        for (double m : minutes)
            if (m / 1440 >= roughDays)
                return m / 1440;
        return 1;
    }
    static constexpr double days[] = {1, 2, 7, 14, 30, 61, 91, 182, 365};
    for (double d : days)
        if (d >= roughDays)
            return d;
    return 365 * NiceStep(roughDays / 365);
}

int DecimalsOf(double step)
{
    for (int d = 0; d < 9; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            return d;
    }
    return 9;
}

}  // namespace

Axis::Axis(Chart* chart, AxisId id) : chart_(chart), id_(id)
{
    auto touch = [this] {
        if (chart_)
            chart_->Touch();
    };
    AddProperty(
        "Automatic", [this](Args) { return Variant(automatic_); },
        [this, touch](Args, const Variant& v) {
            automatic_ = v.ToBool();
            touch();
        });
    AddProperty(
        "Minimum", [this](Args) { return Variant(Minimum()); },
        [this](Args, const Variant& v) { SetMinMax(v.ToDouble(), automatic_ ? Range().second : max_); });
    AddProperty(
        "Maximum", [this](Args) { return Variant(Maximum()); },
        [this](Args, const Variant& v) { SetMinMax(automatic_ ? Range().first : min_, v.ToDouble()); });
    AddMethod("SetMinMax", 2, [this](Args a) {
        SetMinMax(a[0].ToDouble(), a[1].ToDouble());
        return Variant();
    });
    AddProperty(
        "Title", [this](Args) { return Variant(title_); },
        [this, touch](Args, const Variant& v) {
            title_ = v.ToString();
            touch();
        });
    AddProperty(
        "Visible", [this](Args) { return Variant(visible_); },
        [this, touch](Args, const Variant& v) {
            visible_ = v.ToBool();
            touch();
        });
    AddProperty(
        "Inverted", [this](Args) { return Variant(inverted_); },
        [this, touch](Args, const Variant& v) {
            inverted_ = v.ToBool();
            touch();
        });
    AddProperty(
        "Increment", [this](Args) { return Variant(increment_); },
        [this, touch](Args, const Variant& v) {
            const double d = v.ToDouble();
            if (!(d >= 0) || !std::isfinite(d))
                throw ComError(Result::InvalidArg, fmt::format("increment {} is not a positive number", d));
            increment_ = d;
            touch();
        });
    AddProperty(
        "DateTime", [this](Args) { return Variant(dateTime_); },
        [this, touch](Args, const Variant& v) {
            dateTime_ = v.ToBool();
            touch();
        });
    AddProperty(
        "Grid", [this](Args) { return Variant(grid_); },
        [this, touch](Args, const Variant& v) {
            grid_ = v.ToBool();
            touch();
        });
    AddMethod("CalcPosValue", 1, [this](Args a) {
        return Variant(static_cast<std::int32_t>(std::lround(CalcPosValue(a[0].ToDouble()))));
    });
    AddMethod("CalcPosPoint", 1, [this](Args a) { return Variant(CalcPosPoint(a[0].ToDouble())); });
}

void Axis::SetMinMax(double min, double max)
{
    if (!std::isfinite(min) || !std::isfinite(max) || min > max)
        throw ComError(Result::InvalidArg, fmt::format("no range from {} to {}", min, max));
    automatic_ = false;
    min_ = min;
    max_ = max;
    if (chart_)
        chart_->Touch();
}

std::pair<double, double> Axis::Range() const
{
    if (chart_ && rangeRevision_ == chart_->Revision())
        return range_;
    range_ = ComputeRange();
    if (chart_)
        rangeRevision_ = chart_->Revision();
    return range_;
}

std::pair<double, double> Axis::ComputeRange() const
{
    if (!automatic_) {
        if (min_ < max_)
            return {min_, max_};
        return {min_ - 1, max_ + 1};
    }
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    double pad = 0;
    if (chart_) {
        for (const auto& s : chart_->AllSeries()) {
            if (!s->Active() || s->Points().empty())
                continue;
            const bool mine = Horizontal() ? s->HorizontalAxis() == id_ : s->VerticalAxis() == id_;
            if (!mine)
                continue;
            const auto& pts = s->Points();
            // The series' own spread of x, for the half slot that bars and candles need.
            double xlo = std::numeric_limits<double>::infinity(), xhi = -xlo;
            std::size_t drawn = 0;
            for (const Point& p : pts) {
                // A point that is not drawn (a value that is not finite) takes no room.
                if (!Drawable(p))
                    continue;
                ++drawn;
                xlo = std::min(xlo, p.x);
                xhi = std::max(xhi, p.x);
                if (Horizontal()) {
                    lo = std::min(lo, p.x);
                    hi = std::max(hi, p.x);
                } else {
                    lo = std::min({lo, p.y, p.low});
                    hi = std::max({hi, p.y, p.high});
                }
            }
            const bool wide = s->Kind() == SeriesKind::Bar || s->Kind() == SeriesKind::Candle;
            if (wide && Horizontal() && drawn > 1)
                pad = std::max(pad, (xhi - xlo) / static_cast<double>(drawn - 1) / 2);
            else if (wide && Horizontal() && drawn == 1)
                pad = std::max(pad, 0.5);
            if (s->Kind() == SeriesKind::Bar && !Horizontal()) {
                lo = std::min(lo, 0.0);
                hi = std::max(hi, 0.0);
            }
        }
    }
    if (!(lo <= hi))
        return {0, 1};
    lo -= pad;
    hi += pad;
    if (lo == hi) {
        const double d = lo == 0 ? 1 : std::fabs(lo) * 0.05;
        return {lo - d, hi + d};
    }
    return {lo, hi};
}

double Axis::Minimum() const
{
    return Range().first;
}

double Axis::Maximum() const
{
    return Range().second;
}

double Axis::CalcPosValue(double value) const
{
    const auto [lo, hi] = Range();
    const Rect r = chart_ ? chart_->PlotArea() : Rect{};
    double f = (value - lo) / (hi - lo);
    if (inverted_)
        f = 1 - f;
    return Horizontal() ? r.left + f * r.Width() : r.bottom - f * r.Height();
}

double Axis::CalcPosPoint(double pixel) const
{
    const auto [lo, hi] = Range();
    const Rect r = chart_ ? chart_->PlotArea() : Rect{};
    const double size = Horizontal() ? r.Width() : r.Height();
    if (size <= 0)
        return lo;
    double f = Horizontal() ? (pixel - r.left) / size : (r.bottom - pixel) / size;
    if (inverted_)
        f = 1 - f;
    return lo + f * (hi - lo);
}

double Axis::Step() const
{
    const auto [lo, hi] = Range();
    const double span = hi - lo;
    if (increment_ > 0 && span / increment_ <= 200)
        return increment_;
    const Rect r = chart_ ? chart_->PlotArea() : Rect{};
    const double pixels = Horizontal() ? r.Width() : r.Height();
    const double count = std::max(1.0, pixels / (Horizontal() ? 90.0 : 45.0));
    return dateTime_ ? NiceDateStep(span / count) : NiceStep(span / count);
}

std::vector<double> Axis::Ticks() const
{
    const auto [lo, hi] = Range();
    const double step = Step();
    std::vector<double> out;
    const double eps = step * 1e-9;
    for (double k = std::ceil((lo - eps) / step); k * step <= hi + eps && out.size() < 500; ++k) {
        const double v = k * step;
        out.push_back(std::fabs(v) < eps ? 0.0 : v);
    }
    return out;
}

std::string Axis::LabelText(double value) const
{
    if (dateTime_) {
        try {
            const Automation::DateParts p = Automation::PartsFromDate(value);
            const double span = Range().second - Range().first;
            if (span < 2)
                return fmt::format("{:02}:{:02}", p.hour, p.minute);
            if (span < 400)
                return fmt::format("{:02}.{:02}", p.day, p.month);
            return fmt::format("{:02}.{:04}", p.month, p.year);
        } catch (const ComError&) {
            return {};
        }
    }
    return fmt::format("{:.{}f}", value == 0 ? 0.0 : value, DecimalsOf(Step()));
}

}  // namespace Platform::Chart
