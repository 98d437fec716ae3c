// The order processor with 1,000 working orders over 50 tickers, each
// ticker watched by an own-volume listener (a market-depth view):
// - a packet 12 (part filled) dispatched by the session's registry and
//   applied: the status, the rest and the own-volume sum at its price;
// - ConnectOwnVolume for a ticker with 100 working orders (the replay at
//   each order's price), then the listener dropped;
// - a burst of 40,000 order packets handed to the UI loop as the session
//   hands a poll's packets (turns of 40 ms), or all in one hand-off: the
//   longest piece of work the loop ran, the own volumes sent once per turn.
//   Measured (Release, 8 shared cores): with the own volume summed again
//   over every working order at each packet the burst took 7.8 s of one
//   core (8.3 s in one hand-off); summed once per turn it takes 26-29 ms,
//   its longest piece of work 16-21 ms.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "bench/Common/HandOff.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/TimeService.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace {

using Exchange::OrderStatusType;
using Remote::Decimal;

constexpr int kTickers = 50;
constexpr int kOrdersPerTicker = 20;

Decimal Dec(double v)
{
    return Decimal::FromDouble(v, Decimal::OutOfRange::Throw);
}

std::string TickerOf(int t)
{
    return "BF" + std::to_string(t);
}

// The modules' classes and handlers, a port that accepts every call, the
// tickers listed, and the working orders (prices on a few levels per
// ticker) of `busy` extra orders on ticker 0.
struct Book {
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
    std::shared_ptr<Exchange::OrderProcessor> processor;
    std::vector<Core::Uuid> orders;
    std::vector<sigslot::scoped_connection> listeners;
    double received = 0;

    explicit Book(int busy = 0)
    {
        static const bool registered = [] {
            Core::Meta::RegisterProgramClasses();
            Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
            Core::Meta::RegisterClasses(Domain::InstrumentsClasses());
            Core::Meta::RegisterClasses(Domain::ExecutionClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
        Domain::InstrumentsModule().install(session, ServicesTest::OrderServices());
        Domain::ExecutionModule().install(session, ServicesTest::OrderServices());
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
        Remote::ServerPort::Instance().Call = [](const Remote::SessionCall&) {};
        Exchange::InstrumentProvider::GetInstance()->SetSecBoards({{4, "FORTS"}});
        std::vector<Exchange::InstrumentDataEx> list;
        for (int t = 0; t < kTickers; ++t) {
            Exchange::InstrumentDataEx r;
            r.Type = Exchange::InstrumentType::Futures;
            r.Ticker = TickerOf(t);
            r.BoardCode = "4";
            r.PriceStep = Dec(1);
            list.push_back(r);
        }
        Exchange::InstrumentProvider::GetInstance()->ApplyInstrumentList(list);

        processor = Exchange::OrderProcessor::GetInstance();
        processor->Clear();
        for (int t = 0; t < kTickers; ++t)
            for (int i = 0; i < kOrdersPerTicker + (t == 0 ? busy : 0); ++i)
                Add(TickerOf(t), 100 + i % 5);
        for (int t = 0; t < kTickers; ++t)
            listeners.emplace_back(
                processor->ConnectOwnVolume(TickerOf(t), [this](double, double v) { received += v; }));
    }
    ~Book()
    {
        listeners.clear();
        processor->Clear();
        Remote::ServerPort::Instance().Call = nullptr;
    }

    void Add(const std::string& ticker, double price)
    {
        Exchange::FullOrderData r;
        r.OrderId = Core::Uuid::New();
        r.ID = static_cast<std::int64_t>(orders.size()) + 1;
        r.Ticker = ticker;
        r.Account = "SIM-01";
        r.Price = Dec(price);
        r.Shares = Dec(1000);
        r.SharesRest = Dec(1000);
        r.Status = OrderStatusType::Pending;
        processor->AddOrder(r);
        orders.push_back(r.OrderId);
    }
};

void BM_PartFillAmongWorkingOrders(benchmark::State& state)
{
    Book book;
    Remote::UpdateOrderResponse packet;
    packet.Status = OrderStatusType::PartFilled;
    std::size_t next = 0;
    double rest = 999;
    for (auto _ : state) {
        packet.OrderId = book.orders[next];
        packet.SharesRest = Dec(rest);
        book.packets.RunPacketHandler(packet);
        next = (next + 37) % book.orders.size();
        if (next == 0)
            rest = rest > 1 ? rest - 1 : 999;
    }
    benchmark::DoNotOptimize(book.received);
    state.counters["active"] = static_cast<double>(book.processor->ActiveOrders.GetSize());
}
BENCHMARK(BM_PartFillAmongWorkingOrders)->Unit(benchmark::kMicrosecond);

void BM_ConnectOwnVolumeOfABusyTicker(benchmark::State& state)
{
    Book book(100 - kOrdersPerTicker);
    const std::string ticker = TickerOf(0);
    std::size_t calls = 0;
    for (auto _ : state) {
        sigslot::scoped_connection c = book.processor->ConnectOwnVolume(ticker, [&calls](double, double) { ++calls; });
        benchmark::DoNotOptimize(c);
    }
    state.counters["replayed"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
    state.counters["active"] = static_cast<double>(book.processor->ActiveOrders.GetSize());
}
BENCHMARK(BM_ConnectOwnVolumeOfABusyTicker)->Unit(benchmark::kMicrosecond);

// A burst of 40,000 order packets (new orders over the 50 tickers, each then
// part filled) in one poll, as a strategy that places thousands of orders
// at once brings them, handed to the loop in turns of at most `turn` ms (0:
// all in one hand-off): the longest piece of work the loop ran (a hand-off,
// or the own volumes sent at the end of one), and how many hand-offs.
void BM_OrderBurst(benchmark::State& state)
{
    const int burst = static_cast<int>(state.range(0));
    const std::chrono::milliseconds turn(state.range(1) > 0 ? state.range(1) : 1'000'000);
    Platform::Ui::UiLoop loop;
    BenchHandOff::Turns turns;
    for (auto _ : state) {
        state.PauseTiming();
        Book book;
        Remote::PacketList packets;
        for (int i = 0; i < burst / 2; ++i) {
            auto added = std::make_shared<Remote::AddOrderResponse>();
            added->Order.OrderId = Core::Uuid::New();
            added->Order.ID = 100000 + i;
            added->Order.Ticker = TickerOf(i % kTickers);
            added->Order.Account = "SIM-01";
            added->Order.Price = Dec(100 + i % 5);
            added->Order.Shares = Dec(10);
            added->Order.SharesRest = Dec(10);
            added->Order.Status = OrderStatusType::Pending;
            auto filled = std::make_shared<Remote::UpdateOrderResponse>();
            filled->OrderId = added->Order.OrderId;
            filled->Status = OrderStatusType::PartFilled;
            filled->SharesRest = Dec(5);
            packets.push_back(added);
            packets.push_back(filled);
        }
        state.ResumeTiming();
        const BenchHandOff::Turns these = BenchHandOff::HandOff(loop, book.packets, packets, turn);
        state.PauseTiming();
        turns.longestMs = std::max(turns.longestMs, these.longestMs);
        turns.handOffs = these.handOffs;
        state.counters["active"] = static_cast<double>(book.processor->ActiveOrders.GetSize());
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = turns.longestMs;
    state.counters["hand_offs"] = static_cast<double>(turns.handOffs);
}
BENCHMARK(BM_OrderBurst)
    ->ArgNames({"packets", "turn_ms"})
    ->Args({40000, 40})
    ->Args({40000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
