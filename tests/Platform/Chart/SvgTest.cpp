#include "Platform/Chart/Svg.h"

#include <cmath>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Platform/Automation/ComError.h"
#include "Platform/Chart/Chart.h"

using namespace Platform::Chart;
namespace pt = boost::property_tree;

namespace {

pt::ptree Parse(const std::string& svg)
{
    std::istringstream in(svg);
    pt::ptree tree;
    pt::read_xml(in, tree);  // throws on text that is not well-formed
    return tree;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

}  // namespace

TEST(Svg, ThousandPointLineIsWellFormedAndBounded)
{
    Chart chart;
    chart.SetHeader("RTS <Dec> & Mar");
    auto s = chart.AddSeries(SeriesKind::Line);
    for (int i = 0; i < 1000; ++i)
        s->Add(Point(i, 100 + 10 * std::sin(i / 50.0)));
    std::vector<double> labelled;
    chart.Advise([&](DispId id, std::vector<Variant>& args) {
        if (id == Event::GetAxisLabel && args[0].ToInt32() == static_cast<int>(AxisId::Left))
            args[3] = Variant(args[3].ToString() + " pt");
    });
    const std::string svg = RenderSvg(chart);
    pt::ptree tree;
    ASSERT_NO_THROW(tree = Parse(svg));
    EXPECT_EQ(tree.get<std::string>("svg.<xmlattr>.width"), "800");
    EXPECT_EQ(Count(svg, "<polyline"), 1u);
    EXPECT_LT(svg.size(), 24'000u);
    EXPECT_NE(svg.find("RTS &lt;Dec&gt; &amp; Mar"), std::string::npos);
    EXPECT_NE(svg.find("100 pt</text>"), std::string::npos);

    // A hundred thousand points draw in about the same room.
    s->Clear();
    for (int i = 0; i < 100'000; ++i)
        s->Add(Point(i, 100 + 10 * std::sin(i / 500.0) + (i % 7)));
    const std::string big = RenderSvg(chart);
    ASSERT_NO_THROW(Parse(big));
    EXPECT_LT(big.size(), 60'000u);
}

TEST(Svg, EveryKindOfSeriesDraws)
{
    Chart chart;
    const SeriesKind kinds[] = {SeriesKind::Line, SeriesKind::Bar, SeriesKind::Candle, SeriesKind::Points,
                                SeriesKind::Area};
    for (SeriesKind k : kinds) {
        auto s = chart.AddSeries(k);
        for (int i = 0; i < 5; ++i)
            s->Add(Point::Candle(i, i, i + 2, i - 1, i + 1, "a<b"));
    }
    namespace Auto = Platform::Automation;
    Auto::DispatchPtr marks = Auto::GetProperty(*chart.AllSeries()[3], "Marks").ToDispatch();
    Auto::PutProperty(*marks, "Style", Variant(static_cast<std::int32_t>(Marks::Label)));
    Auto::PutProperty(*marks, "Visible", Variant(true));
    Platform::Automation::PutProperty(chart.GetAxis(AxisId::Left), "Title", Variant("Price"));
    const std::string svg = RenderSvg(chart, "c1");
    ASSERT_NO_THROW(Parse(svg));
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(svg.find("data-series=\"" + std::to_string(i) + "\""), std::string::npos) << i;
    EXPECT_EQ(Count(svg, "<polyline"), 2u);  // the line and the area's edge
    EXPECT_EQ(Count(svg, "<polygon"), 1u);
    EXPECT_EQ(Count(svg, "<circle"), 5u);
    EXPECT_EQ(Count(svg, ">a&lt;b</text>"), 5u);  // the marks
    EXPECT_NE(svg.find("clip-path=\"url(#c1-plot)\""), std::string::npos);
    EXPECT_NE(svg.find(">Price</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Series 5</text>"), std::string::npos);  // untitled in the legend
}

// A series kept out of the legend is drawn but not named: the legend is as
// tall as the series it names, and without any it takes no room.
TEST(Svg, TheLegendNamesOnlyTheSeriesShownInIt)
{
    Chart chart;
    for (const char* title : {"last", "ask", "bid"}) {
        auto s = chart.AddSeries(SeriesKind::Line);
        Platform::Automation::PutProperty(*s, "Title", Variant(title));
        s->Add(Point(1, 1));
        s->Add(Point(2, 2));
    }
    const Rect all = chart.LegendArea();
    for (std::size_t i : {1u, 2u})
        Platform::Automation::PutProperty(*chart.AllSeries()[i], "ShowInLegend", Variant(false));
    EXPECT_EQ(chart.LegendSeries(), std::vector<std::size_t>{0});
    EXPECT_NEAR(all.Height() - chart.LegendArea().Height(), 2 * 18, 1e-9);
    const std::string svg = RenderSvg(chart, "c1");
    EXPECT_EQ(Count(svg, "<polyline"), 3u);
    EXPECT_EQ(Count(svg, "class=\"legend-item\""), 1u);
    EXPECT_NE(svg.find(">last</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">ask</text>"), std::string::npos);
    Platform::Automation::PutProperty(*chart.AllSeries()[0], "ShowInLegend", Variant(false));
    EXPECT_EQ(chart.LegendArea().Width(), 0);
    EXPECT_EQ(RenderSvg(chart, "c1").find("class=\"legend\""), std::string::npos);
}

TEST(Svg, PointsThatAreNotFiniteAreLeftOut)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    Chart chart;
    auto line = chart.AddSeries(SeriesKind::Line);
    for (double y : {1.0, nan, inf, -inf, 3.0})
        line->Add(Point(static_cast<double>(line->Points().size()), y));
    auto dots = chart.AddSeries(SeriesKind::Points);
    dots->Add(Point(1, nan));
    dots->Add(Point(inf, 2));
    dots->Add(Point(2, 2));
    const std::string svg = RenderSvg(chart);
    ASSERT_NO_THROW(Parse(svg));
    // The line joins its two drawable points; a circle for the one dot.
    const auto from = svg.find("<polyline points=\"") + 18;
    const std::string points = svg.substr(from, svg.find('"', from) - from);
    EXPECT_EQ(Count(points, ","), 2u) << points;
    EXPECT_EQ(Count(svg, "<circle"), 1u);
    // Nothing is drawn at the corner a value that is not finite used to land on.
    const Rect plot = chart.PlotArea();
    for (std::size_t at = 0, next; at < points.size(); at = next + 1) {
        next = points.find(' ', at);
        if (next == std::string::npos)
            next = points.size();
        const std::string pair = points.substr(at, next - at);
        const double x = std::stod(pair.substr(0, pair.find(','))), y = std::stod(pair.substr(pair.find(',') + 1));
        EXPECT_GE(x, plot.left - 1);
        EXPECT_LE(x, plot.right + 1);
        EXPECT_GE(y, plot.top - 1);
        EXPECT_LE(y, plot.bottom + 1);
    }
}

TEST(Svg, CrowdedBarsAndCandlesDrawOnePerPixelColumn)
{
    for (SeriesKind kind : {SeriesKind::Bar, SeriesKind::Candle}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Chart chart;
        auto s = chart.AddSeries(kind);
        // Two hundred thousand values; the first ones set the range, and two
        // inside it stand out from their neighbours.
        const bool candles = kind == SeriesKind::Candle;
        for (int i = 0; i < 200'000; ++i) {
            const double high = i == 0 ? 100 : i == 120'000 ? 47.3 : 3;
            const double low = i == 0 ? -80 : i == 80'000 ? -41.7 : 0;
            s->Add(candles ? Point::Candle(i, 1, high, low, 2) : Point(i, i == 80'000 ? low : high));
        }
        const std::string svg = RenderSvg(chart);
        ASSERT_NO_THROW(Parse(svg));
        EXPECT_LT(svg.size(), 150'000u);
        EXPECT_LT(Count(svg, "<rect"), 2 * static_cast<std::size_t>(chart.PlotArea().Width()));
        // The values that stand out still show: a wick or a bar reaches them.
        const Axis& left = chart.GetAxis(AxisId::Left);
        auto pixel = [](double v) {
            std::string text = fmt::format("{:.1f}", v);
            return text.ends_with(".0") ? text.substr(0, text.size() - 2) : text;
        };
        const double zero = left.CalcPosValue(0);
        EXPECT_NE(svg.find("y" + std::string(candles ? "1" : "") + "=\"" + pixel(left.CalcPosValue(47.3)) + "\""),
                  std::string::npos);
        EXPECT_NE(svg.find(candles ? "y2=\"" + pixel(left.CalcPosValue(-41.7)) + "\""
                                   : "height=\"" + pixel(left.CalcPosValue(-41.7) - zero) + "\""),
                  std::string::npos);
    }
}

TEST(Svg, EachLineIsDrawnWithItsOwnWidth)
{
    Chart chart;
    auto thin = chart.AddSeries(SeriesKind::Line);
    auto thick = chart.AddSeries(SeriesKind::Line);
    for (int i = 0; i < 10; ++i) {
        thin->Add(Point(i, i));
        thick->Add(Point(i, 10 - i));
    }
    namespace Auto = Platform::Automation;
    Auto::PutProperty(*thick, "LineWidth", Variant(3.5));
    EXPECT_THROW(Auto::PutProperty(*thin, "LineWidth", Variant(0.0)), Auto::ComError);
    EXPECT_THROW(Auto::PutProperty(*thin, "LineWidth", Variant(21.0)), Auto::ComError);
    EXPECT_DOUBLE_EQ(Auto::GetProperty(*thin, "LineWidth").ToDouble(), 1.5);
    const std::string svg = RenderSvg(chart);
    EXPECT_EQ(Count(svg, "stroke-width=\"1.5\"/>"), 1u);
    EXPECT_EQ(Count(svg, "stroke-width=\"3.5\"/>"), 1u);
}
