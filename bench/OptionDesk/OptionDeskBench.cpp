// The option desk's board of one futures with three series: the refresh a
// tick of the underlying makes (N = 10: 62 rows, 186 cells, each priced by
// the model), the volatility refresh (558 implied volatilities), and the
// build with N = 10 and N = 50. The quotes reach the desk through the data
// feed's own packet handler; the steady clock is stepped by hand so that
// every tick refreshes.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "ClientBizObjLib/Desks/Module.h"
#include "ClientBizObjLib/Desks/OptionDesk.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "tests/ClientBizObjLib/Support/OptionMarket.h"

namespace {

using OptionsTest::OptionMarket;
using OptionsTest::Quote;

// One market for the run: a futures at 150 with three series of 80 strikes.
struct Board {
    Board()
    {
        InstrumentsTest::RegisterClasses();
        Core::Meta::RegisterClasses(Domain::DesksClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        const auto strikes = OptionMarket::Strikes(5, 400, 5);
        market.List("BFUT", {{30, strikes, strikes}, {60, strikes, strikes}, {90, strikes, strikes}});
        market.Send("BFUT", Quote{.bid = 149, .ask = 151, .last = 150});
        // Quotes around the model's price at 30 %: every volatility has a solution.
        auto quote = [this](const auto& side) {
            for (const auto& [strike, option] : side) {
                market.Send(option->Ticker.Get(), Quote{.volatility = 30});
                double price = 0;
                option->CalcGreeks(&price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, 0, 0, 0, Core::DateTime());
                price = std::max(price, 0.5);
                market.Send(option->Ticker.Get(), Quote{.bid = price * 0.97, .ask = price * 1.03, .last = price});
            }
        };
        for (const auto& [expiry, series] : Underlying().OptionSeries) {
            quote(series->Calls);
            quote(series->Puts);
        }
    }
    Exchange::InstrumentWithOptions& Underlying()
    {
        return dynamic_cast<Exchange::InstrumentWithOptions&>(*OptionMarket::Find("BFUT"));
    }
    std::shared_ptr<Desks::OptionDesk> Open(int n)
    {
        auto desk = Desks::OptionDesk::Create();
        desk->Strikes.Set(n);
        desk->BaseInstrument.Set(OptionMarket::Find("BFUT"));
        desk->SetMode(Core::bomWork);
        return desk;
    }

    OptionsTest::FakeSteadyClock clock;
    OptionMarket market;
    OptionsTest::SteppedTime time{
        boost::posix_time::ptime(boost::posix_time::second_clock::local_time().date(), boost::posix_time::hours(12))};
};

Board& TheBoard()
{
    static Board board;
    return board;
}

void BM_OptionDeskTickRefresh(benchmark::State& state)
{
    Board& b = TheBoard();
    auto desk = b.Open(10);
    // Notices of the cells for a tick that changes no input of the board.
    int notices = 0;
    Core::ConnectionGuard guard;
    auto follow = [&](const auto& rows) {
        for (const auto& row : rows)
            for (int column = 1; column <= 3; ++column)
                if (auto cell = row->Cell(column))
                    for (Core::IAttr* attr :
                         std::vector<Core::IAttr*>{&cell->Bid, &cell->Ask, &cell->Last, &cell->TPrice, &cell->OI})
                        Core::Subscribe(
                            *attr, [&](const Core::IAttrChangedInfo&) { ++notices; }, guard.Get());
    };
    follow(desk->PutRows);
    follow(desk->CallRows);
    b.clock.Advance(std::chrono::milliseconds(1001));
    b.market.Send("BFUT", Quote{.bid = 148});
    const int quietNotices = notices;
    double last = 150;
    for (auto _ : state) {
        b.clock.Advance(std::chrono::milliseconds(1001));
        last = last == 150 ? 150.5 : 150;
        b.market.Send("BFUT", Quote{.last = last});
    }
    state.counters["rows"] = static_cast<double>(desk->PutRows.GetCount() + desk->CallRows.GetCount());
    state.counters["quiet_tick_notices"] = quietNotices;
}
BENCHMARK(BM_OptionDeskTickRefresh)->Unit(benchmark::kMicrosecond);

void BM_OptionDeskVolatilityRefresh(benchmark::State& state)
{
    Board& b = TheBoard();
    auto desk = b.Open(10);
    desk->ValueType.SetValueText("Volatility");
    const Core::DateTime now = b.time.Now();
    for (auto _ : state)
        desk->OnVolatilityTimer(now);
    state.counters["cells"] = static_cast<double>(3 * (desk->PutRows.GetCount() + desk->CallRows.GetCount()));
}
BENCHMARK(BM_OptionDeskVolatilityRefresh)->Unit(benchmark::kMicrosecond);

void BM_OptionDeskBuild(benchmark::State& state)
{
    Board& b = TheBoard();
    auto desk = b.Open(static_cast<int>(state.range(0)));
    for (auto _ : state)
        desk->Build();
    state.counters["rows"] = static_cast<double>(desk->PutRows.GetCount() + desk->CallRows.GetCount());
}
BENCHMARK(BM_OptionDeskBuild)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
