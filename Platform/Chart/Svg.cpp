#include "Platform/Chart/Svg.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "Platform/Chart/Chart.h"

namespace Platform::Chart {

namespace {

constexpr Color kUp = 0x2E9E4F;
constexpr Color kDown = 0xD0443E;

std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters are not allowed in XML text.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
                out += c;
        }
    }
    return out;
}

// A coordinate with one decimal, kept within a sane range.
std::string N(double v)
{
    if (!std::isfinite(v))
        v = 0;
    v = std::clamp(v, -1e6, 1e6);
    std::string s = fmt::format("{:.1f}", v);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
        s.resize(s.size() - 2);
    if (s == "-0")
        s = "0";
    return s;
}

struct Pixel {
    double x, y;
};

// The pixels of a line's points, thinned to four per pixel column when the
// points are many and ordered by x.
std::vector<Pixel> LinePixels(const Series& s, const Axis& h, const Axis& v, double plotWidth)
{
    const auto& pts = s.Points();
    std::vector<Pixel> out;
    const bool ordered =
        std::is_sorted(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    if (!ordered || pts.size() <= 2 * static_cast<std::size_t>(std::max(1.0, plotWidth))) {
        out.reserve(pts.size());
        for (const Point& p : pts)
            if (Drawable(p))
                out.push_back({h.CalcPosValue(p.x), v.CalcPosValue(p.y)});
        return out;
    }
    std::size_t i = 0;
    while (i < pts.size()) {
        if (!Drawable(pts[i])) {
            ++i;
            continue;
        }
        const double column = std::floor(h.CalcPosValue(pts[i].x));
        std::size_t first = i, lo = i, hi = i, last = i;
        for (; i < pts.size() && std::floor(h.CalcPosValue(pts[i].x)) == column; ++i) {
            if (!Drawable(pts[i]))
                continue;
            if (pts[i].y < pts[lo].y)
                lo = i;
            if (pts[i].y > pts[hi].y)
                hi = i;
            last = i;
        }
        std::size_t picks[] = {first, std::min(lo, hi), std::max(lo, hi), last};
        std::size_t previous = pts.size();
        for (std::size_t k : picks) {
            if (k == previous)
                continue;
            out.push_back({h.CalcPosValue(pts[k].x), v.CalcPosValue(pts[k].y)});
            previous = k;
        }
    }
    return out;
}

void DrawAxis(std::string& out, Chart& chart, AxisId id, const Rect& plot)
{
    if (!chart.AxisShown(id))
        return;
    Axis& axis = chart.GetAxis(id);
    const bool horizontal = axis.Horizontal();
    const double base = id == AxisId::Left ? plot.left
        : id == AxisId::Right              ? plot.right
        : id == AxisId::Top                ? plot.top
                                           : plot.bottom;
    const char* names[] = {"left", "top", "right", "bottom"};
    out += fmt::format("<g class=\"axis axis-{}\" stroke=\"#8a939c\" fill=\"#39424a\">", names[static_cast<int>(id)]);
    out += horizontal
        ? fmt::format("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>", N(plot.left), N(base), N(plot.right), N(base))
        : fmt::format("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>", N(base), N(plot.top), N(base), N(plot.bottom));
    const double outward = id == AxisId::Left || id == AxisId::Top ? -1 : 1;
    for (double value : axis.Ticks()) {
        const double p = axis.CalcPosValue(value);
        const std::string label = chart.AxisLabel(id, value);
        if (horizontal) {
            out += fmt::format("<line x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>", N(p), N(base),
                               N(base + 4 * outward));
            out += fmt::format("<text x=\"{}\" y=\"{}\" stroke=\"none\" text-anchor=\"middle\">{}</text>", N(p),
                               N(base + (outward > 0 ? 16 : -7)), Escape(label));
        } else {
            out += fmt::format("<line x1=\"{0}\" y1=\"{1}\" x2=\"{2}\" y2=\"{1}\"/>", N(base), N(p),
                               N(base + 4 * outward));
            out += fmt::format("<text x=\"{}\" y=\"{}\" stroke=\"none\" text-anchor=\"{}\">{}</text>",
                               N(base + 7 * outward), N(p + 4), outward < 0 ? "end" : "start", Escape(label));
        }
    }
    if (!axis.Title().empty()) {
        if (horizontal) {
            out +=
                fmt::format("<text class=\"axis-title\" x=\"{}\" y=\"{}\" stroke=\"none\" "
                            "text-anchor=\"middle\">{}</text>",
                            N((plot.left + plot.right) / 2), N(base + (outward > 0 ? 32 : -22)), Escape(axis.Title()));
        } else {
            const double x = base + 62 * outward;
            const double y = (plot.top + plot.bottom) / 2;
            out += fmt::format("<text class=\"axis-title\" x=\"{0}\" y=\"{1}\" stroke=\"none\" text-anchor=\"middle\" "
                               "transform=\"rotate(-90 {0} {1})\">{2}</text>",
                               N(x), N(y), Escape(axis.Title()));
        }
    }
    out += "</g>";
}

void DrawGrid(std::string& out, const Chart& chart, const Rect& plot)
{
    out += "<g class=\"grid\" stroke=\"#e4e8ec\">";
    for (AxisId id : {AxisId::Left, AxisId::Bottom}) {
        const Axis& axis = chart.GetAxis(id);
        if (!axis.Grid() || !chart.AxisShown(id))
            continue;
        for (double value : axis.Ticks()) {
            const double p = axis.CalcPosValue(value);
            out += axis.Horizontal()
                ? fmt::format("<line x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>", N(p), N(plot.top), N(plot.bottom))
                : fmt::format("<line x1=\"{1}\" y1=\"{0}\" x2=\"{2}\" y2=\"{0}\"/>", N(p), N(plot.left), N(plot.right));
        }
    }
    out += "</g>";
}

double SlotWidth(const std::vector<Point>& pts, const Axis& h)
{
    if (pts.size() < 2)
        return 16;
    const double span = std::fabs(h.CalcPosValue(pts.back().x) - h.CalcPosValue(pts.front().x));
    return std::max(1.0, span / static_cast<double>(pts.size() - 1) * 0.6);
}

// The drawable points of bars or candles. Crowded more than two to a pixel
// column (and ordered by x), they are merged per column as the eye sees
// them, so that the drawing stays bounded by the chart's width: a candle of
// the column's first open, highest high, lowest low and last close; the
// tallest bar up and the deepest bar down.
std::vector<Point> PerColumn(const Series& s, const Axis& h, double plotWidth)
{
    const auto& pts = s.Points();
    std::vector<Point> out;
    const bool ordered =
        std::is_sorted(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    if (!ordered || pts.size() <= 2 * static_cast<std::size_t>(std::max(1.0, plotWidth))) {
        out.reserve(pts.size());
        std::copy_if(pts.begin(), pts.end(), std::back_inserter(out), [](const Point& p) { return Drawable(p); });
        return out;
    }
    const bool candles = s.Kind() == SeriesKind::Candle;
    std::size_t i = 0;
    while (i < pts.size()) {
        if (!Drawable(pts[i])) {
            ++i;
            continue;
        }
        const double column = std::floor(h.CalcPosValue(pts[i].x));
        const Point& first = pts[i];
        Point merged = Point::Candle(first.x, first.open, first.high, first.low, first.y);
        merged.color = first.color;
        double up = 0, down = 0;
        for (; i < pts.size() && std::floor(h.CalcPosValue(pts[i].x)) == column; ++i) {
            const Point& p = pts[i];
            if (!Drawable(p))
                continue;
            merged.high = std::max(merged.high, p.high);
            merged.low = std::min(merged.low, p.low);
            merged.y = p.y;
            up = std::max(up, p.y);
            down = std::min(down, p.y);
        }
        if (candles) {
            out.push_back(std::move(merged));
            continue;
        }
        if (up > 0 || down == 0)
            out.emplace_back(first.x, up, std::string(), first.color);
        if (down < 0)
            out.emplace_back(first.x, down, std::string(), first.color);
    }
    return out;
}

void DrawSeries(std::string& out, const Chart& chart, const Series& s, std::size_t index, const Rect& plot)
{
    const Axis& h = chart.GetAxis(s.HorizontalAxis());
    const Axis& v = chart.GetAxis(s.VerticalAxis());
    const std::string color = ColorText(s.GetColor());
    const auto& pts = s.Points();
    auto pointColor = [&](const Point& p) { return p.color == kDefaultColor ? color : ColorText(p.color); };
    out += fmt::format("<g class=\"series series-{}\" data-series=\"{}\">", index, index);
    switch (s.Kind()) {
    case SeriesKind::Line:
    case SeriesKind::Area: {
        const std::vector<Pixel> px = LinePixels(s, h, v, plot.Width());
        if (px.empty())
            break;
        std::string points;
        points.reserve(px.size() * 12);
        for (const Pixel& p : px) {
            points += N(p.x);
            points += ',';
            points += N(p.y);
            points += ' ';
        }
        points.pop_back();
        if (s.Kind() == SeriesKind::Area) {
            const std::string baseY = N(plot.bottom);
            out += fmt::format("<polygon points=\"{},{} {} {},{}\" fill=\"{}\" fill-opacity=\"0.35\" stroke=\"none\"/>",
                               N(px.front().x), baseY, points, N(px.back().x), baseY, color);
        }
        out += fmt::format("<polyline points=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"{}\"/>", points, color,
                           N(s.LineWidth()));
        break;
    }
    case SeriesKind::Points:
        for (const Point& p : pts)
            if (Drawable(p))
                out += fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"3\" fill=\"{}\"/>", N(h.CalcPosValue(p.x)),
                                   N(v.CalcPosValue(p.y)), pointColor(p));
        break;
    case SeriesKind::Bar: {
        const std::vector<Point> bars = PerColumn(s, h, plot.Width());
        const double w = SlotWidth(bars, h);
        const double zero = v.CalcPosValue(0);
        for (const Point& p : bars) {
            const double x = h.CalcPosValue(p.x), y = v.CalcPosValue(p.y);
            out += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>", N(x - w / 2),
                               N(std::min(y, zero)), N(w), N(std::fabs(zero - y)), pointColor(p));
        }
        break;
    }
    case SeriesKind::Candle: {
        const std::vector<Point> candles = PerColumn(s, h, plot.Width());
        const double w = SlotWidth(candles, h);
        for (const Point& p : candles) {
            const double x = h.CalcPosValue(p.x);
            const std::string c = ColorText(p.y >= p.open ? kUp : kDown);
            const double top = v.CalcPosValue(std::max(p.open, p.y)), bottom = v.CalcPosValue(std::min(p.open, p.y));
            out += fmt::format("<line x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\" stroke=\"{3}\"/>", N(x),
                               N(v.CalcPosValue(p.high)), N(v.CalcPosValue(p.low)), c);
            out += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>", N(x - w / 2), N(top),
                               N(w), N(std::max(1.0, bottom - top)), c);
        }
        break;
    }
    }
    out += "</g>";
}

void DrawMarks(std::string& out, const Chart& chart, const Series& s)
{
    if (!s.GetMarks().Visible())
        return;
    const Axis& h = chart.GetAxis(s.HorizontalAxis());
    const Axis& v = chart.GetAxis(s.VerticalAxis());
    out += "<g class=\"marks\" fill=\"#39424a\" text-anchor=\"middle\">";
    for (const Point& p : s.Points()) {
        if (!Drawable(p))
            continue;
        const std::string text = s.GetMarks().GetStyle() == Marks::Label ? p.label : fmt::format("{}", p.y);
        if (text.empty())
            continue;
        out += fmt::format("<text x=\"{}\" y=\"{}\">{}</text>", N(h.CalcPosValue(p.x)), N(v.CalcPosValue(p.y) - 7),
                           Escape(text));
    }
    out += "</g>";
}

void DrawLegend(std::string& out, const Chart& chart)
{
    const Rect r = chart.LegendArea();
    if (r.Width() <= 0)
        return;
    out += fmt::format("<g class=\"legend\"><rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"#ffffff\" "
                       "stroke=\"#c5ccd3\"/>",
                       N(r.left), N(r.top), N(r.Width()), N(r.Height()));
    const bool right = chart.GetLegend().GetPosition() == Legend::Right;
    const auto& all = chart.AllSeries();
    const std::vector<std::size_t> named = chart.LegendSeries();
    const double column = right ? 0 : r.Width() / static_cast<double>(named.size());
    for (std::size_t k = 0; k < named.size(); ++k) {
        const std::size_t i = named[k];
        const Series& s = *all[i];
        const double x = r.left + 6 + column * static_cast<double>(k);
        const double y = right ? r.top + 4 + 18 * static_cast<double>(k) : r.top + 3;
        const std::string title = s.Title().empty() ? fmt::format("Series {}", i + 1) : s.Title();
        out += fmt::format("<g class=\"legend-item\" data-series=\"{}\"{}><rect x=\"{}\" y=\"{}\" width=\"12\" "
                           "height=\"12\" fill=\"{}\"/><text x=\"{}\" y=\"{}\" fill=\"#39424a\">{}</text></g>",
                           i, s.Active() ? "" : " opacity=\"0.4\"", N(x), N(y + 2), ColorText(s.GetColor()), N(x + 18),
                           N(y + 12), Escape(title));
    }
    out += "</g>";
}

// The colour lines across the plot and the cursor's cross-hair on its point.
void DrawTools(std::string& out, const Chart& chart, const Rect& plot)
{
    for (const auto& line : chart.ColorLines()) {
        if (!line->Active())
            continue;
        const Axis& axis = chart.GetAxis(line->GetAxis());
        const double at = axis.CalcPosValue(line->Value());
        if (!std::isfinite(at))
            continue;
        out += axis.Horizontal()
            ? fmt::format("<line class=\"color-line\" x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\" stroke=\"{3}\" "
                          "stroke-width=\"2\"/>",
                          N(at), N(plot.top), N(plot.bottom), ColorText(line->GetColor()))
            : fmt::format("<line class=\"color-line\" x1=\"{1}\" y1=\"{0}\" x2=\"{2}\" y2=\"{0}\" stroke=\"{3}\" "
                          "stroke-width=\"2\"/>",
                          N(at), N(plot.left), N(plot.right), ColorText(line->GetColor()));
    }
    const CursorTool& cursor = chart.Cursor();
    const auto& all = chart.AllSeries();
    if (!cursor.Active() || cursor.ValueIndex() < 0 || cursor.SeriesIndex() < 0 ||
        static_cast<std::size_t>(cursor.SeriesIndex()) >= all.size())
        return;
    const Series& s = *all[static_cast<std::size_t>(cursor.SeriesIndex())];
    if (static_cast<std::size_t>(cursor.ValueIndex()) >= s.Points().size())
        return;
    const Point& p = s.Points()[static_cast<std::size_t>(cursor.ValueIndex())];
    const double x = chart.GetAxis(s.HorizontalAxis()).CalcPosValue(p.x);
    const double y = chart.GetAxis(s.VerticalAxis()).CalcPosValue(p.y);
    out += fmt::format("<g class=\"cursor\" stroke=\"#1f262c\" stroke-dasharray=\"3 3\">"
                       "<line x1=\"{0}\" y1=\"{2}\" x2=\"{0}\" y2=\"{3}\"/><line x1=\"{4}\" y1=\"{1}\" x2=\"{5}\" "
                       "y2=\"{1}\"/></g>",
                       N(x), N(y), N(plot.top), N(plot.bottom), N(plot.left), N(plot.right));
}

}  // namespace

std::string RenderSvg(Chart& chart, std::string_view id)
{
    const Rect plot = chart.PlotArea();
    const std::string clip = fmt::format("{}-plot", Escape(id));
    std::string out;
    out.reserve(4096);
    out += fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"{0}\" height=\"{1}\" "
                       "viewBox=\"0 0 {0} {1}\" font-family=\"sans-serif\" font-size=\"11\">",
                       chart.Width(), chart.Height());
    out +=
        fmt::format("<defs><clipPath id=\"{}\"><rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/></clipPath></defs>",
                    clip, N(plot.left), N(plot.top), N(plot.Width()), N(plot.Height()));
    out += fmt::format("<rect class=\"chart-back\" width=\"{}\" height=\"{}\" fill=\"#ffffff\"/>", chart.Width(),
                       chart.Height());
    if (!chart.Header().empty())
        out += fmt::format("<text class=\"chart-header\" x=\"{}\" y=\"18\" text-anchor=\"middle\" font-size=\"13\" "
                           "fill=\"#1f262c\">{}</text>",
                           chart.Width() / 2, Escape(chart.Header()));
    DrawGrid(out, chart, plot);
    out += fmt::format("<g class=\"plot\" clip-path=\"url(#{})\">", clip);
    const auto& all = chart.AllSeries();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]->Active())
            DrawSeries(out, chart, *all[i], i, plot);
    for (const auto& s : all)
        if (s->Active())
            DrawMarks(out, chart, *s);
    DrawTools(out, chart, plot);
    out += "</g>";
    out += fmt::format("<rect class=\"plot-frame\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" "
                       "stroke=\"#8a939c\"/>",
                       N(plot.left), N(plot.top), N(plot.Width()), N(plot.Height()));
    for (AxisId axis : {AxisId::Left, AxisId::Top, AxisId::Right, AxisId::Bottom})
        DrawAxis(out, chart, axis, plot);
    DrawLegend(out, chart);
    out += "</svg>";
    return out;
}

}  // namespace Platform::Chart
