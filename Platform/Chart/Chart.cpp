#include "Platform/Chart/Chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Platform/Chart/ChartArgs.h"

namespace Platform::Chart {

namespace {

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

}  // namespace

std::string ColorText(Color c)
{
    return fmt::format("#{:06x}", c & 0xFFFFFFu);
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
    std::vector<Variant> args = {Int(cursor.series_),
                                 Int(best),
                                 Int(shift),
                                 Variant(p.x),
                                 Variant(p.y),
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

std::vector<std::size_t> Chart::LegendSeries() const
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < series_.size(); ++i)
        if (series_[i]->InLegend())
            out.push_back(i);
    return out;
}

Rect Chart::LegendArea() const
{
    const std::size_t entries = LegendSeries().size();
    if (!legend_->Visible() || entries == 0)
        return {};
    const double rows = static_cast<double>(entries);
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
