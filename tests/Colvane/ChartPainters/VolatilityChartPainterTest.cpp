// The volatility chart's painter: three lines a series in the series'
// colour (last, ask, bid), the legend naming each series once, a strike
// without a volatility left out of its line, drawn again once per turn of
// the loop after a curve or the list of series changed.
#include "Colvane/ChartPainters/VolatilityChartPainter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Modules.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/Registration.h"
#include "Platform/Chart/Chart.h"

namespace {

using Charts::VolatilityChart;
using Charts::VolatilityChartItem;
namespace Chart = Platform::Chart;

class VolatilityChartPainterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const bool registered = [] {
            Core::Meta::RegisterProgramClasses();
            for (const Domain::DomainModule* module : Domain::Modules())
                Core::Meta::RegisterClasses(module->classes);
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
    }
    // A series as its item holds it (not working: nothing recomputes it).
    std::shared_ptr<VolatilityChartItem> Item(const std::string& name, std::vector<double> bid, std::vector<double> ask,
                                              std::vector<double> last)
    {
        auto item = VolatilityChartItem::Create(Core::Uuid::New());
        item->Name.Set(name);
        item->Strikes.Set({90, 100, 110});
        item->BidVolatility.Set(std::move(bid));
        item->AskVolatility.Set(std::move(ask));
        item->LastVolatility.Set(std::move(last));
        chart->Items.AddObject(item);
        return item;
    }
    std::size_t RunPosted()
    {
        std::vector<std::function<void()>> now;
        now.swap(posted);
        for (auto& f : now)
            f();
        return now.size();
    }
    struct Line {
        std::string title;
        Chart::Color color;
        bool inLegend;
        std::vector<std::pair<double, double>> points;
    };
    std::vector<Line> Lines() const
    {
        std::vector<Line> out;
        for (const auto& s : control->AllSeries()) {
            Line line{s->Title(), s->GetColor(), s->InLegend(), {}};
            for (const Chart::Point& p : s->Points())
                line.points.emplace_back(p.x, p.y);
            out.push_back(std::move(line));
        }
        return out;
    }

    std::shared_ptr<VolatilityChart> chart = VolatilityChart::Create(Core::Uuid::New());
    std::shared_ptr<Chart::Chart> control = std::make_shared<Chart::Chart>();
    std::vector<std::function<void()>> posted;
};

TEST_F(VolatilityChartPainterTest, EachSeriesIsThreeLinesInItsColourWithoutTheStrikesThatHaveNoVolatility)
{
    Visual::VolatilityChartPainter painter(chart, control, [this](std::function<void()> f) { posted.push_back(f); });
    EXPECT_TRUE(control->AllSeries().empty());
    EXPECT_EQ(control->Header(), "Drop an option or its underlying here");

    auto first = Item("WF 20.01.27", {20, 0, 22}, {24, 25, 26}, {0, 0, 0});
    auto second = Item("WF 19.02.27", {18, 19, 20}, {21, 22, 23}, {19.5, 20.5, 21.5});
    // Adding and filling the series asked for one drawing.
    EXPECT_EQ(RunPosted(), 1u);
    const std::vector<Line> lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    std::vector<std::string> titles;
    for (const Line& l : lines)
        titles.push_back(l.title);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"WF 20.01.27", "WF 20.01.27 ask", "WF 20.01.27 bid", "WF 19.02.27",
                                        "WF 19.02.27 ask", "WF 19.02.27 bid"}));
    // The legend names each series once, by its last line.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].inLegend, i % 3 == 0) << i;
    EXPECT_EQ(lines[0].color, Visual::VolatilityChartPainter::ItemColor(0));
    EXPECT_EQ(lines[3].color, Visual::VolatilityChartPainter::ItemColor(1));
    EXPECT_NE(lines[0].color, lines[3].color);
    // The shades of a series differ from its last line and from each other.
    EXPECT_NE(lines[1].color, lines[0].color);
    EXPECT_NE(lines[2].color, lines[1].color);
    // No last price anywhere: an empty line; no bid at 100: left out.
    EXPECT_TRUE(lines[0].points.empty());
    EXPECT_EQ(lines[2].points, (std::vector<std::pair<double, double>>{{90, 20}, {110, 22}}));
    EXPECT_EQ(lines[4].points, (std::vector<std::pair<double, double>>{{90, 21}, {100, 22}, {110, 23}}));
    EXPECT_EQ(control->Header(), "Implied volatility by strike: last (thick), ask (dark), bid (light)");
    EXPECT_EQ(control->GetAxis(Chart::AxisId::Bottom).Title(), "Strike");
    // Room around the curves: none runs along the frame.
    const Chart::Axis& left = control->GetAxis(Chart::AxisId::Left);
    const Chart::Axis& bottom = control->GetAxis(Chart::AxisId::Bottom);
    EXPECT_LT(left.Minimum(), 18);
    EXPECT_GT(left.Maximum(), 26);
    EXPECT_LT(bottom.Minimum(), 90);
    EXPECT_GT(bottom.Maximum(), 110);

    // A burst of changes: one drawing, with the latest values.
    second->AskVolatility.Set({31, 32, 33});
    second->BidVolatility.Set({29, 30, 31});
    EXPECT_EQ(RunPosted(), 1u);
    EXPECT_EQ(Lines()[4].points, (std::vector<std::pair<double, double>>{{90, 31}, {100, 32}, {110, 33}}));
    EXPECT_EQ(RunPosted(), 0u);

    // A series leaves: its lines go, the other takes the first colour.
    chart->Items.DeleteObject(first);
    EXPECT_EQ(RunPosted(), 1u);
    ASSERT_EQ(control->AllSeries().size(), 3u);
    EXPECT_EQ(Lines()[0].title, "WF 19.02.27");
    EXPECT_EQ(Lines()[0].color, Visual::VolatilityChartPainter::ItemColor(0));
    // The removed series' changes draw nothing.
    first->LastVolatility.Set({30, 31, 32});
    EXPECT_EQ(RunPosted(), 0u);
}

}  // namespace
