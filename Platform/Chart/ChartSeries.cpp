// What the chart draws: its series and their marks, the legend, the colour
// lines and the cursor tool.
#include "Platform/Chart/Chart.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Platform/Chart/ChartArgs.h"

namespace Platform::Chart {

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
    AddProperty(
        "ShowInLegend", [this](Args) { return Variant(inLegend_); },
        [this](Args, const Variant& v) {
            inLegend_ = v.ToBool();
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

}  // namespace Platform::Chart
