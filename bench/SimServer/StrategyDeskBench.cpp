// SimServer's strategy desk with a big strategy and with many strategies on
// one account, as ratios measured side by side in one process:
// - another session's place-start-stop-delete round trip over loopback
//   while an arbitrage of 50 legs sends 100 orders at market every step of
//   the server's clock, against the same round trip on an idle server;
// - Stop of an arbitrage of 50 legs holding 100 working orders;
// - a market step (the market, the book and the desk) with the busy
//   arbitrage running, against the same market without it;
// - a placement, and a placement with its start, on an account that holds
//   5,000 strategies, against one that holds 50.
#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include "Platform/Rpc/Init.h"
#include "SimServer/Book/Book.h"
#include "SimServer/Market/Market.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"
#include "SimServer/Strategies/Desk.h"
#include "SimServer/Strategies/Schema.h"
#include "bench/Common/Interleaved.h"
#include "bench/SimServer/DeskSetup.h"

namespace {

using namespace std::chrono_literals;
using SimServer::Book::Book;
using SimServer::Market::Market;
using SimServer::Strategies::Desk;
using Params = std::unordered_map<std::string, std::string>;
using Type = Exchange::InstrumentType;

const boost::posix_time::ptime kStart = Bench::kDeskStart;
constexpr std::size_t kLegs = 50;

// The server's rows of every order refused or placed would drown the figures.
const bool kQuiet = [] {
    spdlog::set_level(spdlog::level::warn);
    return true;
}();

Core::Uuid IdOf(std::uint32_t n, std::uint8_t tag)
{
    Core::Uuid id;
    id.bytes[0] = 0xBE;
    id.bytes[1] = tag;
    id.bytes[8] = static_cast<std::uint8_t>(n >> 24);
    id.bytes[9] = static_cast<std::uint8_t>(n >> 16);
    id.bytes[10] = static_cast<std::uint8_t>(n >> 8);
    id.bytes[11] = static_cast<std::uint8_t>(n);
    return id;
}

Remote::StrategyData Data(const std::string& cls, const Core::Uuid& id, Params params)
{
    Remote::StrategyData d;
    d.SrvClassName = cls;
    d.StrategyOID = id;
    d.Params = std::move(params);
    return d;
}

// The big arbitrage: 50 legs on options quoted both ways, two lots an
// order each at every execution (100 orders). At market, it executes at
// every step; entering by limits two steps behind the touch, its 100
// orders rest.
Params BigArbitrage(Market& market, bool atMarket)
{
    Params p{{"MinimalOrders", "true"},
             {"BasketSize", "2"},
             {"LotCount", "1000000000"},
             {"TargetProfit", "1000000000.0"},
             {"Indent", "-2"}};
    std::size_t legs = 0;
    for (const auto& i : market.GetUniverse().Instruments) {
        if (legs == kLegs)
            break;
        if (i.Type != Type::Option || i.NoOffers)
            continue;
        const auto s = market.State(i.Ticker);
        if (s.Expired || s.Bid <= 0 || s.Ask <= 0 || s.LimitDown <= 0 || s.Ask >= s.LimitUp)
            continue;
        p[i.Ticker + "|Ticker"] = i.Ticker;
        p[i.Ticker + "|Shares"] = legs % 2 ? "-1" : "1";
        p[i.Ticker + "|EnableLimitEnter"] = atMarket ? "false" : "true";
        p[i.Ticker + "|MaxOrderDepth"] = "0";
        p[i.Ticker + "|Coeff"] = "1";
        ++legs;
    }
    return p;
}

std::string Gold(Market& market)
{
    for (const auto& i : market.GetUniverse().Instruments)
        if (i.Type == Type::Futures && i.Ticker.rfind("SXGD", 0) == 0)
            return i.Ticker;
    return {};
}

// The desk stepped with the market by the bench, and its resting limits.
struct InProcess : Bench::DeskSetup {
    InProcess() : DeskSetup(true) {}

    // A buy far below the market: its order rests.
    Remote::StrategyData Resting(const Core::Uuid& id)
    {
        const std::string gold = Gold(*market);
        const double low = SimServer::Market::RoundToStep(market->State(gold).PrevSettl * 0.9, 0.1);
        return Data("LimitExecStrategy", id,
                    {{"Ticker", gold}, {"Shares", "2"}, {"Price", SimServer::Strategies::WriteDouble(low)}});
    }
};

// A SimServer on loopback whose clock steps the market every 100 ms, and a
// session of the user "other" on an account of his own.
struct Served {
    RCF::RcfInit init;
    TestPki::Pki pki;
    std::unique_ptr<SimServer::Server> server;
    std::unique_ptr<Remote::RcfClient<Remote::ISession>> proxy;

    Served()
    {
        SimServer::Options o;
        o.CertificateFile = pki.MakeServer().string();
        o.CaFile = pki.CaFile().string();
        o.AcceptUnknownUsers = true;
        o.Market = SimServer::Market::MarketOptions{.Seed = 5, .Tick = 100ms, .Now = kStart};
        o.Book = SimServer::Book::BookOptions{.Seed = 5, .DemoOwners = {}};
        server = std::make_unique<SimServer::Server>(o);
        server->GetBook()->AddAccount({"B-1", "Big", {"big"}, 1e12, true});
        server->GetBook()->AddAccount({"O-1", "Other", {"other"}, 1e12, true});
        server->Start();
        proxy = std::make_unique<Remote::RcfClient<Remote::ISession>>(server->Endpoint());
        RCF::ClientStub& stub = proxy->getClientStub();
        stub.setConnectTimeoutMs(5000);
        stub.setRemoteCallTimeoutMs(60000);
        stub.setAutoReconnect(false);
        stub.instantiateTransport();
        stub.getTransport().setMaxIncomingMessageLength(104857600);
        stub.setCertificate(std::make_shared<RCF::PemCertificate>(pki.MakeClient("other", "pw").string(), "pw"));
        stub.setTransportProtocol(RCF::Tp_Ssl);
        stub.setEnableCompression(true);
        stub.setDefaultCallingSemantics(RCF::Oneway);
        stub.connect();
        proxy->Login(RCF::Twoway, "other", 20753, 20445, {});
        proxy->PumpNDO(RCF::Twoway);
    }
    ~Served()
    {
        proxy.reset();
        server->Stop();
    }

    // The big arbitrage, placed and started on the server's own desk by its
    // owner.
    void RunBig(bool atMarket)
    {
        const SimServer::Book::Caller big{.Session = 0, .User = "big", .Rights = {}};
        auto& desk = *server->GetStrategies();
        const Remote::StrategyData d =
            Data("ArbitrageExecStrategy", IdOf(0, 9), BigArbitrage(*server->GetMarket(), atMarket));
        if (!desk.Place(big, "B-1", d).empty() || !desk.Start(big, d.StrategyOID).empty())
            throw std::runtime_error("the big arbitrage was refused");
    }

    // One round trip of "other": place, start, stop, delete, and the poll
    // that takes what they sent. Wall-clock milliseconds.
    double RoundTrip(std::uint32_t n)
    {
        const std::string gold = Gold(*server->GetMarket());
        const double low = SimServer::Market::RoundToStep(server->GetMarket()->State(gold).PrevSettl * 0.9, 0.1);
        const Remote::StrategyData d =
            Data("LimitExecStrategy", IdOf(n, 1),
                 {{"Ticker", gold}, {"Shares", "2"}, {"Price", SimServer::Strategies::WriteDouble(low)}});
        const auto t0 = std::chrono::steady_clock::now();
        proxy->PlaceExecStrategy(RCF::Twoway, "O-1", d);
        proxy->StartExecStrategy(RCF::Twoway, d.StrategyOID);
        proxy->StopExecStrategy(RCF::Twoway, d.StrategyOID);
        proxy->DeleteExecStrategy(d.StrategyOID);
        proxy->PumpNDO(RCF::Twoway);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
};

void BM_RoundTripBesideABigStrategy(benchmark::State& state)
{
    for (auto _ : state) {
        Served idle, busy;
        busy.RunBig(state.range(0) != 0);
        std::this_thread::sleep_for(Bench::Smoke() ? 200ms : 2s);  // its first steps
        // The servers' clocks: the market's time moves one tick a step.
        const auto wall0 = std::chrono::steady_clock::now();
        const auto busy0 = busy.server->GetMarket()->Now(), idle0 = idle.server->GetMarket()->Now();
        // In turns, so that load on the machine weighs on both alike; the
        // tail shows a round trip that met the big strategy's step.
        std::vector<double> busyMs, idleMs;
        std::uint32_t n = 0;
        for (int r = 0; r < (Bench::Smoke() ? 1 : 200); ++r) {
            busyMs.push_back(busy.RoundTrip(++n));
            idleMs.push_back(idle.RoundTrip(++n));
        }
        const auto at = [](std::vector<double> v, double q) {
            std::sort(v.begin(), v.end());
            return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
        };
        std::this_thread::sleep_for(Bench::Smoke() ? 200ms : 3s);
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
        const auto steps = [](SimServer::Server& s, boost::posix_time::ptime from) {
            return static_cast<double>((s.GetMarket()->Now() - from).total_milliseconds()) / 100.0;
        };
        state.counters["busy_ms"] = at(busyMs, 0.5);
        state.counters["idle_ms"] = at(idleMs, 0.5);
        state.counters["busy_over_idle"] = at(busyMs, 0.5) / at(idleMs, 0.5);
        state.counters["busy_p90_ms"] = at(busyMs, 0.9);
        state.counters["idle_p90_ms"] = at(idleMs, 0.9);
        state.counters["busy_max_ms"] = at(busyMs, 1);
        state.counters["idle_max_ms"] = at(idleMs, 1);
        state.counters["busy_step_period_ms"] = wall / steps(*busy.server, busy0);
        state.counters["idle_step_period_ms"] = wall / steps(*idle.server, idle0);
        // Still running at the end, and how many orders it sent; then its
        // Stop while the clock steps it, wall clock.
        state.counters["big_status"] = busy.server->GetStrategies()->Find(IdOf(0, 9))->Status;
        const auto s0 = std::chrono::steady_clock::now();
        busy.server->GetStrategies()->Stop({.Session = 0, .User = "big", .Rights = {}}, IdOf(0, 9));
        state.counters["big_stop_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
        state.counters["big_orders"] = static_cast<double>(busy.server->GetBook()->AccountPacket("B-1")->Orders.size());
    }
}
BENCHMARK(BM_RoundTripBesideABigStrategy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StopABigStrategy(benchmark::State& state)
{
    InProcess s;
    std::vector<double> ms;
    std::uint32_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Core::Uuid id = IdOf(++n, 2);
        s.PlaceAndStart(Data("ArbitrageExecStrategy", id, BigArbitrage(*s.market, false)));
        s.market->Step();  // its 100 orders go out and rest
        state.ResumeTiming();
        const double t = Bench::NanosOf([&] { s.desk->Stop(s.caller, id); });
        state.PauseTiming();
        ms.push_back(t / 1e6);
        s.desk->Delete(s.caller, id);
        state.ResumeTiming();
    }
    state.counters["stop_ms_median"] = Bench::Median(ms);
}
BENCHMARK(BM_StopABigStrategy)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MarketStepWithABigStrategy(benchmark::State& state)
{
    const bool atMarket = state.range(0) != 0;
    for (auto _ : state) {
        InProcess with, without;
        with.PlaceAndStart(Data("ArbitrageExecStrategy", IdOf(0, 3), BigArbitrage(*with.market, atMarket)));
        // Both markets the same: the strategy's orders rest or fill against
        // the book without moving the walk.
        const Bench::PairedFigures f = Bench::PairedMedians(
            300, [&] { return Bench::NanosOf([&] { with.market->Step(); }) / 1e3; },
            [&] { return Bench::NanosOf([&] { without.market->Step(); }) / 1e3; });
        state.counters["with_us"] = f.a;
        state.counters["without_us"] = f.b;
        state.counters["with_over_without"] = f.ratio;
        state.counters["big_status"] = with.desk->Find(IdOf(0, 3))->Status;
    }
}
BENCHMARK(BM_MarketStepWithABigStrategy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Placements (and starts) on an account holding 5,000 strategies against
// one holding 50, of running resting limits; each placed one is deleted
// again outside the timing.
void BM_PlacementAt5000Over50(benchmark::State& state)
{
    const bool start = state.range(0) != 0;
    const std::size_t many = Bench::Smoke() ? 500 : 5000;
    for (auto _ : state) {
        InProcess few, lots;
        for (std::uint32_t k = 0; k < many; ++k) {
            if (k < 50)
                few.PlaceAndStart(few.Resting(IdOf(k, 4)));
            lots.PlaceAndStart(lots.Resting(IdOf(k, 4)));
        }
        std::uint32_t n = 0;
        auto one = [&](InProcess& s) {
            const Remote::StrategyData d = s.Resting(IdOf(++n, 5));
            const double t = Bench::NanosOf([&] {
                s.desk->Place(s.caller, "B-1", d);
                if (start)
                    s.desk->Start(s.caller, d.StrategyOID);
            });
            if (start)
                s.desk->Stop(s.caller, d.StrategyOID);
            s.desk->Delete(s.caller, d.StrategyOID);
            return t / 1e3;
        };
        const Bench::PairedFigures f = Bench::PairedMedians(
            400, [&] { return one(lots); }, [&] { return one(few); });
        state.counters["at5000_us"] = f.a;
        state.counters["at50_us"] = f.b;
        state.counters["ratio"] = f.ratio;
    }
}
BENCHMARK(BM_PlacementAt5000Over50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
