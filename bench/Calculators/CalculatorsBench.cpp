// The calculators' hot paths on one futures at 150 with one series of 80
// strikes: the priced-option kernel for one row (model price and greeks,
// the row's writes, nobody listening); one underlying tick through the
// custom calculator with 50 rows (and the valuations it made per row); the
// single-option calculator's base tick with 20 rows, and with 200 rows in
// full mode (the underlying's price below every strike); the vertical
// calculator's base tick with 11 rows; the spread calculator's
// recalculation at 12 rows and at 100, and its leg quotes with every quote
// recalculating, 50 quotes a feed packet as the server batches them, the
// posted recalculation run after each packet. Quotes reach the
// calculators through the data feed's own packet handler; the steady clock
// is stepped by hand so that every base tick refreshes.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <functional>

#include "Platform/Ui/UiLoop.h"
#include "ClientBizObjLib/Calculators/CustomOptionCalculator.h"
#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"
#include "ClientBizObjLib/Calculators/VerticalOptionCalculator.h"
#include "ClientBizObjLib/Calculators/Module.h"
#include "ClientBizObjLib/Calculators/OptionCalculator.h"
#include "ClientBizObjLib/Calculators/PricedOption.h"
#include "tests/ClientBizObjLib/Support/OptionMarket.h"

namespace {

using OptionsTest::OptionMarket;
using OptionsTest::Quote;

struct Market {
    Market()
    {
        InstrumentsTest::RegisterClasses();
        Core::Meta::RegisterClasses(Domain::CalculatorsClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        const auto strikes = OptionMarket::Strikes(5, 400, 5);
        market.List("BFUT", {{30, strikes, strikes}});
        market.List("LOW", {{30, OptionMarket::Strikes(100, 1100, 5), OptionMarket::Strikes(100, 1100, 5)}});
        market.Send("BFUT", Quote{.bid = 149, .ask = 151, .last = 150});
        market.Send("LOW", Quote{.last = 50});
        for (const char* base : {"BFUT", "LOW"})
            for (const auto& [expiry, series] : Underlying(base).OptionSeries) {
                for (const auto& [strike, option] : series->Calls)
                    market.Send(option->Ticker.Get(), Quote{.last = 5, .volatility = 30});
                for (const auto& [strike, option] : series->Puts)
                    market.Send(option->Ticker.Get(), Quote{.last = 5, .volatility = 30});
            }
    }
    static Exchange::InstrumentWithOptions& Underlying(const std::string& ticker)
    {
        return dynamic_cast<Exchange::InstrumentWithOptions&>(*OptionMarket::Find(ticker));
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

void BM_PricedOptionKernel(benchmark::State& state)
{
    Market& m = TheMarket();
    auto calculator = Calculators::CustomOptionCalculator::Create();
    calculator->UpdateByQuote.Set(false);
    calculator->SetMode(Core::bomWork);
    auto row = calculator->AddOption(OptionMarket::Find("BFUTC1-150"));
    const Core::DateTime now = Core::Now();
    double S = 150;
    for (auto _ : state) {
        S = S == 150 ? 150.5 : 150;
        row->Price(S, 30, now);
    }
    (void)m;
}
BENCHMARK(BM_PricedOptionKernel)->Unit(benchmark::kNanosecond);

void BM_CustomCalculatorUnderlyingTick(benchmark::State& state)
{
    Market& m = TheMarket();
    auto calculator = Calculators::CustomOptionCalculator::Create();
    calculator->SetMode(Core::bomWork);
    std::vector<std::shared_ptr<Calculators::CustomOptionCalcItem>> rows;
    for (int k = 90; rows.size() < 50; k += 5) {
        rows.push_back(calculator->AddOption(OptionMarket::Find("BFUTC1-" + std::to_string(k))));
        rows.push_back(calculator->AddOption(OptionMarket::Find("BFUTP1-" + std::to_string(k))));
    }
    std::uint64_t before = 0;
    for (const auto& row : rows)
        before += row->PriceCount();
    double last = 150;
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        last = last == 150 ? 150.5 : 150;
        m.market.Send("BFUT", Quote{.last = last});
        ++ticks;
    }
    std::uint64_t after = 0;
    for (const auto& row : rows)
        after += row->PriceCount();
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["prices_per_row_per_tick"] =
        static_cast<double>(after - before) / static_cast<double>(rows.size() * ticks);
    m.market.Send("BFUT", Quote{.last = 150});
}
BENCHMARK(BM_CustomCalculatorUnderlyingTick)->Unit(benchmark::kMicrosecond);

// Base ticks of the single-option calculator: 3 strikes each way (20 rows),
// or the underlying below every strike (full mode, 100 rows a side).
void BM_OptionCalculatorBaseTick(benchmark::State& state)
{
    Market& m = TheMarket();
    const bool full = state.range(0) != 0;
    const std::string base = full ? "LOW" : "BFUT";
    const double price = full ? 50 : 150;
    auto calculator = Calculators::OptionCalculator::Create();
    calculator->BaseSymbol.Set(OptionMarket::Find(base));
    calculator->SetMode(Core::bomWork);
    double last = price;
    for (auto _ : state) {
        m.clock.Advance(std::chrono::milliseconds(1001));
        last = last == price ? price + 0.5 : price;
        m.market.Send(base, Quote{.last = last});
    }
    state.counters["rows"] = static_cast<double>(calculator->OptionPut.GetCount() + calculator->OptionCall.GetCount());
    m.market.Send(base, Quote{.last = price});
}
BENCHMARK(BM_OptionCalculatorBaseTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The vertical calculator's base tick: 5 strikes each way, 11 rows.
void BM_VerticalCalculatorBaseTick(benchmark::State& state)
{
    Market& m = TheMarket();
    auto calculator = Calculators::VerticalOptionCalculator::Create();
    calculator->BaseSymbol.Set(OptionMarket::Find("BFUT"));
    calculator->SetMode(Core::bomWork);
    double last = 150;
    for (auto _ : state) {
        m.clock.Advance(std::chrono::milliseconds(1001));
        last = last == 150 ? 150.5 : 150;
        m.market.Send("BFUT", Quote{.last = last});
    }
    state.counters["rows"] = static_cast<double>(calculator->VerticalCalcRow.GetCount());
    m.market.Send("BFUT", Quote{.last = 150});
}
BENCHMARK(BM_VerticalCalculatorBaseTick)->Unit(benchmark::kMicrosecond);

// One recalculation of the spread table: AmountStrike 5 (12 rows, 48
// items), or 49 with the price below every strike (100 rows).
void BM_SpreadCalculatorRecalculateRows(benchmark::State& state)
{
    Market& m = TheMarket();
    const bool wide = state.range(0) != 0;
    auto calculator = Calculators::OptionSpreadCalculator::Create();
    calculator->AmountStrike.Set(wide ? 49 : 5);
    calculator->BaseSymbol.Set(OptionMarket::Find(wide ? "LOW" : "BFUT"));
    calculator->SetMode(Core::bomWork);
    calculator->UpdateByQuote.Set(true);
    for (auto _ : state)
        calculator->RecalculateRows();
    state.counters["rows"] = static_cast<double>(calculator->SpreadCalcRow.GetCount());
    (void)m;
}
BENCHMARK(BM_SpreadCalculatorRecalculateRows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Leg quotes with every quote recalculating (12 rows): one feed packet of
// 50 volatility quotes, each changing its leg's volatility (a restating
// quote would reach no listener), then the loop's turn that runs the
// deferred work.
// busy_at_500_per_s is the share of one core 500 such quotes a second take.
void BM_SpreadCalculatorLegQuotes(benchmark::State& state)
{
    Market& m = TheMarket();
    Platform::Ui::UiLoop loop;  // the bench thread's loop: RunPending is its next turn
    auto calculator = Calculators::OptionSpreadCalculator::Create();
    calculator->BaseSymbol.Set(OptionMarket::Find("BFUT"));
    calculator->SetMode(Core::bomWork);
    calculator->UpdateByQuote.Set(true);
    std::vector<std::shared_ptr<Exchange::Instrument>> legs;
    for (const auto& row : calculator->SpreadCalcRow) {
        legs.push_back(row->OptionPut.Get()->Symbol.Get());
        legs.push_back(row->OptionCall.Get()->Symbol.Get());
    }
    constexpr int kPerPacket = 50;
    double volatility = 30;
    for (auto _ : state) {
        volatility = volatility == 30 ? 31 : 30;
        Remote::FeedResponse feed;
        for (int i = 0; i < kPerPacket; ++i) {
            const auto& leg = legs[static_cast<std::size_t>(i) % legs.size()];
            const auto round = static_cast<double>(static_cast<std::size_t>(i) / legs.size());
            Remote::FeedSubscriptionData e;
            e.RequestId = Remote::RemoteDataFeed::Instance().GetInstrumentFeed(*leg).GetRequestId();
            e.Tick.Volatility = InstrumentsTest::Dec(volatility + 0.25 * round);
            e.Tick.Mask |= Exchange::Tick::VolatilityBit;
            feed.Subscriptions.push_back(e);
        }
        m.market.Handle(feed);
        loop.RunPending();
    }
    state.SetItemsProcessed(state.iterations() * kPerPacket);
    state.counters["recalculations"] = static_cast<double>(calculator->RecalculationCount());
    state.counters["busy_at_500_per_s"] = benchmark::Counter(
        kPerPacket / 500.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpreadCalculatorLegQuotes)->Unit(benchmark::kMicrosecond);

}  // namespace
