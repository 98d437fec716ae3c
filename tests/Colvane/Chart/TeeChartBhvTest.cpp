#include "Colvane/Chart/TeeChartBhv.h"

#include <gtest/gtest.h>

#include "Colvane/Script/QVDispatch.h"
#include "Platform/Automation/Dispatch.h"
#include "Platform/Chart/Chart.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/UiLoop.h"

namespace {

namespace Html = Platform::Html;
using Platform::Automation::Variant;

constexpr const char* kForm = R"(<html><body>
<div id="chart" behavior="TeeChartBhv" width="400" height="300"></div>
<div id="bare" behavior="TeeChartBhv"></div>
<script>
var log = [];
var c = document.getElementById("chart");
c.handleClickSeries = function(s, i, b, sh, x, y) { log.push("click " + [s, i, b, sh, x, y].join(",")); };
c.handleDblClick = function() { log.push("dbl " + arguments.length); };
c.handleGetAxisLabel = function(axis, text) {
  log.push("label " + axis + " " + text);
  if (axis == 0) return "L" + text;
  if (axis == 1) return 5;
  if (axis == 2) return "";
};
c.handleMouseDown = function(b, sh, x, y) { log.push("down " + [b, sh, x, y].join(",")); };
c.handleMouseMove = function(sh, x, y) { log.push("move " + [sh, x, y].join(",")); };
c.handleMouseUp = function(b, sh, x, y) { log.push("up " + [b, sh, x, y].join(",")); };
c.handleResize = function() { log.push("resize"); };
c.handleScroll = function() { log.push("scroll"); };
c.handleUndoZoom = function() { log.push("undozoom"); };
c.handleZoom = function() { log.push("zoom"); };
c.colorLineToolBeginDragLine = function() { log.push("begin"); };
c.colorLineToolDragLine = function() { log.push("drag"); };
c.colorLineToolEndDragLine = function() { log.push("end"); };
c.handleCursorToolSnapChange = function(a, b, c2, d, e, f, g) { log.push("snap " + [a, b, c2, d, e, f, g].join(",")); };
c.handleSeriesClickPointer = function(s, i, x, y) { log.push("pointer " + [s, i, x, y].join(",")); };
function takeLog() { var l = log; log = []; return l.join("|"); }
function build() {
  var chart = c.GetTeeChart();
  var again = c.GetTeeChart();
  var s = chart.GetProperty("Series", chart.InvokeMethod("AddSeries", 0));
  for (var i = 0; i < 1000; ++i) s.InvokeMethod("AddXY", i, Math.sin(i / 50) * 100);
  return again.GetProperty("SeriesCount");
}
</script></body></html>)";

struct ChartBhvTest : ::testing::Test {
    Platform::Ui::UiLoop loop;
    Html::Engine engine{loop};
    std::unique_ptr<Html::View> view;
    std::shared_ptr<Visual::TeeChartBhv> bhv;

    ChartBhvTest()
    {
        Script::QVDispatch::DefineClass(engine.GetMachine());
        Visual::RegisterChartBehavior(engine.Behaviors());
        view = std::make_unique<Html::View>(engine);
        EXPECT_TRUE(view->LoadHtml(kForm));
        bhv = Behaviour("#chart");
    }
    ~ChartBhvTest() override
    {
        bhv.reset();
        view.reset();
    }
    std::shared_ptr<Visual::TeeChartBhv> Behaviour(const char* selector)
    {
        for (auto& h : view->Root().Select(selector).Handlers())
            if (auto b = std::dynamic_pointer_cast<Visual::TeeChartBhv>(h))
                return b;
        return nullptr;
    }
    std::string Log() { return view->CallFunction("takeLog", {}).value_or(Html::Value()).AsString(); }
    void Raise(int event, std::vector<Variant> args) { bhv->GetChart()->Raise(event, args); }
};

TEST_F(ChartBhvTest, ChartEventsCallTheElementsScriptFunctions)
{
    ASSERT_TRUE(bhv);
    EXPECT_EQ(bhv->GetChart()->Width(), 400);
    EXPECT_EQ(bhv->GetChart()->Height(), 300);
    Log();
    struct Case {
        int event;
        std::vector<Variant> args;
        const char* log;
    };
    const Case cases[] = {
        {7, {Variant(0), Variant(12), Variant(0), Variant(2), Variant(150), Variant(80)}, "click 0,12,0,2,150,80"},
        {8, {}, "dbl 0"},
        {19, {Variant(2), Variant(1), Variant(3), Variant(4)}, "down 2,1,3,4"},
        {20, {Variant(0), Variant(5), Variant(6)}, "move 0,5,6"},
        {21, {Variant(0), Variant(0), Variant(7), Variant(8)}, "up 0,0,7,8"},
        {23, {}, "resize"},
        {24, {}, "scroll"},
        {26, {}, "undozoom"},
        {27, {}, "zoom"},
        {220, {}, "begin"},
        {221, {}, "drag"},
        {222, {}, "end"},
        {242,
         {Variant(1), Variant(2), Variant(3), Variant(1.5), Variant(-2.25), Variant(6), Variant(7)},
         "snap 1,2,3,1.5,-2.25,6,7"},
        {248, {Variant(1), Variant(9), Variant(10), Variant(11)}, "pointer 1,9,10,11"},
        {213, {Variant(13), Variant(0)}, ""},
        {99, {Variant(1)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        Raise(c.event, c.args);
        EXPECT_EQ(Log(), c.log);
    }
}

TEST_F(ChartBhvTest, TheAxisLabelFunctionReplacesTheTextOnlyWithAString)
{
    Log();
    struct Case {
        int axis;
        const char* label;
        const char* log;
    };
    const Case cases[] = {
        {0, "L10", "label 0 10"},  // a string replaces the text
        {1, "10", "label 1 10"},  // a number leaves it
        {2, "", "label 2 10"},  // an empty string empties it
        {3, "10", "label 3 10"},  // no result leaves it
    };
    for (const Case& c : cases) {
        std::vector<Variant> args = {Variant(c.axis), Variant(-1), Variant(-1), Variant("10")};
        bhv->GetChart()->Raise(14, args);
        EXPECT_EQ(args[3].ToString(), c.label);
        EXPECT_EQ(Log(), c.log);
    }
    // The drawing asks for every tick's label.
    bhv->Redraw();
    const std::string svg = view->Root().Select("#chart").InnerHtml();
    EXPECT_NE(svg.find(">L"), std::string::npos);
    EXPECT_NE(Log().find("label 0 "), std::string::npos);
}

TEST_F(ChartBhvTest, TheScriptDrivesTheChartAndClicksReachIt)
{
    EXPECT_EQ(view->CallFunction("build", {}).value_or(Html::Value()).AsInt(), 1);
    ASSERT_EQ(bhv->GetChart()->AllSeries().size(), 1u);
    EXPECT_EQ(bhv->GetChart()->AllSeries()[0]->Points().size(), 1000u);
    loop.RunPending();  // the redraw posted by the changes
    Html::Element el = view->Root().Select("#chart");
    EXPECT_TRUE(el.Select("svg"));
    EXPECT_TRUE(el.Select("g.series-0"));
    Log();

    // A click at a point of the line, as the display reports it.
    const auto& chart = *bhv->GetChart();
    const double x = chart.GetAxis(Platform::Chart::AxisId::Bottom).CalcPosValue(500);
    const double y = chart.GetAxis(Platform::Chart::AxisId::Left).CalcPosValue(chart.AllSeries()[0]->Points()[500].y);
    Html::Value::Map at = {{"x", Html::Value(static_cast<int>(x))}, {"y", Html::Value(static_cast<int>(y))}};
    view->GetDocument().Click(el.Select("svg"), Html::Key::Shift, Html::Value(at));
    const std::string log = Log();
    EXPECT_EQ(log.rfind("down 0,1,", 0), 0u) << log;
    EXPECT_NE(log.find("click 0,"), std::string::npos) << log;

    // F4 (and only F4) restores the ranges.
    bhv->GetChart()->ZoomRect(100, 50, 300, 200);
    ASSERT_TRUE(bhv->GetChart()->Zoomed());
    bhv->GetChart()->KeyDown(114, 0);
    EXPECT_TRUE(bhv->GetChart()->Zoomed());
    bhv->GetChart()->KeyDown(115, 0);
    EXPECT_FALSE(bhv->GetChart()->Zoomed());

    // The commander is bound to the same chart.
    EXPECT_EQ(bhv->GetCommander()->GetChart().get(), bhv->GetChart().get());
}

TEST_F(ChartBhvTest, PressMoveAndReleaseDragTheColourLineAndMoveTheCursor)
{
    view->CallFunction("build", {});
    loop.RunPending();
    auto& chart = *bhv->GetChart();
    auto line = chart.AddColorLine(Platform::Chart::AxisId::Left, 0);
    loop.RunPending();
    Html::Element el = view->Root().Select("#chart");
    Html::Element svg = el.Select("svg");
    ASSERT_TRUE(svg);
    EXPECT_TRUE(el.Select("line.color-line"));
    Log();
    const auto& left = chart.GetAxis(Platform::Chart::AxisId::Left);
    const int x = static_cast<int>(chart.PlotArea().left + 30);
    const int y = static_cast<int>(left.CalcPosValue(0));
    const int to = static_cast<int>(left.CalcPosValue(50));
    auto pointer = [&](std::uint32_t cmd, int px, int py) {
        Html::Value::Map at = {{"x", Html::Value(px)}, {"y", Html::Value(py)}, {"button", Html::Value(0)}};
        view->GetDocument().Pointer(el.Select("svg"), cmd, 0, Html::Value(at));
    };
    pointer(Html::Mouse::Down, x, y);
    pointer(Html::Mouse::Move, x, to);
    pointer(Html::Mouse::Up, x, to);
    view->GetDocument().Click(el.Select("svg"), 0,
                              Html::Value(Html::Value::Map{{"x", Html::Value(x)}, {"y", Html::Value(to)}}));
    EXPECT_EQ(Log(),
              "down 0,0," + std::to_string(x) + "," + std::to_string(y) + "|begin|move 0," + std::to_string(x) + "," +
                  std::to_string(to) + "|drag|up 0,0," + std::to_string(x) + "," + std::to_string(to) + "|end");
    EXPECT_NEAR(line->Value(), 50, 2);

    // The cursor tool follows the pointer over the line's points.
    Platform::Automation::PutProperty(chart.Cursor(), "Active", Variant(true));
    const int at500 = static_cast<int>(chart.GetAxis(Platform::Chart::AxisId::Bottom).CalcPosValue(500));
    pointer(Html::Mouse::Move, at500, to);
    // On the point nearest the pointer's pixel: a pixel holds about three.
    const std::string log = Log();
    const std::size_t snap = log.find("|snap 0,");
    ASSERT_NE(snap, std::string::npos) << log;
    const int index = std::stoi(log.substr(snap + 8));
    EXPECT_NEAR(index, 500, 2) << log;
    loop.RunPending();
    EXPECT_TRUE(el.Select("g.cursor"));
}

TEST_F(ChartBhvTest, APressReleasedWithoutAClickDoesNotSwallowTheNextClick)
{
    view->CallFunction("build", {});
    loop.RunPending();
    Html::Element el = view->Root().Select("#chart");
    const int x = static_cast<int>(bhv->GetChart()->PlotArea().left + 30);
    const int y = static_cast<int>(bhv->GetChart()->PlotArea().top + 30);
    auto at = [](int px, int py) {
        return Html::Value(
            Html::Value::Map{{"x", Html::Value(px)}, {"y", Html::Value(py)}, {"button", Html::Value(0)}});
    };
    // Let go over another element: the page sends the release, no click.
    view->GetDocument().Pointer(el.Select("svg"), Html::Mouse::Down, 0, at(x, y));
    view->GetDocument().Pointer(el.Select("svg"), Html::Mouse::Up, 0, at(x, y));
    Log();
    struct Case {
        const char* what;
        int px, py;
    };
    for (const Case& c : {Case{"a click elsewhere", x + 20, y + 10}, Case{"a click at the same point later", x, y}}) {
        if (c.px == x)
            view->GetDocument().Pointer(el.Select("svg"), Html::Mouse::Move, 0, at(x, y));
        Log();
        view->GetDocument().Click(el.Select("svg"), 0, at(c.px, c.py));
        EXPECT_NE(Log().find("down 0,0," + std::to_string(c.px) + "," + std::to_string(c.py)), std::string::npos)
            << c.what;
    }
}

TEST_F(ChartBhvTest, AfterDetachNoEventReachesTheScript)
{
    auto chart = bhv->GetChart();
    Html::Element el = view->Root().Select("#chart");
    Log();
    el.Detach();
    std::vector<Variant> none;
    chart->Raise(8, none);
    EXPECT_EQ(Log(), "");
}

}  // namespace
