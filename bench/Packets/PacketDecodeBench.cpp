// Decoding batches of quote-feed packets as the packet pump receives them,
// side by side with a bounds-checked hand-written loop over the same bytes;
// decoding plus dispatch to a handler; encoding a packet list with the
// share of the polymorphic type lookup; and a running strategies' stream of
// packets decoded into new lists or into one list read over from batch to
// batch. Allocations are counted by the program's own operator new.
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "bench/Common/CountingNew.h"
#include "bench/Common/Interleaved.h"
#include "Platform/Rpc/Archive.h"
#include "Platform/Rpc/Init.h"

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
        t.Bid = Decimal::FromCount(75000000000 + seed);
        t.BidVolume = Decimal::FromCount(10000000);
        t.Ask = Decimal::FromCount(75001000000 + seed);
        t.AskVolume = Decimal::FromCount(12000000);
        t.Volatility = Decimal::FromCount(31500000);
        t.Last = Decimal::FromCount(75000500000);
        t.LastVolume = Decimal::FromCount(1000000);
        t.LastTime = boost::posix_time::ptime(boost::gregorian::date(2021, 3, 1),
                                              boost::posix_time::microseconds(36000000000LL + seed));
        t.OpenInterest = Decimal::FromCount(123456000000);
        t.DayVolume = Decimal::FromCount(987654000000);
        for (int r = 0; r < 5; ++r) {
            sub.Depth[r - 2] = {Decimal::FromCount(75000000000 + r * 1000000), Decimal::FromCount(r * 3000000), r < 2};
        }
        feed->Subscriptions.push_back(std::move(sub));
    }
    return feed;
}

struct FeedBatch {
    std::string bytes;
    std::size_t packets = 0;
};

// A packet list whose encoding (a count, then the packets) reaches size.
FeedBatch MakeBatch(std::size_t size)
{
    Remote::RegisterPacketTypes();
    Remote::PacketList list;
    FeedBatch b;
    std::size_t total = 4;
    for (int i = 0; total < size; ++i) {
        list.push_back(MakeFeed(i));
        total += SF::ToBytes(list.back()).size();
    }
    b.bytes = SF::ToBytes(list);
    b.packets = list.size();
    return b;
}

// A smoke run takes a 64th of each size.
const FeedBatch& Batch(int mib)
{
    const int shift = Bench::Smoke() ? 14 : 20;
    static const FeedBatch one = MakeBatch(std::size_t{1} << shift);
    static const FeedBatch sixteen = MakeBatch(std::size_t{16} << shift);
    if (mib == 64) {
        static const FeedBatch sixtyFour = MakeBatch(std::size_t{64} << shift);
        return sixtyFour;
    }
    return mib == 1 ? one : sixteen;
}

// The kit's start, as the program runs it before its first connection (it
// sets the allocator up for large batches).
const RCF::RcfInit kRcf;

// The baseline: the same fields read by hand, every read bounds-checked, into
// plain structures that the next batch reuses.
class HandReader {
public:
    HandReader(const char* data, std::size_t size) : p_(data), end_(data + size) {}

    template <class T>
    T Get()
    {
        if (static_cast<std::size_t>(end_ - p_) < sizeof(T))
            throw std::runtime_error("truncated");
        T v;
        std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        return v;
    }
    std::uint32_t Count()
    {
        const auto n = Get<std::uint32_t>();
        if (n > static_cast<std::size_t>(end_ - p_))
            throw std::runtime_error("count");
        return n;
    }
    bool Flag()
    {
        const auto b = Get<std::uint8_t>();
        if (b > 1)
            throw std::runtime_error("flag");
        return b != 0;
    }
    std::string_view Text()
    {
        const auto n = Count();
        std::string_view s(p_, n);
        p_ += n;
        return s;
    }
    bool AtEnd() const { return p_ == end_; }

private:
    const char* p_;
    const char* end_;
};

struct HandTick {
    std::uint8_t Mask = 0;
    std::int64_t Bid = 0, BidVolume = 0, Ask = 0, AskVolume = 0, Volatility = 0, Last = 0, LastVolume = 0;
    std::uint64_t LastTime = 0;
    std::int64_t OpenInterest = 0, DayVolume = 0;
};
struct HandRow {
    std::int64_t Key = 0, Price = 0, Volume = 0;
    bool IsBuy = false;
};
struct HandSub {
    std::uint16_t RequestId = 0;
    HandTick Tick;
    std::uint32_t FirstRow = 0, Rows = 0;
};
struct HandBatch {
    std::vector<std::uint32_t> FirstSub;  // per packet
    std::vector<HandSub> Subs;
    std::vector<HandRow> Rows;
};

void HandDecode(const std::string& bytes, HandBatch& out)
{
    out.FirstSub.clear();
    out.Subs.clear();
    out.Rows.clear();
    HandReader r(bytes.data(), bytes.size());
    const std::uint32_t packets = r.Count();
    for (std::uint32_t i = 0; i < packets; ++i) {
        if (!r.Flag() || r.Text() != "5")
            throw std::runtime_error("not a feed packet");
        out.FirstSub.push_back(static_cast<std::uint32_t>(out.Subs.size()));
        const std::uint32_t subs = r.Count();
        for (std::uint32_t s = 0; s < subs; ++s) {
            HandSub& sub = out.Subs.emplace_back();
            sub.RequestId = r.Get<std::uint16_t>();
            HandTick& t = sub.Tick;
            t.Mask = r.Get<std::uint8_t>();
            if (t.Mask & 0x01)
                t.Bid = r.Get<std::int64_t>();
            if (t.Mask & 0x02)
                t.BidVolume = r.Get<std::int64_t>();
            if (t.Mask & 0x04)
                t.Ask = r.Get<std::int64_t>();
            if (t.Mask & 0x08)
                t.AskVolume = r.Get<std::int64_t>();
            if (t.Mask & 0x20)
                t.Volatility = r.Get<std::int64_t>();
            if (t.Mask & 0x10) {
                t.Last = r.Get<std::int64_t>();
                t.LastVolume = r.Get<std::int64_t>();
                t.LastTime = r.Get<std::uint64_t>();
                t.OpenInterest = r.Get<std::int64_t>();
                t.DayVolume = r.Get<std::int64_t>();
            }
            sub.FirstRow = static_cast<std::uint32_t>(out.Rows.size());
            sub.Rows = r.Count();
            for (std::uint32_t k = 0; k < sub.Rows; ++k) {
                HandRow& row = out.Rows.emplace_back();
                row.Key = r.Get<std::int64_t>();
                row.Price = r.Get<std::int64_t>();
                row.Volume = r.Get<std::int64_t>();
                row.IsBuy = r.Flag();
            }
        }
    }
    if (!r.AtEnd())
        throw std::runtime_error("trailing bytes");
}

void Decode(const std::string& bytes, Remote::PacketList& list)
{
    SF::Archive ar(bytes.data(), bytes.size());
    ar& list;
    ar.ExpectEnd();
}

void BM_DecodeFeedBatch(benchmark::State& state)
{
    const FeedBatch& batch = Batch(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Remote::PacketList list;
        Decode(batch.bytes, list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch.packets));
    state.counters["batch_packets"] = static_cast<double>(batch.packets);
}
BENCHMARK(BM_DecodeFeedBatch)->ArgName("MiB")->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_HandDecodeFeedBatch(benchmark::State& state)
{
    const FeedBatch& batch = Batch(static_cast<int>(state.range(0)));
    // Warm, as the loop runs in a stream of batches: a large batch is timed
    // in one iteration, which must not be the one that sizes the vectors.
    HandBatch out;
    HandDecode(batch.bytes, out);
    for (auto _ : state) {
        HandDecode(batch.bytes, out);
        benchmark::DoNotOptimize(out.Subs.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch.packets));
}
BENCHMARK(BM_HandDecodeFeedBatch)->ArgName("MiB")->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// The time of one call of f after an untimed call of it: what a stream of
// like calls costs each, whatever ran before.
template <class F>
double WarmNanosOf(F&& f)
{
    f();
    return Bench::NanosOf(f);
}

// The figures of the decoder against the hand-written loop, as medians of
// interleaved rounds: into a reused batch, into a fresh one, and into a fresh
// one after a decode of another size has churned the heap. Every contender but
// the churned one runs once untimed before its timed run, so that none of them
// pays for the caches the churn before it evicted. Counters:
//   ratio_reused, ratio_fresh, ratio_churned   decoder / hand-written loop
//   history                                    churned / fresh
//   allocs_per_packet                          on a reused batch
void BM_DecodeRatio(benchmark::State& state)
{
    const FeedBatch& batch = Batch(static_cast<int>(state.range(0)));
    // The churn before the churned contender: a decode of another size (the
    // largest for the others, 16 MiB for the largest).
    const FeedBatch& other = Batch(state.range(0) == 64 ? 16 : 64);
    const int rounds = state.range(0) == 1 ? 41 : state.range(0) == 16 ? 11 : 5;
    Remote::PacketList reused;
    Decode(batch.bytes, reused);
    HandBatch hand;
    HandDecode(batch.bytes, hand);
    std::array<double, 4> m{};
    for (auto _ : state) {
        m = Bench::InterleavedMedians<4>(rounds,
                                         {[&] { return WarmNanosOf([&] { HandDecode(batch.bytes, hand); }); },
                                          [&] { return WarmNanosOf([&] { Decode(batch.bytes, reused); }); },
                                          [&] {
                                              return WarmNanosOf([&] {
                                                  Remote::PacketList fresh;
                                                  Decode(batch.bytes, fresh);
                                              });
                                          },
                                          [&] {
                                              {
                                                  Remote::PacketList churn;
                                                  Decode(other.bytes, churn);
                                              }
                                              return Bench::NanosOf([&] {
                                                  Remote::PacketList fresh;
                                                  Decode(batch.bytes, fresh);
                                              });
                                          }});
    }
    const std::uint64_t before = Bench::Allocations();
    Decode(batch.bytes, reused);
    const std::uint64_t allocations = Bench::Allocations() - before;
    state.counters["hand_ms"] = m[0] / 1e6;
    state.counters["decode_ms"] = m[1] / 1e6;
    state.counters["ratio_reused"] = m[1] / m[0];
    state.counters["ratio_fresh"] = m[2] / m[0];
    state.counters["ratio_churned"] = m[3] / m[0];
    state.counters["history"] = m[3] / m[2];
    state.counters["allocs_per_packet"] = static_cast<double>(allocations) / static_cast<double>(batch.packets);
    state.counters["wire_bytes_per_packet"] =
        static_cast<double>(batch.bytes.size()) / static_cast<double>(batch.packets);
}
BENCHMARK(BM_DecodeRatio)->ArgName("MiB")->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

struct FeedSink {
    std::uint64_t subscriptions = 0;
    void OnFeed(const Remote::FeedResponse& p) { subscriptions += p.Subscriptions.size(); }
};

void BM_DecodeAndDispatchFeedBatch(benchmark::State& state)
{
    const FeedBatch& batch = Batch(1);
    FeedSink sink;
    Remote::PacketHandlerRegistry registry;
    registry.RegisterHandler(&sink, &FeedSink::OnFeed);
    Remote::PacketList list;
    for (auto _ : state) {
        Decode(batch.bytes, list);
        for (const auto& p : list)
            registry.RunPacketHandler(*p);
    }
    benchmark::DoNotOptimize(sink.subscriptions);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch.packets));
}
BENCHMARK(BM_DecodeAndDispatchFeedBatch)->Unit(benchmark::kMillisecond);

// A list of 500 packets of several types, as a server's queue holds them.
Remote::PacketList MixedList()
{
    Remote::RegisterPacketTypes();
    Remote::PacketList list;
    for (int i = 0; i < 500; ++i) {
        switch (i % 4) {
        case 0: list.push_back(MakeFeed(i)); break;
        case 1: {
            auto p = std::make_shared<Remote::UpdateOrderResponse>();
            p->Status = 3;
            p->ID = 1000000 + i;
            list.push_back(p);
            break;
        }
        case 2: {
            auto p = std::make_shared<Remote::VMChangedResponse>();
            p->Account = "A-" + std::to_string(i % 7);
            p->Ticker = "SiZ5";
            p->AccountVM = Decimal::FromCount(123456789 + i);
            list.push_back(p);
            break;
        }
        default: {
            auto p = std::make_shared<Remote::GMResponse>();
            p->RequestId = static_cast<std::uint64_t>(i);
            p->GM = Decimal::FromCount(5000000000 + i);
            list.push_back(p);
            break;
        }
        }
    }
    return list;
}

// Encoding 500 packets, and the share of that time which the polymorphic type
// lookups of those packets take (counter lookup_share).
void BM_EncodeList(benchmark::State& state)
{
    const Remote::PacketList list = MixedList();
    std::string out;
    const SF::detail::PolyTable* table = SF::detail::polyTable<Remote::IPacket>();
    auto encode = [&] {
        out.clear();
        SF::Archive ar(out);
        ar& list;
        benchmark::DoNotOptimize(out.data());
    };
    auto lookups = [&] {
        for (const auto& p : list)
            benchmark::DoNotOptimize(SF::detail::findPolyByType(table, typeid(*p)));
    };
    encode();
    for (auto _ : state)
        encode();
    constexpr int kRepeat = 20;
    const auto m = Bench::InterleavedMedians<2>(31,
                                                {[&] {
                                                     return Bench::NanosOf([&] {
                                                         for (int i = 0; i < kRepeat; ++i)
                                                             encode();
                                                     });
                                                 },
                                                 [&] {
                                                     return Bench::NanosOf([&] {
                                                         for (int i = 0; i < kRepeat; ++i)
                                                             lookups();
                                                     });
                                                 }});
    state.counters["lookup_share"] = m[1] / m[0];
    state.counters["encode_us"] = m[0] / kRepeat / 1e3;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_EncodeList)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A running strategies' stream as the packet pump gets it: strategy figures
// (an update of kind 1000, a dozen reported values), strategy orders, order
// states, log rows and new orders, in batches of 600 and of 60 packets in turn
// (a poll after a busy turn, then the one at once after it).
std::vector<std::string> StrategyBatches()
{
    Remote::RegisterPacketTypes();
    std::vector<std::string> batches;
    int serial = 0;
    for (std::size_t size : {600u, 60u, 600u, 60u}) {
        Remote::PacketList list;
        for (std::size_t i = 0; i < size; ++i, ++serial) {
            const std::string n = std::to_string(serial % 997) + "." + std::to_string(1000003 * serial % 99991);
            const Core::Uuid id = Core::Uuid::New();
            switch (serial % 12) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4: {
                auto p = std::make_shared<Remote::StrategyUpdateResponse>();
                p->StrategyId = id;
                p->UpdateKind = 1000;
                for (const char* name : {"SharesRest", "TPrice", "BidVol", "AskVol", "LastVol", "ExpectedOrderPrice",
                                         "UseVolatility", "CurOptPrice", "CurOptDelta", "CurrentDelta", "StrikeValue"})
                    p->Values[name] = n + "123456789";
                list.push_back(p);
                break;
            }
            case 5:
            case 6: {
                auto p = std::make_shared<Remote::StrategyUpdateResponse>();
                p->StrategyId = id;
                p->UpdateKind = 101;
                p->Values = {{"Ticker", "SiH1"}, {"ID", std::to_string(serial)}, {"Price", n}, {"Shares", "1"}};
                list.push_back(p);
                break;
            }
            case 7:
            case 8: {
                auto p = std::make_shared<Remote::UpdateOrderResponse>();
                p->OrderId = id;
                p->Status = serial % 3 == 0 ? 8 : 3;
                p->ID = serial;
                if (p->Status == 8)
                    p->Comment = "not enough money on the account";
                list.push_back(p);
                break;
            }
            case 9:
            case 10: {
                auto p = std::make_shared<Remote::StrategyLogResponse>();
                p->StrategyId = id;
                p->Row.Ticker = "SiH1";
                p->Row.Message = "order " + std::to_string(serial) + " placed at " + n;
                p->Row.Num = static_cast<std::uint16_t>(serial);
                list.push_back(p);
                break;
            }
            default: {
                auto p = std::make_shared<Remote::AddOrderResponse>();
                p->Order.OrderId = id;
                p->Order.ID = serial;
                p->Order.Ticker = "SiH1";
                p->Order.Account = "A-1";
                p->Order.Comment = "strategy order";
                list.push_back(p);
                break;
            }
            }
        }
        batches.push_back(SF::ToBytes(list));
    }
    return batches;
}

// Decoding the stream: into a new list each batch (reuse 0), or as the client
// does, into one list with a store for what a batch leaves over, after the
// hand-off's copy of the list is gone (reuse 1). Counter allocs_per_packet.
void BM_DecodeStrategyBatches(benchmark::State& state)
{
    static const std::vector<std::string> batches = StrategyBatches();
    const bool reuse = state.range(0) != 0;
    Remote::PacketList list;
    SF::ReadSpares spares;
    std::size_t packets = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        for (const std::string& bytes : batches) {
            if (!reuse)
                list = {};
            const std::uint64_t before = Bench::Allocations();
            SF::Archive ar(bytes.data(), bytes.size());
            if (reuse)
                ar.UseSpares(spares);
            ar& list;
            ar.ExpectEnd();
            allocations += Bench::Allocations() - before;
            packets += list.size();
            auto handedOff = std::make_shared<const Remote::PacketList>(list);
            benchmark::DoNotOptimize(handedOff->data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(packets));
    state.counters["allocs_per_packet"] = static_cast<double>(allocations) / static_cast<double>(packets);
}
BENCHMARK(BM_DecodeStrategyBatches)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
