// A price chart in working mode receiving a 30-day history of one-minute
// bars (30 days of 840 minutes: 25,200 bars) as the data feed hands it over
// from packet 27: the bars applied to the chart's points; and the same with
// the chart form's painter attached (candles, a 20-bar moving average) and
// the chart drawn as SVG. Each round asks again first (the points empty),
// outside the timing. The smoke run uses one day.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "ClientBizObjLib/OHLCChart/Module.h"
#include "ClientBizObjLib/OHLCChart/OHLCChart.h"
#include "Colvane/ChartPainters/OHLCChartPainter.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Chart/Chart.h"
#include "Platform/Chart/Svg.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace {

using Remote::Decimal;

Decimal Dec(double v)
{
    return Decimal::FromDouble(v, Decimal::OutOfRange::Throw);
}

std::size_t Bars()
{
    return std::getenv("COLVANE_BENCH_SMOKE") ? 840 : 30 * 840;
}

struct ChartOnline {
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
    std::shared_ptr<Exchange::OHLCChart> chart;
    std::uint16_t feedId = 0;
    Remote::OHLCResponse history;

    ChartOnline()
    {
        static const bool registered = [] {
            Core::Meta::RegisterProgramClasses();
            Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
            Core::Meta::RegisterClasses(Domain::InstrumentsClasses());
            Core::Meta::RegisterClasses(Domain::OHLCChartClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
        Domain::InstrumentsModule().install(session, ServicesTest::CatalogueServices());
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
        Remote::ServerPort::Instance().Call = [this](const Remote::SessionCall& call) {
            if (const auto* start = std::get_if<Remote::Calls::StartOHLCFeed>(&call))
                feedId = start->RequestId;
        };
        Exchange::InstrumentProvider::GetInstance()->SetSecBoards({{4, "FORTS"}});
        Exchange::InstrumentDataEx r;
        r.Type = Exchange::InstrumentType::Futures;
        r.Ticker = "OHLCF";
        r.BoardCode = "4";
        r.PriceStep = Dec(1);
        Exchange::InstrumentProvider::GetInstance()->ApplyInstrumentList({r});
        chart = Exchange::OHLCChart::Create();
        chart->Ticker.Set(Exchange::FindInstrument("OHLCF"));
        chart->SetMode(Core::bomWork);
        // Newest first, as the server sends them.
        const std::size_t n = Bars();
        const boost::posix_time::ptime start(boost::gregorian::date(2026, 11, 1));
        double price = 100000;
        for (std::size_t i = 0; i < n; ++i) {
            const double close = price + static_cast<double>((i * 7919) % 21) - 10;
            history.Candles.push_front(Exchange::OHLCDto{Dec(price), Dec(std::max(price, close) + 3),
                                                         Dec(std::min(price, close) - 3), Dec(close), Dec(5),
                                                         start + boost::posix_time::minutes(static_cast<long>(i))});
            price = close;
        }
    }
    ~ChartOnline() { Remote::ServerPort::Instance().Call = nullptr; }

    void Ask()
    {
        chart->Request();
        history.FeedId = feedId;
    }
    void Answer() { packets.RunPacketHandler(history); }
};

void BM_MonthOfMinuteBarsApplied(benchmark::State& state)
{
    ChartOnline online;
    for (auto _ : state) {
        state.PauseTiming();
        online.Ask();
        state.ResumeTiming();
        online.Answer();
    }
    state.counters["bars"] = static_cast<double>(online.chart->Points.GetSize());
}
BENCHMARK(BM_MonthOfMinuteBarsApplied)->Unit(benchmark::kMillisecond);

void BM_MonthOfMinuteBarsAppliedAndDrawn(benchmark::State& state)
{
    ChartOnline online;
    for (const auto& indicator : online.chart->Indicators) {
        if (indicator->Name.Get() == "MovAvg") {
            indicator->Period = 20.0;
            indicator->Enabled = true;
        }
    }
    auto control = std::make_shared<Platform::Chart::Chart>();
    control->Resize(1600, 700);
    std::vector<std::function<void()>> posted;
    Visual::OHLCChartPainter painter(online.chart, control,
                                     [&posted](std::function<void()> f) { posted.push_back(std::move(f)); });
    std::size_t svgBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        online.Ask();
        posted.clear();
        state.ResumeTiming();
        online.Answer();
        // What the loop runs next: the indicators, then the redraw.
        for (std::size_t i = 0; i < posted.size(); ++i)
            posted[i]();
        posted.clear();
        const std::string svg = Platform::Chart::RenderSvg(*control);
        svgBytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["bars"] = static_cast<double>(online.chart->Points.GetSize());
    state.counters["svg_kB"] = static_cast<double>(svgBytes) / 1024.0;
}
BENCHMARK(BM_MonthOfMinuteBarsAppliedAndDrawn)->Unit(benchmark::kMillisecond);

}  // namespace
