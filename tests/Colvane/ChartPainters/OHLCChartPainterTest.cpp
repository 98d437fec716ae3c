// The chart form's painter: a price chart object's bars drawn as candles on
// the chart control, appended as they come, and its enabled indicators
// drawn as lines in their colours once per turn of the loop.
#include "Colvane/ChartPainters/OHLCChartPainter.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "ClientBizObjLib/OHLCChart/Module.h"
#include "ClientBizObjLib/OHLCChart/OHLCChart.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/Registration.h"
#include "Platform/Chart/Chart.h"

namespace {

using Exchange::OHLCChart;
namespace Chart = Platform::Chart;

class OHLCChartPainterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const bool registered = [] {
            Core::Meta::RegisterProgramClasses();
            Core::Meta::RegisterClasses(Domain::InstrumentsClasses());
            Core::Meta::RegisterClasses(Domain::OHLCChartClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        chart = OHLCChart::Create();
        chart->AddDefaultIndicators();
        for (double close : {10.0, 11.0, 13.0, 12.0})
            Bar(close);
        painter = std::make_unique<Visual::OHLCChartPainter>(chart, control,
                                                             [this](std::function<void()> f) { posted.push_back(f); });
    }
    void Bar(double close)
    {
        const auto n = static_cast<std::int64_t>(chart->Points.GetSize());
        auto p = OHLCChart::MakePoint(boost::posix_time::ptime(boost::gregorian::date(2026, 12, 1)) +
                                          boost::posix_time::minutes(5 * n),
                                      D(close - 1), D(close + 1), D(close - 2), D(close), D(1));
        p->Idx = Core::Decimal6::FromCount(n * Core::Decimal6::kScale);
        chart->Points.AddObject(p);
    }
    static Core::Decimal6 D(double v) { return Core::Decimal6::FromDouble(v, Core::Decimal6::OutOfRange::Throw); }
    // Runs what the painter left for the loop.
    std::size_t RunPosted()
    {
        std::vector<std::function<void()>> now;
        now.swap(posted);
        for (auto& f : now)
            f();
        return now.size();
    }
    std::shared_ptr<Exchange::ChartIndicator> Indicator(const std::string& name)
    {
        for (const auto& i : chart->Indicators)
            if (i->Name.Get() == name)
                return i;
        return nullptr;
    }

    std::shared_ptr<OHLCChart> chart;
    std::shared_ptr<Chart::Chart> control = std::make_shared<Chart::Chart>();
    std::vector<std::function<void()>> posted;
    std::unique_ptr<Visual::OHLCChartPainter> painter;
};

TEST_F(OHLCChartPainterTest, BarsAreCandlesAndNewOnesAreAppended)
{
    ASSERT_EQ(control->AllSeries().size(), 1u);
    const auto& candles = *control->AllSeries()[0];
    EXPECT_EQ(candles.Kind(), Chart::SeriesKind::Candle);
    ASSERT_EQ(candles.Points().size(), 4u);
    EXPECT_EQ(candles.Points()[2].x, 2);
    EXPECT_EQ(candles.Points()[2].open, 12);
    EXPECT_EQ(candles.Points()[2].high, 14);
    EXPECT_EQ(candles.Points()[2].low, 11);
    EXPECT_EQ(candles.Points()[2].y, 13);
    Bar(15);
    ASSERT_EQ(candles.Points().size(), 5u);
    EXPECT_EQ(candles.Points()[4].y, 15);
    EXPECT_EQ(control->AxisLabel(Chart::AxisId::Bottom, 4), "01.12 00:20");
    // The line style draws the closes.
    chart->CandleType.SetValueText("Line");
    ASSERT_EQ(control->AllSeries()[0]->Kind(), Chart::SeriesKind::Line);
    EXPECT_EQ(control->AllSeries()[0]->Points().size(), 5u);
}

TEST_F(OHLCChartPainterTest, EnabledIndicatorsAreDrawnOncePerTurnInTheirColours)
{
    auto movAvg = Indicator("MovAvg");
    movAvg->Period = 2.0;
    movAvg->Enabled = true;
    EXPECT_EQ(RunPosted(), 1u);  // two changes, one drawing
    ASSERT_EQ(control->AllSeries().size(), 2u);
    const auto& line = *control->AllSeries()[1];
    EXPECT_EQ(line.Title(), "MovAvg 2");
    EXPECT_EQ(line.GetColor(), 0xFFFF00u);
    ASSERT_EQ(line.Points().size(), 3u);  // from the second bar on
    EXPECT_EQ(line.Points()[0].x, 1);
    EXPECT_EQ(line.Points()[0].y, 10.5);
    EXPECT_EQ(line.Points()[2].y, 12.5);

    // A new bar extends it at the next turn; a colour that is not #RRGGBB
    // draws in the default one; Bollinger brings three lines.
    Bar(14);
    movAvg->Color = std::string("\"/><script>x</script>");
    Indicator("Bollinger")->Enabled = true;
    RunPosted();
    ASSERT_EQ(control->AllSeries().size(), 5u);
    std::vector<std::string> titles;
    for (const auto& s : control->AllSeries())
        titles.push_back(s->Title());
    EXPECT_EQ(titles[1], "Bollinger 10");
    EXPECT_EQ(titles[4], "MovAvg 2");
    EXPECT_EQ(control->AllSeries()[4]->GetColor(), 0xFFFF00u);
    EXPECT_EQ(control->AllSeries()[4]->Points().size(), 4u);
    EXPECT_EQ(control->AllSeries()[1]->Points().size(), 0u);  // 5 bars, period 10

    movAvg->Enabled = false;
    Indicator("Bollinger")->Enabled = false;
    RunPosted();
    EXPECT_EQ(control->AllSeries().size(), 1u);
}

// The legend and the header name the instrument; one linked without a
// change heard (a restored chart's ticker resolving at login) is named once
// the chart tells its followers.
TEST_F(OHLCChartPainterTest, TheLegendNamesTheInstrumentOnceTheTickerIsHeardOf)
{
    const auto title = [this] { return control->AllSeries()[0]->Title(); };
    EXPECT_EQ(title(), "Price");
    auto futures = Exchange::Futures::Create();
    futures->Ticker.Set("LEGF");
    chart->Ticker.Set(futures, true);
    EXPECT_EQ(title(), "Price");
    chart->Ticker.SetModified(true);
    EXPECT_EQ(title(), "LEGF");
    EXPECT_EQ(control->AllSeries()[0]->Points().size(), 4u);
    EXPECT_EQ(control->Header(), "LEGF: 4 1-minute bars");
}

}  // namespace
