// SimServer's market at the size the client's benches ask for (20,000
// options): building the universe with its starting prices, making the
// instrument tree of packet 3 and encoding it as a login sends it, the
// login's other packets, and one step of the walk with every option of a
// chain subscribed.
#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "Platform/Rpc/Archive.h"
#include "Protocol/Packets/Packets.h"
#include "SimServer/Market/Market.h"
#include "bench/Common/Interleaved.h"

namespace {

using SimServer::Market::Market;
using SimServer::Market::MarketOptions;

const boost::posix_time::ptime kStart(boost::gregorian::date(2026, 3, 10), boost::posix_time::hours(10));

std::size_t Options()
{
    return Bench::Smoke() ? 2000 : 20000;
}

MarketOptions Make()
{
    MarketOptions o;
    o.Instruments = Options();
    o.Now = kStart;
    return o;
}

void BM_BuildMarket(benchmark::State& state)
{
    for (auto _ : state) {
        Market market(Make());
        benchmark::DoNotOptimize(market.GetUniverse().Instruments.data());
    }
    state.counters["options"] = static_cast<double>(Market(Make()).GetUniverse().OptionCount());
}
BENCHMARK(BM_BuildMarket)->Unit(benchmark::kMillisecond);

void BM_InstrumentsPacketEncode(benchmark::State& state)
{
    Remote::RegisterPacketTypes();
    const Market market(Make());
    std::size_t bytes = 0;
    for (auto _ : state) {
        Remote::InitialInstrumentsResponse packet;
        SimServer::Market::FillInstrumentsPacket(market.GetUniverse(), packet, {});
        const Remote::PacketList list{std::make_shared<Remote::InitialInstrumentsResponse>(std::move(packet))};
        bytes = SF::ToBytes(list).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_InstrumentsPacketEncode)->Unit(benchmark::kMillisecond);

void BM_LoginPackets(benchmark::State& state)
{
    Remote::RegisterPacketTypes();
    const Market market(Make());
    market.InstrumentsPacket();  // made once, shared by every login
    for (auto _ : state) {
        auto list = market.LoginPackets();
        benchmark::DoNotOptimize(SF::ToBytes(list).size());
    }
}
BENCHMARK(BM_LoginPackets)->Unit(benchmark::kMillisecond);

void BM_StepWithAChainSubscribed(benchmark::State& state)
{
    Market market(Make());
    const auto& u = market.GetUniverse();
    std::uint16_t id = 1;
    for (const auto& i : u.Instruments) {
        if (i.Type == Exchange::InstrumentType::Option && id < 1000)
            market.ManageQuoteFeed(1, i.Ticker, id++, true);
    }
    for (auto _ : state) {
        market.Step(1);
        benchmark::DoNotOptimize(market.TakeFeed(1));
    }
    state.counters["subscriptions"] = id - 1;
}
BENCHMARK(BM_StepWithAChainSubscribed)->Unit(benchmark::kMicrosecond);

}  // namespace
