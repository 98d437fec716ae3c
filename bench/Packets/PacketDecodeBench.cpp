// Decoding a 1 MiB packet list of quote-feed packets, as the packet pump
// receives it; and decoding plus dispatch to a handler.
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "Colvane/Remote/Packets/PacketHandlerRegistry.h"
#include "Colvane/Remote/Packets/Packets.h"
#include "Platform/Rpc/Archive.h"

namespace {

using Remote::Decimal;

// One feed packet: a few subscriptions with a full tick and some depth rows,
// shaped like a busy market.
std::shared_ptr<Remote::FeedResponse> MakeFeed(int seed)
{
    auto feed = std::make_shared<Remote::FeedResponse>();
    for (int s = 0; s < 4; ++s) {
        Remote::FeedSubscriptionData sub;
        sub.RequestId = static_cast<std::uint16_t>(seed * 4 + s);
        Exchange::Tick& t = sub.Tick;
        t.Mask = (seed + s) % 3 == 0 ? 0x3F : 0x0F;
        t.Bid = Decimal::FromScaled(75000000000 + seed);
        t.BidVolume = Decimal::FromScaled(10000000);
        t.Ask = Decimal::FromScaled(75001000000 + seed);
        t.AskVolume = Decimal::FromScaled(12000000);
        t.Volatility = Decimal::FromScaled(31500000);
        t.Last = Decimal::FromScaled(75000500000);
        t.LastVolume = Decimal::FromScaled(1000000);
        t.LastTime = boost::posix_time::ptime(boost::gregorian::date(2021, 3, 1),
                                              boost::posix_time::microseconds(36000000000LL + seed));
        t.OpenInterest = Decimal::FromScaled(123456000000);
        t.DayVolume = Decimal::FromScaled(987654000000);
        for (int r = 0; r < 5; ++r) {
            sub.Depth[r - 2] = {Decimal::FromScaled(75000000000 + r * 1000000), Decimal::FromScaled(r * 3000000),
                                r < 2};
        }
        feed->Subscriptions.push_back(std::move(sub));
    }
    return feed;
}

struct FeedBatch {
    std::string bytes;
    std::size_t packets = 0;
};

const FeedBatch& OneMiBBatch()
{
    static const FeedBatch batch = [] {
        Remote::RegisterPacketTypes();
        Remote::PacketList list;
        FeedBatch b;
        // Grow the list until its encoding (a count, then the packets)
        // reaches 1 MiB.
        std::size_t size = 4;
        for (int i = 0; size < (std::size_t{1} << 20); ++i) {
            list.push_back(MakeFeed(i));
            size += SF::ToBytes(list.back()).size();
        }
        b.bytes = SF::ToBytes(list);
        b.packets = list.size();
        return b;
    }();
    return batch;
}

void BM_DecodeFeedBatch(benchmark::State& state)
{
    const FeedBatch& batch = OneMiBBatch();
    for (auto _ : state) {
        Remote::PacketList list;
        SF::FromBytes(batch.bytes, list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch.packets));
    state.counters["batch_bytes"] = static_cast<double>(batch.bytes.size());
    state.counters["batch_packets"] = static_cast<double>(batch.packets);
}
BENCHMARK(BM_DecodeFeedBatch)->Unit(benchmark::kMillisecond);

struct FeedSink {
    std::uint64_t subscriptions = 0;
    void OnFeed(const Remote::FeedResponse& p) { subscriptions += p.Subscriptions.size(); }
};

void BM_DecodeAndDispatchFeedBatch(benchmark::State& state)
{
    const FeedBatch& batch = OneMiBBatch();
    FeedSink sink;
    Remote::PacketHandlerRegistry registry;
    registry.RegisterHandler(&sink, &FeedSink::OnFeed);
    for (auto _ : state) {
        Remote::PacketList list;
        SF::FromBytes(batch.bytes, list);
        for (const auto& p : list)
            registry.RunPacketHandler(*p);
    }
    benchmark::DoNotOptimize(sink.subscriptions);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch.packets));
}
BENCHMARK(BM_DecodeAndDispatchFeedBatch)->Unit(benchmark::kMillisecond);

}  // namespace
