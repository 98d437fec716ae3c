// SimServer's strategy engines under load: 50 running strategies of the
// one-instrument kinds (speed tests, volatility limits, market makers,
// hunters, buy and sell flex options) stepped with the market for 60
// simulated seconds (600 steps of 100 ms). Reported: the engines' share of
// one core over those 60 seconds (desk time / 60 s), and the time per step.
#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>

#include "Protocol/Packets/Packets.h"
#include "SimServer/Book/Book.h"
#include "SimServer/Market/Market.h"
#include "SimServer/Strategies/Desk.h"
#include "SimServer/Strategies/Schema.h"
#include "bench/SimServer/DeskSetup.h"

namespace {

using SimServer::Book::Book;
using SimServer::Market::Market;
using SimServer::Strategies::Desk;
using Type = Exchange::InstrumentType;

const boost::posix_time::ptime kStart = Bench::kDeskStart;

// The desk is stepped by the bench itself, to be timed alone.
struct Setup : Bench::DeskSetup {
    Setup() : DeskSetup(false) {}

    void Run(const std::string& cls, std::uint8_t n, std::unordered_map<std::string, std::string> params)
    {
        Remote::StrategyData d;
        d.SrvClassName = cls;
        d.StrategyOID.bytes[0] = 0xBE;
        d.StrategyOID.bytes[11] = n;
        d.Params = std::move(params);
        PlaceAndStart(d);
    }
};

void BM_RunningEnginesLoad(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Setup s;
        const SimServer::Market::Universe& u = s.market->GetUniverse();
        std::vector<std::string> futures, calls;
        for (const auto& i : u.Instruments) {
            if (i.Type == Type::Futures && !i.ExpDate.is_not_a_date_time() && i.ExpDate > kStart && i.Parent >= 0)
                futures.push_back(i.Ticker);
            if (i.Type == Type::Option && !i.IsPut && !i.NoOffers && i.ExpDate == u.Expiries[2])
                calls.push_back(i.Ticker);
        }
        std::uint8_t n = 0;
        for (int k = 0; k < 50; ++k) {
            const std::string& f = futures[static_cast<std::size_t>(k) % futures.size()];
            const std::string& c = calls[static_cast<std::size_t>(k) % calls.size()];
            const double at = s.market->State(f).Price;
            const std::string strike =
                SimServer::Strategies::WriteDouble(SimServer::Market::RoundToStep(at, u.Find(f)->PriceStep));
            switch (k % 6) {
            case 0: s.Run("SpeedTestExecStrategy", ++n, {{"Ticker", f}, {"OrderCount", "1000"}}); break;
            case 1: s.Run("VolatilityLimitExecStrategy", ++n, {{"Ticker", c}, {"Price", "20"}, {"Shares", "5"}}); break;
            case 2: s.Run("MarketMakerExecStrategy", ++n, {{"Ticker", f}, {"Shares", "1"}}); break;
            case 3: s.Run("HunterIVExecStrategy", ++n, {{"Ticker", c}, {"Price", "20"}, {"Shares", "5"}}); break;
            case 4:
                s.Run("BuyFlexOptionExecStrategy", ++n,
                      {{"Ticker", f},
                       {"Strike", strike},
                       {"Volatility", "25"},
                       {"Shares", "10"},
                       {"ExpDateCount", "30"}});
                break;
            default:
                s.Run("SellFlexOptionExecStrategy", ++n,
                      {{"Ticker", f},
                       {"Strike", strike},
                       {"Volatility", "25"},
                       {"Shares", "-10"},
                       {"ExpDateCount", "30"}});
            }
        }
        state.ResumeTiming();
        std::chrono::steady_clock::duration engines{};
        for (int step = 0; step < 600; ++step) {
            state.PauseTiming();
            s.market->Step();
            state.ResumeTiming();
            const auto t0 = std::chrono::steady_clock::now();
            s.desk->OnMarketStep();
            engines += std::chrono::steady_clock::now() - t0;
        }
        state.counters["engine_share_of_core_pct"] = 100.0 * std::chrono::duration<double>(engines).count() / 60.0;
        state.counters["us_per_step"] = std::chrono::duration<double, std::micro>(engines).count() / 600.0;
        benchmark::DoNotOptimize(s.packets);
    }
}
BENCHMARK(BM_RunningEnginesLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
