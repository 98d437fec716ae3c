#pragma once
// The chart: series of points (line, bar, candles, points, areas) drawn
// against four axes, with marks, a legend, zoom and scroll. Forms drive it
// through its automation members (Chart, Series, Axis, Legend, Marks below);
// the display feeds it mouse, key and size input, and it reports what
// happened as events to the sinks advised on it. RenderSvg draws it.
//
// Events, with their arguments in this order:
//   ClickSeries    7   series, value index, button, shift, x, y
//   DblClick       8   -
//   GetAxisLabel  14   axis, series (-1), value index (-1), label text: a sink
//                      may replace the text (element 3) to relabel the tick
//   MouseDown     19   button, shift, x, y
//   MouseMove     20   shift, x, y
//   MouseUp       21   button, shift, x, y
//   Resize        23   -
//   Scroll        24   -
//   UndoZoom      26   -
//   Zoom          27   -
//   KeyDown      213   key code, shift
//   ColorLineBeginDrag 220  -  (the left button pressed on a colour line)
//   ColorLineDrag      221  -  (the line follows the pointer)
//   ColorLineEndDrag   222  -  (the button released)
//   CursorSnapChange   242   series, value index, shift, x value, y value, x, y
//                      (the cursor tool moved to another point of its series)
//   ClickPointer 248   series, value index, x, y  (a click on a point mark)
// Buttons: 0 left, 1 middle, 2 right; shift: bit 0 Shift, bit 1 Ctrl, bit 2 Alt.
// Pixel positions are relative to the chart's top-left corner.
//
// UI thread only.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Automation/DispatchObject.h"

namespace Platform::Chart {

using Automation::DispId;
using Automation::Variant;

using Color = std::uint32_t;  // 0xRRGGBB
inline constexpr Color kDefaultColor = 0xFFFFFFFFu;  // a point drawn in its series' colour

enum class SeriesKind : int { Line = 0, Bar = 1, Candle = 2, Points = 3, Area = 4 };
enum class AxisId : int { Left = 0, Top = 1, Right = 2, Bottom = 3 };

namespace Event {
inline constexpr DispId ClickSeries = 7;
inline constexpr DispId DblClick = 8;
inline constexpr DispId GetAxisLabel = 14;
inline constexpr DispId MouseDown = 19;
inline constexpr DispId MouseMove = 20;
inline constexpr DispId MouseUp = 21;
inline constexpr DispId Resize = 23;
inline constexpr DispId Scroll = 24;
inline constexpr DispId UndoZoom = 26;
inline constexpr DispId Zoom = 27;
inline constexpr DispId KeyDown = 213;
inline constexpr DispId ColorLineBeginDrag = 220;
inline constexpr DispId ColorLineDrag = 221;
inline constexpr DispId ColorLineEndDrag = 222;
inline constexpr DispId CursorSnapChange = 242;
inline constexpr DispId ClickPointer = 248;
}  // namespace Event

using EventSink = std::function<void(DispId event, std::vector<Variant>& args)>;

struct Point {
    Point() = default;
    Point(double x_, double y_, std::string label_ = {}, Color color_ = kDefaultColor)
        : x(x_), y(y_), open(y_), high(y_), low(y_), label(std::move(label_)), color(color_)
    {}
    static Point Candle(double x, double open, double high, double low, double close, std::string label = {})
    {
        Point p(x, close, std::move(label));
        p.open = open;
        p.high = high;
        p.low = low;
        return p;
    }

    double x = 0;
    double y = 0;  // the close of a candle
    double open = 0, high = 0, low = 0;  // candles only
    std::string label;
    Color color = kDefaultColor;
};

// Whether a point is drawn: all of its values are finite numbers. Others
// stay in their series (their index counts) but take no room on the axes.
inline bool Drawable(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.open) && std::isfinite(p.high) &&
        std::isfinite(p.low);
}

struct Rect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

class Chart;

class Marks : public Automation::DispatchObject {
public:
    enum Style : int { Value = 0, Label = 1 };
    explicit Marks(Chart* chart);
    bool Visible() const { return visible_; }
    Style GetStyle() const { return style_; }

private:
    friend class Chart;
    Chart* chart_;
    bool visible_ = false;
    Style style_ = Value;
};

class Series : public Automation::DispatchObject {
public:
    Series(Chart* chart, SeriesKind kind, Color color);

    SeriesKind Kind() const { return kind_; }
    const std::string& Title() const { return title_; }
    Color GetColor() const { return color_; }
    bool Active() const { return active_; }
    AxisId VerticalAxis() const { return vertical_; }
    AxisId HorizontalAxis() const { return horizontal_; }
    const std::vector<Point>& Points() const { return points_; }
    const Marks& GetMarks() const { return *marks_; }
    // The line's width in pixels (lines and areas); 1.5 unless set.
    double LineWidth() const { return lineWidth_; }
    // Whether the legend names it ("ShowInLegend"); true unless set.
    bool InLegend() const { return inLegend_; }

    int Add(Point p);
    void Clear();

private:
    friend class Chart;
    Point& At(const Variant& index);
    void Changed();

    Chart* chart_;
    SeriesKind kind_;
    std::string title_;
    Color color_;
    bool active_ = true;
    double lineWidth_ = 1.5;
    bool inLegend_ = true;
    AxisId vertical_ = AxisId::Left;
    AxisId horizontal_ = AxisId::Bottom;
    std::vector<Point> points_;
    std::shared_ptr<Marks> marks_;
};

class Axis : public Automation::DispatchObject {
public:
    Axis(Chart* chart, AxisId id);

    AxisId Id() const { return id_; }
    bool Horizontal() const { return id_ == AxisId::Top || id_ == AxisId::Bottom; }
    bool Visible() const { return visible_; }
    bool Automatic() const { return automatic_; }
    const std::string& Title() const { return title_; }
    bool Inverted() const { return inverted_; }
    bool DateTime() const { return dateTime_; }
    bool Grid() const { return grid_; }
    double Increment() const { return increment_; }
    void SetMinMax(double min, double max);

    // The range shown: the set one, or the data's when automatic.
    double Minimum() const;
    double Maximum() const;
    // Pixel of a value and value of a pixel, over the chart's plot area.
    double CalcPosValue(double value) const;
    double CalcPosPoint(double pixel) const;
    // The tick values inside the range.
    std::vector<double> Ticks() const;
    // The tick's text before the chart's GetAxisLabel event.
    std::string LabelText(double value) const;

private:
    friend class Chart;
    std::pair<double, double> Range() const;
    std::pair<double, double> ComputeRange() const;
    double Step() const;

    Chart* chart_;
    AxisId id_;
    bool visible_ = true;
    bool automatic_ = true;
    double min_ = 0, max_ = 0;
    std::string title_;
    bool inverted_ = false;
    bool dateTime_ = false;
    bool grid_ = true;
    double increment_ = 0;  // 0: chosen from the pixels available
    // The range of the data, worked out once per revision of the chart.
    mutable std::uint64_t rangeRevision_ = ~std::uint64_t{0};
    mutable std::pair<double, double> range_{0, 1};
};

class Legend : public Automation::DispatchObject {
public:
    enum Position : int { Right = 0, Bottom = 1 };
    explicit Legend(Chart* chart);
    bool Visible() const { return visible_; }
    Position GetPosition() const { return position_; }

private:
    friend class Chart;
    Chart* chart_;
    bool visible_ = true;
    Position position_ = Right;
};

// A line across the plot at a value of an axis (a horizontal line for a
// vertical axis); the trader drags it with the left button.
class ColorLine : public Automation::DispatchObject {
public:
    ColorLine(Chart* chart, AxisId axis, double value);
    AxisId GetAxis() const { return axis_; }
    double Value() const { return value_; }
    Color GetColor() const { return color_; }
    bool Active() const { return active_; }
    bool AllowDrag() const { return allowDrag_; }

private:
    friend class Chart;
    Chart* chart_;
    AxisId axis_;
    double value_;
    Color color_ = 0xD9534F;
    bool active_ = true;
    bool allowDrag_ = true;
};

// A cross-hair that follows the pointer, snapped to the nearest point (along
// the horizontal axis) of its series.
class CursorTool : public Automation::DispatchObject {
public:
    explicit CursorTool(Chart* chart);
    bool Active() const { return active_; }
    int SeriesIndex() const { return series_; }
    // The point it sits on; -1 while on none.
    int ValueIndex() const { return index_; }

private:
    friend class Chart;
    Chart* chart_;
    bool active_ = false;
    int series_ = 0;
    int index_ = -1;
};

class Chart : public Automation::DispatchObject {
public:
    Chart();
    ~Chart() override;
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    // Model access for the drawing and the tests.
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& Header() const { return header_; }
    const std::vector<std::shared_ptr<Series>>& AllSeries() const { return series_; }
    Axis& GetAxis(AxisId id) { return *axes_[static_cast<std::size_t>(id)]; }
    const Axis& GetAxis(AxisId id) const { return *axes_[static_cast<std::size_t>(id)]; }
    const Legend& GetLegend() const { return *legend_; }
    const std::vector<std::shared_ptr<ColorLine>>& ColorLines() const { return colorLines_; }
    std::shared_ptr<ColorLine> AddColorLine(AxisId axis, double value);
    const CursorTool& Cursor() const { return *cursor_; }
    CursorTool& Cursor() { return *cursor_; }
    // Whether an axis is drawn: left and bottom always, top and right when a
    // series uses them (and the axis is visible).
    bool AxisShown(AxisId id) const;
    Rect PlotArea() const;
    Rect LegendArea() const;
    // The series the legend names, in their order.
    std::vector<std::size_t> LegendSeries() const;
    bool Zoomed() const { return zoomed_; }
    // Counts every change; the display redraws when it moves.
    std::uint64_t Revision() const { return revision_; }
    void Touch()
    {
        ++revision_;
        if (onChanged_)
            onChanged_();
    }
    // Called after every change (the host schedules a redraw); empty: none.
    void SetChangedCallback(std::function<void()> callback) { onChanged_ = std::move(callback); }

    std::shared_ptr<Series> AddSeries(SeriesKind kind);
    void RemoveSeries(std::size_t index);
    void RemoveAllSeries();
    void SetHeader(std::string header);

    // Events: sinks are called in the order they were advised.
    int Advise(EventSink sink);
    void Unadvise(int cookie);
    void Raise(DispId event, std::vector<Variant>& args);

    // Input from the display.
    void MouseDown(int button, int shift, int x, int y);
    void MouseMove(int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);
    void DoubleClick(int x, int y);
    void KeyDown(int key, int shift);
    void Resize(int width, int height);
    // Moves the visible range by whole pixels (a drag with the right button).
    void Scroll(int dx, int dy);
    // Zooms into the rectangle of pixels; UndoZoom returns to the ranges
    // before the first zoom.
    void ZoomRect(int left, int top, int right, int bottom);
    void UndoZoom();

    // The series and point under a pixel (the topmost series first).
    struct Hit {
        int series = -1;
        int index = -1;
    };
    std::optional<Hit> HitTest(int x, int y) const;
    // The tick text after the GetAxisLabel event.
    std::string AxisLabel(AxisId axis, double value);

private:
    std::shared_ptr<Series> SeriesAt(const Variant& index) const;
    void SaveRanges();
    // The active colour line within reach of the pointer; -1 when none.
    int ColorLineAt(int x, int y) const;
    void MoveCursor(int shift, int x, int y);

    int width_ = 800, height_ = 450;
    std::string header_;
    std::vector<std::shared_ptr<Series>> series_;
    std::array<std::shared_ptr<Axis>, 4> axes_;
    std::shared_ptr<Legend> legend_;
    bool zoomEnabled_ = true;
    bool zoomed_ = false;
    struct SavedRange {
        bool automatic;
        double min, max;
    };
    std::array<SavedRange, 4> beforeZoom_{};
    std::optional<std::pair<int, int>> dragFrom_;
    std::vector<std::shared_ptr<ColorLine>> colorLines_;
    std::shared_ptr<CursorTool> cursor_;
    int draggedLine_ = -1;
    std::map<int, EventSink> sinks_;
    int nextCookie_ = 1;
    std::uint64_t revision_ = 0;
    std::function<void()> onChanged_;
};

// Colour as "#rrggbb".
std::string ColorText(Color c);

}  // namespace Platform::Chart
