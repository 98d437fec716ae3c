#include "Platform/Chart/Chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Platform/Automation/ComError.h"

namespace Platform::Chart {

namespace {

using Automation::ComError;
namespace Result = Automation::Result;
using Args = Automation::DispatchObject::Args;

constexpr Color kPalette[] = {0x2E6FD0, 0xD9534F, 0x3C9D4E, 0xE08A1E, 0x7B5EA7, 0x1F9AA8, 0x8C6D46, 0xC2467E};

// Layout in pixels.
constexpr double kHeaderHeight = 28;
constexpr double kAxisWidth = 62;  // room for the labels of a vertical axis
constexpr double kAxisHeight = 34;  // of a horizontal axis
constexpr double kTitleRoom = 18;
constexpr double kEdge = 12;
constexpr double kLegendWidth = 150;
constexpr double kLegendRow = 18;
constexpr double kHitRadius = 5;
constexpr int kZoomThreshold = 4;

std::size_t Index(const Variant& v, std::size_t count, const char* what)
{
    const std::int32_t i = v.ToInt32();
    if (i < 0 || static_cast<std::size_t>(i) >= count)
        throw ComError(Result::BadIndex, fmt::format("{} index {} out of range (count {})", what, i, count));
    return static_cast<std::size_t>(i);
}

Variant Int(std::size_t v)
{
    return Variant(static_cast<std::int32_t>(v));
}

Variant Int(int v)
{
    return Variant(static_cast<std::int32_t>(v));
}

Color ColorArg(const Variant& v, Color fallback)
{
    if (v.IsEmpty())
        return fallback;
    return static_cast<Color>(v.ToInt64()) & 0xFFFFFFu;
}

AxisId AxisArg(const Variant& v)
{
    const std::int32_t i = v.ToInt32();
    if (i < 0 || i > 3)
        throw ComError(Result::InvalidArg, fmt::format("no axis {}", i));
    return static_cast<AxisId>(i);
}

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

std::string ColorText(Color c)
{
    return fmt::format("#{:06x}", c & 0xFFFFFFu);
}

// ---------------------------------------------------------------------------

Marks::Marks(Chart* chart) : chart_(chart)
{
    auto touch = [this] {
        if (chart_)
            chart_->Touch();
    };
    AddProperty(
        "Visible", [this](Args) { return Variant(visible_); },
        [this, touch](Args, const Variant& v) {
            visible_ = v.ToBool();
            touch();
        });
    AddProperty(
        "Style", [this](Args) { return Int(static_cast<int>(style_)); },
        [this, touch](Args, const Variant& v) {
            const std::int32_t s = v.ToInt32();
            if (s != Value && s != Label)
                throw ComError(Result::InvalidArg, fmt::format("no mark style {}", s));
            style_ = static_cast<Style>(s);
            touch();
        });
}

// ---------------------------------------------------------------------------

Series::Series(Chart* chart, SeriesKind kind, Color color)
    : chart_(chart), kind_(kind), color_(color), marks_(std::make_shared<Marks>(chart))
{
    AddProperty(
        "Title", [this](Args) { return Variant(title_); },
        [this](Args, const Variant& v) {
            title_ = v.ToString();
            Changed();
        });
    AddProperty(
        "Color", [this](Args) { return Variant(static_cast<std::int32_t>(color_)); },
        [this](Args, const Variant& v) {
            color_ = ColorArg(v, color_);
            Changed();
        });
    AddProperty(
        "Active", [this](Args) { return Variant(active_); },
        [this](Args, const Variant& v) {
            active_ = v.ToBool();
            Changed();
        });
    AddProperty(
        "LineWidth", [this](Args) { return Variant(lineWidth_); },
        [this](Args, const Variant& v) {
            const double w = v.ToDouble();
            if (!(w > 0 && w <= 20))
                throw ComError(Result::InvalidArg, "a line width is more than 0 and at most 20 pixels");
            lineWidth_ = w;
            Changed();
        });
    AddProperty("Kind", [this](Args) { return Int(static_cast<int>(kind_)); });
    AddProperty("Count", [this](Args) { return Int(points_.size()); });
    AddProperty("Marks", [this](Args) { return Variant(Automation::DispatchPtr(marks_)); });
    AddProperty(
        "VerticalAxis", [this](Args) { return Int(static_cast<int>(vertical_)); },
        [this](Args, const Variant& v) {
            const AxisId a = AxisArg(v);
            if (a != AxisId::Left && a != AxisId::Right)
                throw ComError(Result::InvalidArg, "a vertical axis is left (0) or right (2)");
            vertical_ = a;
            Changed();
        });
    AddProperty(
        "HorizontalAxis", [this](Args) { return Int(static_cast<int>(horizontal_)); },
        [this](Args, const Variant& v) {
            const AxisId a = AxisArg(v);
            if (a != AxisId::Top && a != AxisId::Bottom)
                throw ComError(Result::InvalidArg, "a horizontal axis is top (1) or bottom (3)");
            horizontal_ = a;
            Changed();
        });
    AddMethod("Add", 1, 2, [this](Args a) {
        Point p;
        p.x = static_cast<double>(points_.size());
        p.y = a[0].ToDouble();
        p.label = a[1].ToString();
        p.color = ColorArg(a[2], kDefaultColor);
        return Int(Add(std::move(p)));
    });
    AddMethod("AddXY", 2, 2, [this](Args a) {
        Point p;
        p.x = a[0].ToDouble();
        p.y = a[1].ToDouble();
        p.label = a[2].ToString();
        p.color = ColorArg(a[3], kDefaultColor);
        return Int(Add(std::move(p)));
    });
    AddMethod("AddOHLC", 5, 1, [this](Args a) {
        Point p;
        p.x = a[0].ToDouble();
        p.open = a[1].ToDouble();
        p.high = a[2].ToDouble();
        p.low = a[3].ToDouble();
        p.y = a[4].ToDouble();
        p.label = a[5].ToString();
        return Int(Add(std::move(p)));
    });
    // AddArray(ys) or AddArray(xs, ys): adds the values of arrays of numbers.
    AddMethod("AddArray", 1, 1, [this](Args a) {
        const std::vector<double> first = a[0].ToDoubleVector();
        const bool withX = !a[1].IsEmpty();
        const std::vector<double> ys = withX ? a[1].ToDoubleVector() : first;
        if (withX && first.size() != ys.size())
            throw ComError(Result::InvalidArg, fmt::format("{} x values for {} y values", first.size(), ys.size()));
        points_.reserve(points_.size() + ys.size());
        for (std::size_t i = 0; i < ys.size(); ++i) {
            Point p;
            p.x = withX ? first[i] : static_cast<double>(points_.size());
            p.y = p.open = p.high = p.low = ys[i];
            points_.push_back(std::move(p));
        }
        Changed();
        return Int(ys.size());
    });
    AddMethod("Delete", 1, [this](Args a) {
        points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(Index(a[0], points_.size(), "value")));
        Changed();
        return Variant();
    });
    AddMethod("Clear", 0, [this](Args) {
        Clear();
        return Variant();
    });
    AddProperty(
        "XValue", [this](Args a) { return Variant(At(a[0]).x); },
        [this](Args a, const Variant& v) {
            At(a[0]).x = v.ToDouble();
            Changed();
        },
        1);
    AddProperty(
        "YValue", [this](Args a) { return Variant(At(a[0]).y); },
        [this](Args a, const Variant& v) {
            At(a[0]).y = v.ToDouble();
            Changed();
        },
        1);
    AddProperty(
        "Label", [this](Args a) { return Variant(At(a[0]).label); },
        [this](Args a, const Variant& v) {
            At(a[0]).label = v.ToString();
            Changed();
        },
        1);
}

int Series::Add(Point p)
{
    if (kind_ != SeriesKind::Candle)
        p.open = p.high = p.low = p.y;
    points_.push_back(std::move(p));
    Changed();
    return static_cast<int>(points_.size() - 1);
}

void Series::Clear()
{
    points_.clear();
    Changed();
}

Point& Series::At(const Variant& index)
{
    return points_[Index(index, points_.size(), "value")];
}

void Series::Changed()
{
    if (chart_)
        chart_->Touch();
}

// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------

Legend::Legend(Chart* chart) : chart_(chart)
{
    AddProperty(
        "Visible", [this](Args) { return Variant(visible_); },
        [this](Args, const Variant& v) {
            visible_ = v.ToBool();
            if (chart_)
                chart_->Touch();
        });
    AddProperty(
        "Position", [this](Args) { return Int(static_cast<int>(position_)); },
        [this](Args, const Variant& v) {
            const std::int32_t p = v.ToInt32();
            if (p != Right && p != Bottom)
                throw ComError(Result::InvalidArg, fmt::format("no legend position {}", p));
            position_ = static_cast<Position>(p);
            if (chart_)
                chart_->Touch();
        });
}

// ---------------------------------------------------------------------------

ColorLine::ColorLine(Chart* chart, AxisId axis, double value) : chart_(chart), axis_(axis), value_(value)
{
    auto changed = [this] {
        if (chart_)
            chart_->Touch();
    };
    AddProperty("Axis", [this](Args) { return Int(static_cast<int>(axis_)); });
    AddProperty(
        "Value", [this](Args) { return Variant(value_); },
        [this, changed](Args, const Variant& v) {
            value_ = v.ToDouble();
            changed();
        });
    AddProperty(
        "Color", [this](Args) { return Variant(static_cast<std::int32_t>(color_)); },
        [this, changed](Args, const Variant& v) {
            color_ = ColorArg(v, color_);
            changed();
        });
    AddProperty(
        "Active", [this](Args) { return Variant(active_); },
        [this, changed](Args, const Variant& v) {
            active_ = v.ToBool();
            changed();
        });
    AddProperty(
        "AllowDrag", [this](Args) { return Variant(allowDrag_); },
        [this](Args, const Variant& v) { allowDrag_ = v.ToBool(); });
}

CursorTool::CursorTool(Chart* chart) : chart_(chart)
{
    AddProperty(
        "Active", [this](Args) { return Variant(active_); },
        [this](Args, const Variant& v) {
            active_ = v.ToBool();
            index_ = -1;
            if (chart_)
                chart_->Touch();
        });
    AddProperty(
        "Series", [this](Args) { return Int(series_); },
        [this](Args, const Variant& v) {
            series_ = v.ToInt32();
            index_ = -1;
            if (chart_)
                chart_->Touch();
        });
    AddProperty("ValueIndex", [this](Args) { return Int(index_); });
}

// ---------------------------------------------------------------------------

Chart::Chart() : legend_(std::make_shared<Legend>(this)), cursor_(std::make_shared<CursorTool>(this))
{
    for (int i = 0; i < 4; ++i)
        axes_[static_cast<std::size_t>(i)] = std::make_shared<Axis>(this, static_cast<AxisId>(i));

    AddMethod("AddSeries", 1, [this](Args a) {
        const std::int32_t kind = a[0].ToInt32();
        if (kind < 0 || kind > static_cast<int>(SeriesKind::Area))
            throw ComError(Result::InvalidArg, fmt::format("no series kind {}", kind));
        AddSeries(static_cast<SeriesKind>(kind));
        return Int(series_.size() - 1);
    });
    AddProperty(
        "Series", [this](Args a) { return Variant(Automation::DispatchPtr(SeriesAt(a[0]))); }, {}, 1);
    AddProperty("SeriesCount", [this](Args) { return Int(series_.size()); });
    AddMethod("RemoveSeries", 1, [this](Args a) {
        RemoveSeries(Index(a[0], series_.size(), "series"));
        return Variant();
    });
    AddMethod("RemoveAllSeries", 0, [this](Args) {
        RemoveAllSeries();
        return Variant();
    });
    AddProperty(
        "Axis", [this](Args a) { return Variant(Automation::DispatchPtr(axes_[Index(a[0], 4, "axis")])); }, {}, 1);
    AddProperty("Legend", [this](Args) { return Variant(Automation::DispatchPtr(legend_)); });
    AddProperty(
        "Header", [this](Args) { return Variant(header_); },
        [this](Args, const Variant& v) { SetHeader(v.ToString()); });
    AddProperty("Width", [this](Args) { return Int(width_); });
    AddProperty("Height", [this](Args) { return Int(height_); });
    AddProperty(
        "ZoomEnabled", [this](Args) { return Variant(zoomEnabled_); },
        [this](Args, const Variant& v) { zoomEnabled_ = v.ToBool(); });
    AddProperty("Zoomed", [this](Args) { return Variant(zoomed_); });
    AddMethod("ZoomRect", 4, [this](Args a) {
        ZoomRect(a[0].ToInt32(), a[1].ToInt32(), a[2].ToInt32(), a[3].ToInt32());
        return Variant();
    });
    AddMethod("UndoZoom", 0, [this](Args) {
        UndoZoom();
        return Variant();
    });
    AddMethod("AddColorLine", 2, [this](Args a) {
        AddColorLine(AxisArg(a[0]), a[1].ToDouble());
        return Int(colorLines_.size() - 1);
    });
    AddProperty(
        "ColorLine",
        [this](Args a) {
            return Variant(Automation::DispatchPtr(colorLines_[Index(a[0], colorLines_.size(), "colour line")]));
        },
        {}, 1);
    AddProperty("ColorLineCount", [this](Args) { return Int(colorLines_.size()); });
    AddProperty("Cursor", [this](Args) { return Variant(Automation::DispatchPtr(cursor_)); });
}

std::shared_ptr<ColorLine> Chart::AddColorLine(AxisId axis, double value)
{
    auto line = std::make_shared<ColorLine>(this, axis, value);
    colorLines_.push_back(line);
    Touch();
    return line;
}

int Chart::ColorLineAt(int x, int y) const
{
    const Rect plot = PlotArea();
    if (x < plot.left - kHitRadius || x > plot.right + kHitRadius || y < plot.top - kHitRadius ||
        y > plot.bottom + kHitRadius)
        return -1;
    for (std::size_t i = colorLines_.size(); i-- > 0;) {
        const ColorLine& line = *colorLines_[i];
        if (!line.Active() || !line.AllowDrag())
            continue;
        const Axis& axis = GetAxis(line.GetAxis());
        const double at = axis.CalcPosValue(line.Value());
        if (std::fabs((axis.Horizontal() ? x : y) - at) <= kHitRadius)
            return static_cast<int>(i);
    }
    return -1;
}

void Chart::MoveCursor(int shift, int x, int y)
{
    CursorTool& cursor = *cursor_;
    if (!cursor.Active() || cursor.series_ < 0 || static_cast<std::size_t>(cursor.series_) >= series_.size())
        return;
    const Series& s = *series_[static_cast<std::size_t>(cursor.series_)];
    const Rect plot = PlotArea();
    if (!s.Active() || x < plot.left || x > plot.right || y < plot.top || y > plot.bottom)
        return;
    const Axis& h = GetAxis(s.HorizontalAxis());
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    const auto& pts = s.Points();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (!Drawable(pts[i]))
            continue;
        const double d = std::fabs(h.CalcPosValue(pts[i].x) - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    if (best < 0 || best == cursor.index_)
        return;
    cursor.index_ = best;
    Touch();
    const Point& p = pts[static_cast<std::size_t>(best)];
    const Axis& v = GetAxis(s.VerticalAxis());
    std::vector<Variant> args = {Int(cursor.series_), Int(best), Int(shift), Variant(p.x), Variant(p.y),
                                 Int(static_cast<int>(std::lround(h.CalcPosValue(p.x)))),
                                 Int(static_cast<int>(std::lround(v.CalcPosValue(p.y))))};
    Raise(Event::CursorSnapChange, args);
}

Chart::~Chart()
{
    // Scripts may still hold parts of the chart; they must not reach back.
    for (auto& s : series_) {
        s->chart_ = nullptr;
        s->marks_->chart_ = nullptr;
    }
    for (auto& a : axes_)
        a->chart_ = nullptr;
    legend_->chart_ = nullptr;
    for (auto& l : colorLines_)
        l->chart_ = nullptr;
    cursor_->chart_ = nullptr;
}

bool Chart::AxisShown(AxisId id) const
{
    const Axis& axis = GetAxis(id);
    if (!axis.Visible())
        return false;
    if (id == AxisId::Left || id == AxisId::Bottom)
        return true;
    return std::any_of(series_.begin(), series_.end(), [id](const auto& s) {
        return s->Active() && (s->VerticalAxis() == id || s->HorizontalAxis() == id);
    });
}

Rect Chart::LegendArea() const
{
    if (!legend_->Visible() || series_.empty())
        return {};
    const double rows = static_cast<double>(series_.size());
    if (legend_->GetPosition() == Legend::Right) {
        const double top = (header_.empty() ? kEdge : kHeaderHeight) + 4;
        return {width_ - kEdge - kLegendWidth, top, width_ - kEdge, top + rows * kLegendRow + 8};
    }
    return {kEdge, height_ - kEdge - kLegendRow - 4, width_ - kEdge, height_ - kEdge};
}

Rect Chart::PlotArea() const
{
    Rect r{kEdge, header_.empty() ? kEdge : kHeaderHeight, width_ - kEdge, height_ - kEdge};
    auto room = [this](AxisId id, double size) {
        return AxisShown(id) ? size + (GetAxis(id).Title().empty() ? 0 : kTitleRoom) : 0.0;
    };
    r.left += room(AxisId::Left, kAxisWidth);
    r.right -= room(AxisId::Right, kAxisWidth);
    r.top += room(AxisId::Top, kAxisHeight);
    r.bottom -= room(AxisId::Bottom, kAxisHeight);
    const Rect legend = LegendArea();
    if (legend.Width() > 0) {
        if (legend_->GetPosition() == Legend::Right)
            r.right = std::min(r.right, legend.left - 8);
        else
            r.bottom = std::min(r.bottom, legend.top - 8);
    }
    r.right = std::max(r.right, r.left + 1);
    r.bottom = std::max(r.bottom, r.top + 1);
    return r;
}

std::shared_ptr<Series> Chart::AddSeries(SeriesKind kind)
{
    auto s = std::make_shared<Series>(this, kind, kPalette[series_.size() % std::size(kPalette)]);
    series_.push_back(s);
    Touch();
    return s;
}

void Chart::RemoveSeries(std::size_t index)
{
    if (index >= series_.size())
        return;
    series_[index]->chart_ = nullptr;
    series_[index]->marks_->chart_ = nullptr;
    series_.erase(series_.begin() + static_cast<std::ptrdiff_t>(index));
    Touch();
}

void Chart::RemoveAllSeries()
{
    while (!series_.empty())
        RemoveSeries(series_.size() - 1);
}

void Chart::SetHeader(std::string header)
{
    header_ = std::move(header);
    Touch();
}

std::shared_ptr<Series> Chart::SeriesAt(const Variant& index) const
{
    return series_[Index(index, series_.size(), "series")];
}

int Chart::Advise(EventSink sink)
{
    const int cookie = nextCookie_++;
    sinks_.emplace(cookie, std::move(sink));
    return cookie;
}

void Chart::Unadvise(int cookie)
{
    sinks_.erase(cookie);
}

void Chart::Raise(DispId event, std::vector<Variant>& args)
{
    // A sink may advise or unadvise others while it runs.
    std::vector<int> cookies;
    for (const auto& [cookie, sink] : sinks_)
        cookies.push_back(cookie);
    for (int cookie : cookies) {
        const auto it = sinks_.find(cookie);
        if (it == sinks_.end())
            continue;
        EventSink sink = it->second;  // survives its own unadvise
        sink(event, args);
    }
}

void Chart::MouseDown(int button, int shift, int x, int y)
{
    const auto hit = HitTest(x, y);
    std::vector<Variant> args = {Int(button), Int(shift), Int(x), Int(y)};
    Raise(Event::MouseDown, args);
    if (hit) {
        const bool pointer = hit->series < static_cast<int>(series_.size()) &&
            series_[static_cast<std::size_t>(hit->series)]->Kind() == SeriesKind::Points;
        std::vector<Variant> click = {Int(hit->series), Int(hit->index), Int(button), Int(shift), Int(x), Int(y)};
        Raise(Event::ClickSeries, click);
        if (pointer) {
            std::vector<Variant> p = {Int(hit->series), Int(hit->index), Int(x), Int(y)};
            Raise(Event::ClickPointer, p);
        }
    }
    if (button == 0) {
        draggedLine_ = ColorLineAt(x, y);
        if (draggedLine_ >= 0) {
            std::vector<Variant> none;
            Raise(Event::ColorLineBeginDrag, none);
            return;
        }
    }
    if (button == 0 && zoomEnabled_)
        dragFrom_ = std::make_pair(x, y);
}

void Chart::MouseMove(int shift, int x, int y)
{
    std::vector<Variant> args = {Int(shift), Int(x), Int(y)};
    Raise(Event::MouseMove, args);
    if (draggedLine_ >= 0 && static_cast<std::size_t>(draggedLine_) < colorLines_.size()) {
        ColorLine& line = *colorLines_[static_cast<std::size_t>(draggedLine_)];
        const Axis& axis = GetAxis(line.GetAxis());
        line.value_ = axis.CalcPosPoint(axis.Horizontal() ? x : y);
        Touch();
        std::vector<Variant> none;
        Raise(Event::ColorLineDrag, none);
        return;
    }
    MoveCursor(shift, x, y);
}

void Chart::MouseUp(int button, int shift, int x, int y)
{
    std::vector<Variant> args = {Int(button), Int(shift), Int(x), Int(y)};
    Raise(Event::MouseUp, args);
    if (button == 0 && draggedLine_ >= 0) {
        draggedLine_ = -1;
        std::vector<Variant> none;
        Raise(Event::ColorLineEndDrag, none);
        return;
    }
    if (button != 0 || !dragFrom_)
        return;
    const auto [x0, y0] = *dragFrom_;
    dragFrom_.reset();
    if (x > x0 + kZoomThreshold && y > y0 + kZoomThreshold)
        ZoomRect(x0, y0, x, y);
    else if (x < x0 - kZoomThreshold || y < y0 - kZoomThreshold)
        UndoZoom();
}

void Chart::DoubleClick(int, int)
{
    std::vector<Variant> args;
    Raise(Event::DblClick, args);
}

void Chart::KeyDown(int key, int shift)
{
    std::vector<Variant> args = {Int(key), Int(shift)};
    Raise(Event::KeyDown, args);
}

void Chart::Resize(int width, int height)
{
    width_ = std::max(width, 50);
    height_ = std::max(height, 50);
    Touch();
    std::vector<Variant> args;
    Raise(Event::Resize, args);
}

void Chart::SaveRanges()
{
    if (zoomed_)
        return;
    for (std::size_t i = 0; i < 4; ++i)
        beforeZoom_[i] = {axes_[i]->automatic_, axes_[i]->min_, axes_[i]->max_};
    zoomed_ = true;
}

void Chart::Scroll(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    const Rect r = PlotArea();
    std::vector<std::pair<double, double>> ranges;
    for (auto& a : axes_)
        ranges.push_back(a->Range());
    SaveRanges();
    for (std::size_t i = 0; i < 4; ++i) {
        Axis& a = *axes_[i];
        const auto [lo, hi] = ranges[i];
        const double pixels = a.Horizontal() ? r.Width() : r.Height();
        double shift = (a.Horizontal() ? -dx : dy) * (hi - lo) / pixels;
        if (a.Inverted())
            shift = -shift;
        a.SetMinMax(lo + shift, hi + shift);
    }
    std::vector<Variant> args;
    Raise(Event::Scroll, args);
}

void Chart::ZoomRect(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    std::array<std::pair<double, double>, 4> next;
    for (std::size_t i = 0; i < 4; ++i) {
        const Axis& a = *axes_[i];
        double v0 = a.Horizontal() ? a.CalcPosPoint(left) : a.CalcPosPoint(bottom);
        double v1 = a.Horizontal() ? a.CalcPosPoint(right) : a.CalcPosPoint(top);
        next[i] = {std::min(v0, v1), std::max(v0, v1)};
    }
    SaveRanges();
    for (std::size_t i = 0; i < 4; ++i)
        axes_[i]->SetMinMax(next[i].first, next[i].second);
    std::vector<Variant> args;
    Raise(Event::Zoom, args);
}

void Chart::UndoZoom()
{
    if (zoomed_) {
        for (std::size_t i = 0; i < 4; ++i) {
            axes_[i]->automatic_ = beforeZoom_[i].automatic;
            axes_[i]->min_ = beforeZoom_[i].min;
            axes_[i]->max_ = beforeZoom_[i].max;
        }
        zoomed_ = false;
        Touch();
    }
    std::vector<Variant> args;
    Raise(Event::UndoZoom, args);
}

std::optional<Chart::Hit> Chart::HitTest(int x, int y) const
{
    const Rect plot = PlotArea();
    if (x < plot.left || x > plot.right || y < plot.top || y > plot.bottom)
        return std::nullopt;
    for (std::size_t si = series_.size(); si-- > 0;) {
        const Series& s = *series_[si];
        if (!s.Active() || s.Points().empty())
            continue;
        const Axis& h = GetAxis(s.HorizontalAxis());
        const Axis& v = GetAxis(s.VerticalAxis());
        const auto& pts = s.Points();
        const bool wide = s.Kind() == SeriesKind::Bar || s.Kind() == SeriesKind::Candle;
        double halfWidth = kHitRadius;
        if (wide && pts.size() > 1)
            halfWidth = std::max(2.0, std::fabs(h.CalcPosValue(pts[1].x) - h.CalcPosValue(pts[0].x)) * 0.35);
        int best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point& p = pts[i];
            const double px = h.CalcPosValue(p.x);
            if (wide) {
                const bool bar = s.Kind() == SeriesKind::Bar;
                const double a = v.CalcPosValue(bar ? 0.0 : p.low);
                const double b = v.CalcPosValue(bar ? p.y : p.high);
                if (std::fabs(x - px) <= halfWidth && y >= std::min(a, b) - 1 && y <= std::max(a, b) + 1)
                    return Hit{static_cast<int>(si), static_cast<int>(i)};
                continue;
            }
            const double d = std::hypot(x - px, y - v.CalcPosValue(p.y));
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
            // Lines and areas are hit along their segments too.
            if ((s.Kind() == SeriesKind::Line || s.Kind() == SeriesKind::Area) && i > 0) {
                const double ax = h.CalcPosValue(pts[i - 1].x), ay = v.CalcPosValue(pts[i - 1].y);
                const double bx = px, by = v.CalcPosValue(p.y);
                const double len2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
                const double t =
                    len2 > 0 ? std::clamp(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / len2, 0.0, 1.0) : 0.0;
                const double sd = std::hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay)));
                if (sd <= kHitRadius && sd < bestDistance) {
                    bestDistance = sd;
                    best = static_cast<int>(t < 0.5 ? i - 1 : i);
                }
            }
        }
        if (best >= 0 && bestDistance <= kHitRadius)
            return Hit{static_cast<int>(si), best};
    }
    return std::nullopt;
}

std::string Chart::AxisLabel(AxisId axis, double value)
{
    std::vector<Variant> args = {Int(static_cast<int>(axis)), Int(-1), Int(-1),
                                 Variant(GetAxis(axis).LabelText(value))};
    Raise(Event::GetAxisLabel, args);
    return args.size() > 3 && args[3].IsString() ? args[3].ToString() : GetAxis(axis).LabelText(value);
}

}  // namespace Platform::Chart
