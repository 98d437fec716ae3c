// The option chart's hot paths on one core: the full refresh of a chart of
// 10 positions (8 options of two series, a futures hedge and a closed
// futures) over 200 grid prices with 5 dated delta curves; the throttled
// live path (a base quote more than a second after the last: totals, time
// value and the live curve); one leg's quote; the series spline built over
// 60 and 500 strikes and read at one price; the SVG of 8 series of 200
// points; the series chart's line refresh of 60 strikes x 3 lines (the
// implied volatility of each option's ask, bid and last) with the day
// volumes. The steady clock is stepped by hand.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ClientBizObjLib/Accounting/Module.h"
#include "ClientBizObjLib/Calculators/Module.h"
#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/OptionCharts/Module.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "ClientBizObjLib/OptionCharts/OptionSeriesChart.h"
#include "ClientBizObjLib/Pricing/Spline.h"
#include "Platform/Chart/Chart.h"
#include "Platform/Chart/Svg.h"
#include "Protocol/Packets/Records.h"
#include "tests/ClientBizObjLib/Support/OptionMarket.h"

namespace {

using OptionsTest::OptionMarket;
using OptionsTest::Quote;

struct Market {
    Market()
    {
        InstrumentsTest::RegisterClasses();
        Core::Meta::RegisterClasses(Domain::ExecutionClasses());
        Core::Meta::RegisterClasses(Domain::AccountingClasses());
        Core::Meta::RegisterClasses(Domain::CalculatorsClasses());
        Core::Meta::RegisterClasses(Domain::OptionChartsClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        const auto strikes = OptionMarket::Strikes(100, 200, 5);
        market.List("BFUT", {{30, strikes, strikes}, {60, strikes, strikes}});
        market.Send("BFUT", Quote{.bid = 149, .ask = 151, .last = 150});
        for (const std::string side : {"BFUTC1-", "BFUTP1-", "BFUTC2-", "BFUTP2-"})
            for (double k : strikes)
                market.Send(side + std::to_string(static_cast<int>(k)), Quote{.last = 5, .volatility = 30});
        // SFUT at 1000: 60 strikes 705 to 1300, every option quoted.
        const auto wide = OptionMarket::Strikes(705, 1300, 10);
        market.List("SFUT", {{30, wide, wide}});
        market.Send("SFUT", Quote{.bid = 999, .ask = 1001, .last = 1000});
        for (double k : wide)
            for (const std::string side : {"SFUTC1-", "SFUTP1-"}) {
                const double intrinsic = side == "SFUTC1-" ? std::max(0.0, 1000 - k) : std::max(0.0, k - 1000);
                const double time = 40 * std::exp(-std::pow((k - 1000) / 250, 2)) + 1;
                market.Send(
                    side + std::to_string(static_cast<int>(k)),
                    Quote{.bid = intrinsic + time, .ask = intrinsic + time * 1.1, .last = intrinsic + time * 1.05});
            }
    }
    OptionsTest::FakeSteadyClock clock;
    OptionMarket market;
    OptionsTest::SteppedTime time{
        boost::posix_time::ptime(boost::posix_time::second_clock::local_time().date(), boost::posix_time::hours(12))};
};

Market& TheMarket()
{
    static Market m;
    return m;
}

std::shared_ptr<Charts::OptionChart> TenPositions()
{
    auto chart = Charts::OptionChart::Create(Core::Uuid::New());
    auto add = [&](const std::string& ticker, double shares, double open, double close = 0) {
        auto p = Charts::OptionChartPosition::Create(Core::Uuid::New());
        p->Ticker.Set(OptionMarket::Find(ticker));
        p->Shares.Set(shares);
        p->OpenPrice.Set(open);
        p->ClosePrice.Set(close);
        chart->Positions.AddObject(p);
        p->SetMode(Core::bomWork);
    };
    for (const char* t : {"BFUTC1-150", "BFUTP1-150", "BFUTC1-160", "BFUTP1-140", "BFUTC2-150", "BFUTP2-150",
                          "BFUTC2-170", "BFUTP2-130"})
        add(t, 2, 5);
    add("BFUT", -3, 150);
    add("BFUT", 1, 148, 151);
    chart->ShowGreekType.SetValueText("Delta");
    chart->SetMode(Core::bomWork);
    return chart;
}

void BM_Refresh(benchmark::State& state)
{
    Market& m = TheMarket();
    auto chart = TenPositions();
    for (auto _ : state)
        chart->Refresh();
    state.counters["grid"] = static_cast<double>(chart->CommonXAxis.Get().size());
    state.counters["curves"] = static_cast<double>(chart->GreekGraphs.GetCount());
    (void)m;
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_SeriesChartLines(benchmark::State& state)
{
    Market& m = TheMarket();
    auto chart = Charts::OptionSeriesChart::Create(Core::Uuid::New());
    chart->StrikeCount = 30;
    chart->SetMode(Core::bomWork);
    chart->BaseInstrument.Set(OptionMarket::Find("SFUT"));
    for (auto _ : state)
        chart->RefreshLines();
    state.counters["strikes"] = static_cast<double>(chart->Strikes.Get().size());
    state.counters["solved"] = static_cast<double>(chart->ImpVolatilityAsk.At(0)->ValuesX.Get().size() +
                                                   chart->ImpVolatilityBid.At(0)->ValuesX.Get().size() +
                                                   chart->ImpVolatilityLast.At(0)->ValuesX.Get().size());
    (void)m;
}
BENCHMARK(BM_SeriesChartLines)->Unit(benchmark::kMicrosecond);

void BM_LivePath(benchmark::State& state)
{
    Market& m = TheMarket();
    auto chart = TenPositions();
    auto base = OptionMarket::Find("BFUT");
    double last = 150;
    for (auto _ : state) {
        state.PauseTiming();
        m.clock.Advance(std::chrono::milliseconds(1001));
        last = last == 150 ? 150.5 : 150;
        base->Last.Set(last);
        state.ResumeTiming();
        chart->OnBaseQuote(*base);
    }
}
BENCHMARK(BM_LivePath)->Unit(benchmark::kMicrosecond);

void BM_PositionQuote(benchmark::State& state)
{
    Market& m = TheMarket();
    auto chart = TenPositions();
    auto position = chart->Positions.At(0);
    auto option = OptionMarket::Find("BFUTC1-150");
    for (auto _ : state)
        position->OnQuote(*option);
    (void)m;
}
BENCHMARK(BM_PositionQuote)->Unit(benchmark::kMicrosecond);

// A quote between throttled refreshes: only the stamps are compared.
void BM_ThrottledQuote(benchmark::State& state)
{
    Market& m = TheMarket();
    auto chart = TenPositions();
    auto base = OptionMarket::Find("BFUT");
    for (auto _ : state)
        chart->OnBaseQuote(*base);
    (void)m;
}
BENCHMARK(BM_ThrottledQuote);

void BM_SplineBuild(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::mt19937 random(3);
    std::uniform_real_distribution<double> price(0, 40);
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(50 + 2.5 * i, price(random));
    Exchange::Spline spline;
    for (auto _ : state) {
        spline.Clear();
        for (const auto& [x, y] : points)
            spline.AddPoint(x, y);
        spline.Build();
        benchmark::DoNotOptimize(spline.Segments().data());
    }
}
BENCHMARK(BM_SplineBuild)->Arg(60)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_SplineEvaluate(benchmark::State& state)
{
    Exchange::Spline spline;
    for (int i = 0; i < 60; ++i)
        spline.AddPoint(50 + 2.5 * i, 30 - 0.4 * i + 0.01 * i * i);
    spline.Build();
    double x = 51;
    for (auto _ : state) {
        x = x > 195 ? 51 : x + 1.37;
        benchmark::DoNotOptimize(spline.Evaluate(x));
    }
}
BENCHMARK(BM_SplineEvaluate);

void BM_SvgEightCurves(benchmark::State& state)
{
    Platform::Chart::Chart chart;
    chart.Resize(1200, 480);
    for (int s = 0; s < 8; ++s) {
        auto series = chart.AddSeries(Platform::Chart::SeriesKind::Line);
        for (int i = 0; i < 200; ++i) {
            Platform::Chart::Point p;
            p.x = 85 + 0.15 * i;
            p.y = std::sin(i * 0.03 + s) * (10 + s);
            series->Add(p);
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::Chart::RenderSvg(chart));
}
BENCHMARK(BM_SvgEightCurves)->Unit(benchmark::kMillisecond);

}  // namespace
