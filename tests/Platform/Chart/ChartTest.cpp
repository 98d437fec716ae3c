#include "Platform/Chart/Chart.h"

#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Platform/Automation/ComError.h"

using namespace Platform::Chart;
using Platform::Automation::ComError;
using Platform::Automation::DispatchPtr;
using Platform::Automation::IDispatch;
namespace Result = Platform::Automation::Result;

namespace {

// Calls with arguments in call order, as a form's script makes them.
Variant Call(IDispatch& d, const char* name, std::vector<Variant> args = {})
{
    return Platform::Automation::CallMethod(d, name, args);
}
Variant Get(IDispatch& d, const char* name, std::vector<Variant> index = {})
{
    return Platform::Automation::GetProperty(d, name, index);
}
void Put(IDispatch& d, const char* name, Variant v, std::vector<Variant> index = {})
{
    Platform::Automation::PutProperty(d, name, std::move(v), index);
}
IDispatch& Obj(const Variant& v)
{
    return *v.ToDispatch();
}

std::int32_t ResultOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ComError& e) {
        return e.Result();
    }
    return Result::Ok;
}

struct Recorded {
    DispId id;
    std::vector<Variant> args;
    bool operator==(const Recorded& o) const { return id == o.id && args == o.args; }
};

struct Recorder {
    std::vector<Recorded> events;
    int cookie;
    Chart& chart;
    explicit Recorder(Chart& c) : chart(c)
    {
        cookie = c.Advise([this](DispId id, std::vector<Variant>& args) {
            if (id != Event::GetAxisLabel)
                events.push_back({id, args});
        });
    }
    ~Recorder() { chart.Unadvise(cookie); }
};

Variant I(int v)
{
    return Variant(static_cast<std::int32_t>(v));
}

}  // namespace

TEST(Chart, SeriesAndAxesThroughAutomation)
{
    auto chart = std::make_shared<Chart>();
    EXPECT_EQ(Call(*chart, "AddSeries", {I(0)}), I(0));
    IDispatch& line = Obj(Get(*chart, "Series", {I(0)}));
    Put(line, "Title", Variant("Payoff"));
    EXPECT_EQ(Call(line, "AddXY", {Variant(90.0), Variant(-5.0)}), I(0));
    EXPECT_EQ(Call(line, "AddXY", {Variant(110.0), Variant(15.0), Variant("K")}), I(1));
    EXPECT_EQ(Call(line, "AddArray", {Variant::DoubleArray({120, 130}), Variant::DoubleArray({20, 25})}), I(2));
    EXPECT_EQ(Get(line, "Count"), I(4));
    EXPECT_EQ(Get(line, "Label", {I(1)}), Variant("K"));
    EXPECT_EQ(Get(line, "Title"), Variant("Payoff"));
    Put(line, "YValue", Variant(30.0), {I(3)});
    EXPECT_EQ(chart->AllSeries()[0]->Points()[3].y, 30.0);

    IDispatch& bottom = Obj(Get(*chart, "Axis", {I(static_cast<int>(AxisId::Bottom))}));
    IDispatch& left = Obj(Get(*chart, "Axis", {I(static_cast<int>(AxisId::Left))}));
    EXPECT_EQ(Get(bottom, "Automatic"), Variant(true));
    EXPECT_EQ(Get(bottom, "Minimum"), Variant(90.0));
    EXPECT_EQ(Get(bottom, "Maximum"), Variant(130.0));
    Call(left, "SetMinMax", {I(-10), I(40)});
    EXPECT_EQ(Get(left, "Automatic"), Variant(false));
    EXPECT_EQ(Get(left, "Maximum"), Variant(40.0));
    // Pixels and values map both ways.
    const Variant px = Call(left, "CalcPosValue", {Variant(15.0)});
    EXPECT_NEAR(Call(left, "CalcPosPoint", {px}).ToDouble(), 15.0, 0.2);
    Put(left, "Title", Variant("P&L"));
    Put(Obj(Get(*chart, "Legend")), "Visible", Variant(false));
    EXPECT_FALSE(chart->GetLegend().Visible());
    Put(Obj(Get(line, "Marks")), "Visible", Variant(true));
    EXPECT_TRUE(chart->AllSeries()[0]->GetMarks().Visible());

    EXPECT_EQ(ResultOf([&] { Get(*chart, "Series", {I(1)}); }), Result::BadIndex);
    EXPECT_EQ(ResultOf([&] { Call(*chart, "AddSeries", {I(9)}); }), Result::InvalidArg);
    EXPECT_EQ(ResultOf([&] { Call(left, "SetMinMax", {I(5), I(1)}); }), Result::InvalidArg);
    EXPECT_EQ(ResultOf([&] {
                  Call(line, "AddArray", {Variant::DoubleArray({1}), Variant::DoubleArray({})});
              }),
              Result::InvalidArg);

    // A series held by a script outlives its removal without reaching back.
    DispatchPtr held = Get(*chart, "Series", {I(0)}).ToDispatch();
    Call(*chart, "RemoveAllSeries");
    EXPECT_EQ(Get(*chart, "SeriesCount"), I(0));
    Call(*held, "Add", {Variant(1.0)});
    chart.reset();
    Call(*held, "Clear");
}

TEST(Chart, AutomaticRangesFollowTheKindOfSeries)
{
    struct Case {
        SeriesKind kind;
        double lo, hi;  // of the left axis
    } const cases[] = {
        {SeriesKind::Line, 5, 12},   {SeriesKind::Points, 5, 12},
        {SeriesKind::Area, 5, 12},   {SeriesKind::Bar, 0, 12},  // bars stand on zero
        {SeriesKind::Candle, 4, 13},  // lows and highs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Chart chart;
        auto s = chart.AddSeries(c.kind);
        IDispatch& d = *s;
        if (c.kind == SeriesKind::Candle) {
            Call(d, "AddOHLC", {I(1), I(6), I(13), I(4), I(12)});
            Call(d, "AddOHLC", {I(2), I(12), I(12), I(5), I(5)});
        } else {
            Call(d, "Add", {I(12)});
            Call(d, "Add", {I(5)});
        }
        EXPECT_EQ(chart.GetAxis(AxisId::Left).Minimum(), c.lo);
        EXPECT_EQ(chart.GetAxis(AxisId::Left).Maximum(), c.hi);
    }
    // One value or none still gives a range.
    Chart chart;
    EXPECT_LT(chart.GetAxis(AxisId::Left).Minimum(), chart.GetAxis(AxisId::Left).Maximum());
    chart.AddSeries(SeriesKind::Line)->Add(Point(3, 7));
    EXPECT_LT(chart.GetAxis(AxisId::Left).Minimum(), 7);
    EXPECT_GT(chart.GetAxis(AxisId::Left).Maximum(), 7);
}

TEST(Chart, InputRaisesEventsWithTheirArguments)
{
    Chart chart;
    chart.Resize(600, 300);
    auto s = chart.AddSeries(SeriesKind::Points);
    for (int i = 0; i <= 10; ++i)
        s->Add(Point(i, i * i));
    Recorder rec(chart);
    const int x = static_cast<int>(std::lround(chart.GetAxis(AxisId::Bottom).CalcPosValue(4)));
    const int y = static_cast<int>(std::lround(chart.GetAxis(AxisId::Left).CalcPosValue(16)));

    chart.MouseDown(0, 1, x, y);
    chart.MouseMove(1, x + 1, y + 1);
    chart.MouseUp(0, 1, x + 1, y + 1);  // too short to zoom
    chart.DoubleClick(x, y);
    chart.KeyDown(115, 0);
    chart.Resize(640, 320);
    const std::vector<Recorded> want = {
        {Event::MouseDown, {I(0), I(1), I(x), I(y)}},
        {Event::ClickSeries, {I(0), I(4), I(0), I(1), I(x), I(y)}},
        {Event::ClickPointer, {I(0), I(4), I(x), I(y)}},
        {Event::MouseMove, {I(1), I(x + 1), I(y + 1)}},
        {Event::MouseUp, {I(0), I(1), I(x + 1), I(y + 1)}},
        {Event::DblClick, {}},
        {Event::KeyDown, {I(115), I(0)}},
        {Event::Resize, {}},
    };
    EXPECT_EQ(rec.events, want);

    // A click beside every point reaches no series.
    rec.events.clear();
    chart.MouseDown(2, 0, x + 40, y);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(chart.HitTest(x + 40, y), std::nullopt);
}

TEST(Chart, DragZoomsAndDragBackUndoes)
{
    Chart chart;
    auto s = chart.AddSeries(SeriesKind::Line);
    for (int i = 0; i <= 100; ++i)
        s->Add(Point(i, std::sin(i / 10.0)));
    Recorder rec(chart);
    const Axis& bottom = chart.GetAxis(AxisId::Bottom);
    const int x0 = static_cast<int>(bottom.CalcPosValue(20)), x1 = static_cast<int>(bottom.CalcPosValue(60));
    const Rect plot = chart.PlotArea();
    chart.MouseDown(0, 0, x0, static_cast<int>(plot.top + 5));
    chart.MouseUp(0, 0, x1, static_cast<int>(plot.bottom - 5));
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back().id, Event::Zoom);
    EXPECT_TRUE(chart.Zoomed());
    EXPECT_FALSE(bottom.Automatic());
    EXPECT_NEAR(bottom.Minimum(), 20, 0.5);
    EXPECT_NEAR(bottom.Maximum(), 60, 0.5);

    // Scrolling moves the range by the pixels' worth of values.
    const double before = bottom.Minimum();
    const double perPixel = (bottom.Maximum() - bottom.Minimum()) / chart.PlotArea().Width();
    chart.Scroll(-10, 0);
    EXPECT_EQ(rec.events.back().id, Event::Scroll);
    EXPECT_NEAR(bottom.Minimum(), before + 10 * perPixel, 1e-9);

    chart.MouseDown(0, 0, x1, 200);
    chart.MouseUp(0, 0, x0, 100);
    EXPECT_EQ(rec.events.back().id, Event::UndoZoom);
    EXPECT_FALSE(chart.Zoomed());
    EXPECT_TRUE(bottom.Automatic());
    EXPECT_EQ(bottom.Minimum(), 0);

    // Zoom can be switched off by the form.
    Put(chart, "ZoomEnabled", Variant(false));
    rec.events.clear();
    chart.MouseDown(0, 0, x0, 100);
    chart.MouseUp(0, 0, x1, 200);
    EXPECT_EQ(rec.events.back().id, Event::MouseUp);
}

TEST(Chart, AColourLineIsDraggedWithTheLeftButton)
{
    Chart chart;
    chart.Resize(600, 300);
    auto s = chart.AddSeries(SeriesKind::Line);
    for (int i = 0; i <= 10; ++i)
        s->Add(Point(i, i * 10));
    // Through automation, as a form adds it: a level on the left axis.
    ASSERT_EQ(Call(chart, "AddColorLine", {I(static_cast<int>(AxisId::Left)), Variant(50.0)}), I(0));
    IDispatch& line = Obj(Get(chart, "ColorLine", {I(0)}));
    const Axis& left = chart.GetAxis(AxisId::Left);
    const Rect plot = chart.PlotArea();
    const int x = static_cast<int>(plot.left + 40);
    const int y = static_cast<int>(std::lround(left.CalcPosValue(50)));
    const int to = static_cast<int>(std::lround(left.CalcPosValue(70)));
    Recorder rec(chart);

    chart.MouseDown(0, 0, x, y + 2);  // within reach of the line
    chart.MouseMove(0, x + 30, to);
    chart.MouseUp(0, 0, x + 30, to);
    const std::vector<Recorded> want = {
        {Event::MouseDown, {I(0), I(0), I(x), I(y + 2)}},
        {Event::ColorLineBeginDrag, {}},
        {Event::MouseMove, {I(0), I(x + 30), I(to)}},
        {Event::ColorLineDrag, {}},
        {Event::MouseUp, {I(0), I(0), I(x + 30), I(to)}},
        {Event::ColorLineEndDrag, {}},
    };
    EXPECT_EQ(rec.events, want);
    EXPECT_NEAR(Get(line, "Value").ToDouble(), 70, 1);
    EXPECT_FALSE(chart.Zoomed());  // the drag moved the line, it did not zoom

    // Away from the line, with the right button, or a line that may not be
    // dragged: no drag.
    rec.events.clear();
    const int now = static_cast<int>(std::lround(left.CalcPosValue(Get(line, "Value").ToDouble())));
    chart.MouseDown(0, 0, x, now + 20);
    chart.MouseUp(0, 0, x, now + 20);
    chart.MouseDown(2, 0, x, now);
    chart.MouseUp(2, 0, x, now);
    Put(line, "AllowDrag", Variant(false));
    chart.MouseDown(0, 0, x, now);
    chart.MouseUp(0, 0, x, now);
    for (const Recorded& r : rec.events)
        EXPECT_TRUE(r.id != Event::ColorLineBeginDrag && r.id != Event::ColorLineEndDrag) << r.id;
}

TEST(Chart, TheCursorToolSnapsToThePointsOfItsSeries)
{
    Chart chart;
    chart.Resize(600, 300);
    chart.AddSeries(SeriesKind::Line);
    auto s = chart.AddSeries(SeriesKind::Line);
    for (int i = 0; i <= 10; ++i)
        s->Add(Point(i, 100 + i * 0.5));
    const Axis& bottom = chart.GetAxis(AxisId::Bottom);
    const Axis& left = chart.GetAxis(AxisId::Left);
    const int y = static_cast<int>(chart.PlotArea().top + 20);
    auto at = [&](double v) { return static_cast<int>(std::lround(bottom.CalcPosValue(v))); };
    Recorder rec(chart);

    chart.MouseMove(0, at(3), y);  // off: nothing but the move
    ASSERT_EQ(rec.events.size(), 1u);

    IDispatch& cursor = Obj(Get(chart, "Cursor"));
    Put(cursor, "Series", I(1));
    Put(cursor, "Active", Variant(true));
    rec.events.clear();
    chart.MouseMove(2, at(3) + 2, y);
    chart.MouseMove(2, at(3) - 2, y);  // the same point: no change
    chart.MouseMove(0, at(7.4), y);
    auto snap = [&](int index, int shift) {
        const double yValue = 100 + index * 0.5;
        return Recorded{Event::CursorSnapChange,
                        {I(1), I(index), I(shift), Variant(double(index)), Variant(yValue), I(at(index)),
                         I(static_cast<int>(std::lround(left.CalcPosValue(yValue))))}};
    };
    const std::vector<Recorded> want = {
        {Event::MouseMove, {I(2), I(at(3) + 2), I(y)}}, snap(3, 2), {Event::MouseMove, {I(2), I(at(3) - 2), I(y)}},
        {Event::MouseMove, {I(0), I(at(7.4)), I(y)}},   snap(7, 0),
    };
    EXPECT_EQ(rec.events, want);
    EXPECT_EQ(Get(cursor, "ValueIndex"), I(7));
}

TEST(Chart, AxisLabelsComeFromTheEvent)
{
    Chart chart;
    chart.AddSeries(SeriesKind::Line)->Add(Point(0, 0));
    chart.AddSeries(SeriesKind::Line)->Add(Point(10, 100));
    std::vector<std::vector<Variant>> asked;
    const int cookie = chart.Advise([&](DispId id, std::vector<Variant>& args) {
        if (id != Event::GetAxisLabel)
            return;
        asked.push_back(args);
        if (args[0].ToInt32() == static_cast<int>(AxisId::Left))
            args[3] = Variant(fmt::format("${}", args[3].ToString()));
        else
            args[3] = Variant(5);  // not text: the label stays
    });
    EXPECT_EQ(chart.AxisLabel(AxisId::Left, 50), "$50");
    EXPECT_EQ(chart.AxisLabel(AxisId::Bottom, 2.5), chart.GetAxis(AxisId::Bottom).LabelText(2.5));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (std::vector<Variant>{I(0), I(-1), I(-1), Variant("50")}));
    chart.Unadvise(cookie);
    EXPECT_EQ(chart.AxisLabel(AxisId::Left, 50), "50");
}

TEST(Chart, ValuesThatAreNotFiniteTakeNoRoomOnTheAxes)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    for (SeriesKind kind : {SeriesKind::Line, SeriesKind::Points, SeriesKind::Bar, SeriesKind::Candle}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Chart chart;
        IDispatch& s = *chart.AddSeries(kind);
        if (kind == SeriesKind::Candle) {
            Call(s, "AddOHLC", {Variant(0.0), Variant(2.0), Variant(3.0), Variant(1.0), Variant(2.5)});
            Call(s, "AddOHLC", {Variant(1.0), Variant(2.0), Variant(inf), Variant(1.0), Variant(2.5)});
            Call(s, "AddOHLC", {Variant(2.0), Variant(2.0), Variant(3.0), Variant(nan), Variant(2.5)});
            Call(s, "AddOHLC", {Variant(3.0), Variant(2.0), Variant(3.0), Variant(1.0), Variant(2.5)});
        } else {
            Call(s, "AddXY", {Variant(0.0), Variant(1.0)});
            Call(s, "AddXY", {Variant(1.0), Variant(nan)});
            Call(s, "AddXY", {Variant(2.0), Variant(-inf)});
            Call(s, "AddXY", {Variant(inf), Variant(5.0)});
            Call(s, "AddXY", {Variant(3.0), Variant(3.0)});
        }
        const Axis& left = chart.GetAxis(AxisId::Left);
        const Axis& bottom = chart.GetAxis(AxisId::Bottom);
        EXPECT_TRUE(std::isfinite(left.Minimum()) && std::isfinite(left.Maximum()));
        EXPECT_LE(left.Minimum(), 1.0);
        EXPECT_GE(left.Maximum(), 3.0);
        EXPECT_LT(left.Maximum(), 5.0);
        EXPECT_GE(bottom.Minimum(), -2.0);
        EXPECT_LE(bottom.Maximum(), 5.0);
        EXPECT_LT(left.Ticks().size(), 50u);
        EXPECT_LT(bottom.Ticks().size(), 50u);
    }
}
