// The feed's hot path: batches of quote-feed packets decoded, dispatched by
// the session's registry and applied by the data feed into a catalogue of
// 2,000 instruments, each with a quote listener and a depth listener; decode
// alone for the share of applying. And the instrument list: one packet with
// 20,000 options built, filed into series and registered. Allocations are
// counted by the program's own operator new.
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sstream>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/InstrumentFeed.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentSelector.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Rpc/Archive.h"
#include "Platform/Rpc/Init.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "bench/Common/CountingNew.h"
#include "bench/Common/Interleaved.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace {

using Remote::Decimal;

constexpr int kInstruments = 2000;

const RCF::RcfInit kRcf;

Decimal Dec(double v)
{
    return Decimal::FromDouble(v, Decimal::OutOfRange::Throw);
}

// The module's classes, the session's registry with the feed's handlers, a
// server port that accepts every call, and the catalogue with its listeners.
struct Market {
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
    std::vector<sigslot::connection> listeners;  // for the run
    std::uint64_t ticks = 0;
    std::uint64_t levels = 0;

    Market()
    {
        Core::Meta::RegisterProgramClasses();
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        Core::Meta::RegisterClasses(Domain::InstrumentsClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        Remote::RegisterPacketTypes();
        Domain::InstrumentsModule().install(session, ServicesTest::CatalogueServices());
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
        Remote::ServerPort::Instance().Call = [](const Remote::SessionCall&) {};

        Remote::SecBoardsResponse boards;
        boards.Boards = {{4, "FORTS"}};
        packets.RunPacketHandler(boards);
        Remote::InitialInstrumentsResponse list;
        for (int i = 0; i < kInstruments; ++i) {
            Exchange::InstrumentDataEx r;
            r.Type = Exchange::InstrumentType::Futures;
            r.Ticker = "F" + std::to_string(i);
            r.BoardCode = "4";
            r.PriceStep = Dec(0.5);
            list.Instruments.push_back(r);
        }
        packets.RunPacketHandler(list);
        for (int i = 0; i < kInstruments; ++i) {
            auto instrument = Exchange::FindInstrument("F" + std::to_string(i));
            listeners.emplace_back(instrument->GetQuoteSignal().connect(
                [this](const Exchange::Instrument&, const Exchange::QuoteChange&) { ++ticks; }));
            listeners.emplace_back(
                instrument->GetMarketDepth().Changed.connect([this](const Exchange::MarketDepth&, const std::int64_t&,
                                                                    const Exchange::MarketDepthRecord&) { ++levels; }));
        }
    }
};

Market& TheMarket()
{
    static Market market;
    return market;
}

// About 1 MiB (a 64th in a smoke run) of feed packets over the catalogue's
// request ids: moving quotes, trades now and then, depth levels changing.
struct Corpus {
    std::string bytes;
    std::size_t entries = 0;
};

// Entries over request ids 1 to ids.
Corpus MakeFeedCorpus(int ids)
{
    Remote::RegisterPacketTypes();
    const std::size_t size = std::size_t{1} << (Bench::Smoke() ? 14 : 20);
    Remote::PacketList list;
    Corpus c;
    std::size_t total = 4;
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    while (total < size) {
        auto feed = std::make_shared<Remote::FeedResponse>();
        for (int s = 0; s < 8; ++s) {
            Remote::FeedSubscriptionData sub;
            sub.RequestId = static_cast<std::uint16_t>(1 + next() % static_cast<std::uint32_t>(ids));
            Exchange::Tick& t = sub.Tick;
            t.Mask = next() % 4 == 0 ? 0x1F : 0x0F;
            const double mid = 1000 + static_cast<double>(next() % 400) * 0.5;
            t.Bid = Dec(mid - 0.5);
            t.BidVolume = Dec(1 + next() % 50);
            t.Ask = Dec(mid + 0.5);
            t.AskVolume = Dec(1 + next() % 50);
            t.Last = Dec(mid);
            t.LastVolume = Dec(1 + next() % 5);
            t.LastTime = boost::posix_time::ptime(boost::gregorian::date(2026, 12, 14),
                                                  boost::posix_time::seconds(next() % 86400));
            t.OpenInterest = Dec(10000 + next() % 100);
            t.DayVolume = Dec(50000 + next() % 1000);
            for (int r = 0; r < 3; ++r)
                sub.Depth[static_cast<std::int64_t>(next() % 20)] = {Dec(mid + r), Dec(next() % 100), r % 2 == 0};
            feed->Subscriptions.push_back(std::move(sub));
            ++c.entries;
        }
        list.push_back(feed);
        total += SF::ToBytes(list.back()).size();
    }
    c.bytes = SF::ToBytes(list);
    return c;
}

const Corpus& FeedCorpus()
{
    static const Corpus corpus = MakeFeedCorpus(kInstruments);
    return corpus;
}

void Decode(const std::string& bytes, Remote::PacketList& list)
{
    SF::Archive ar(bytes.data(), bytes.size());
    ar& list;
    ar.ExpectEnd();
}

void BM_DecodeFeedCorpus(benchmark::State& state)
{
    const Corpus& corpus = FeedCorpus();
    Remote::PacketList list;
    for (auto _ : state) {
        Decode(corpus.bytes, list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.entries));
}
BENCHMARK(BM_DecodeFeedCorpus)->Unit(benchmark::kMillisecond);

// Decode, dispatch and apply; counters: allocations per applied entry once
// warm, and the cost of applying over the cost of decoding.
void BM_ApplyFeedCorpus(benchmark::State& state)
{
    Market& market = TheMarket();
    const Corpus& corpus = FeedCorpus();
    Remote::PacketList list;
    const auto run = [&] {
        Decode(corpus.bytes, list);
        for (const auto& p : list)
            market.packets.RunPacketHandler(*p);
    };
    run();  // warm: every level and every slot exists
    run();
    const std::uint64_t before = Bench::Allocations();
    double decodeNanos = 0, totalNanos = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Decode(corpus.bytes, list);
        const auto t1 = std::chrono::steady_clock::now();
        for (const auto& p : list)
            market.packets.RunPacketHandler(*p);
        const auto t2 = std::chrono::steady_clock::now();
        decodeNanos += std::chrono::duration<double, std::nano>(t1 - t0).count();
        totalNanos += std::chrono::duration<double, std::nano>(t2 - t0).count();
    }
    const double entries = static_cast<double>(state.iterations() * corpus.entries);
    state.SetItemsProcessed(static_cast<std::int64_t>(entries));
    state.counters["allocs_per_entry"] = static_cast<double>(Bench::Allocations() - before) / entries;
    state.counters["apply_over_decode"] = (totalNanos - decodeNanos) / decodeNanos;
    state.counters["ticks_told"] = static_cast<double>(market.ticks);
    benchmark::DoNotOptimize(market.levels);
}
BENCHMARK(BM_ApplyFeedCorpus)->Unit(benchmark::kMillisecond);

// A decoded corpus replayed as a live feed brings it: every entry changes
// what its instrument shows.
struct Replay {
    Remote::PacketList packets;
    std::size_t entries = 0;

    void Take(const std::string& bytes)
    {
        Decode(bytes, packets);
        for (const auto& p : packets)
            entries += static_cast<Remote::FeedResponse&>(*p).Subscriptions.size();
    }
};

// New values for replayed entries, given (untimed) in the order they are
// then applied, over all the corpora that share request ids: the n-th entry
// of a request id quotes the n-th price of a walk of 400 steps, with volumes,
// trade and depth rows of its own, so that no entry repeats what its
// instrument holds.
class Renewal {
public:
    void Renew(const Remote::PacketList& packets, std::size_t from, std::size_t to)
    {
        const boost::posix_time::ptime day(boost::gregorian::date(2026, 12, 14));
        for (std::size_t p = from; p < to; ++p)
            for (auto& e : static_cast<Remote::FeedResponse&>(*packets[p]).Subscriptions) {
                if (e.RequestId >= given_.size())
                    given_.resize(e.RequestId + std::size_t{1});
                const std::uint32_t n = given_[e.RequestId]++;
                Exchange::Tick& t = e.Tick;
                const double mid = 1000 + static_cast<double>(n % 400) * 0.5;
                t.Bid = Dec(mid - 0.5);
                t.BidVolume = Dec(1 + n % 50);
                t.Ask = Dec(mid + 0.5);
                t.AskVolume = Dec(1 + (n + 25) % 50);
                t.Last = Dec(mid);
                t.LastVolume = Dec(1 + n % 5);
                t.LastTime = day + boost::posix_time::seconds(n % 86400);
                t.OpenInterest = Dec(10000 + n % 100);
                t.DayVolume = Dec(50000 + n);
                int r = 0;
                for (auto& [key, row] : e.Depth) {
                    row.Price = Dec(mid + r++);
                    row.Volume = Dec(1 + (n + static_cast<std::uint32_t>(key)) % 97);
                }
            }
    }

private:
    std::vector<std::uint32_t> given_;  // by request id: entries given so far
};

// Applying alone (the packets decoded beforehand) as the catalogue grows:
// the same kind of corpus spread over the first 10, 1,000 and 10,000
// instruments with listeners, every entry a change. Applying an entry should
// cost about the same whatever the catalogue: the entry's request id finds
// its subscription in a flat table.
// Each round gives the three corpora new values (untimed), then applies them
// side by side in slices of a few packets: a slice of each size in turn, the
// size that goes first turning with every slice, each slice timed on its own.
// A size's figure for the round is the time of its slices over its entries:
// the sizes of a round are timed within a few hundred microseconds of each
// other, so that a spell of load on the machine weighs on all of them alike,
// and each starts its slices from the same state of the caches (the round's
// renewals behind, the other sizes' slices between).
// Counters: ns per entry at each size (the medians of the rounds), and ratio,
// the cost at 10,000 over the cost at 10 (the median of the rounds' own
// ratios).
void BM_ApplyFeedByCatalogueSize(benchmark::State& state)
{
    Market& market = TheMarket();
    const int largest = Bench::Smoke() ? kInstruments : 10000;
    // More futures with listeners: request ids follow on from the market's.
    for (int i = kInstruments; i < largest; ++i) {
        Exchange::InstrumentDataEx r;
        r.Type = Exchange::InstrumentType::Futures;
        r.Ticker = "F" + std::to_string(i);
        r.BoardCode = "4";
        r.PriceStep = Dec(0.5);
        Remote::InitialInstrumentsResponse list;
        list.Instruments.push_back(r);
        market.packets.RunPacketHandler(list);
        auto instrument = Exchange::FindInstrument(r.Ticker);
        market.listeners.emplace_back(instrument->GetQuoteSignal().connect(
            [&market](const Exchange::Instrument&, const Exchange::QuoteChange&) { ++market.ticks; }));
        market.listeners.emplace_back(instrument->GetMarketDepth().Changed.connect(
            [&market](const Exchange::MarketDepth&, const std::int64_t&, const Exchange::MarketDepthRecord&) {
                ++market.levels;
            }));
    }
    constexpr int kSizes = 3;
    const int sizes[kSizes] = {10, Bench::Smoke() ? 100 : 1000, largest};
    std::array<Replay, kSizes> corpora;
    for (int k = 0; k < kSizes; ++k)
        corpora[k].Take(MakeFeedCorpus(sizes[k]).bytes);
    // 64 packets of 8 entries: a slice takes about a hundred microseconds,
    // far beyond the cost of reading the clock.
    constexpr std::size_t kSlice = 64;
    std::size_t slices = 0;
    for (const Replay& c : corpora)
        slices = std::max(slices, (c.packets.size() + kSlice - 1) / kSlice);
    // Every slice of a round in the order it is applied: the size, and
    // the packets from and to.
    struct Slice {
        int size;
        std::size_t from, to;
    };
    std::vector<Slice> order;
    for (std::size_t slice = 0; slice < slices; ++slice)
        for (int turn = 0; turn < kSizes; ++turn) {
            const int k = static_cast<int>((slice + static_cast<std::size_t>(turn)) % kSizes);
            const std::size_t from = std::min(slice * kSlice, corpora[k].packets.size());
            order.push_back({k, from, std::min(from + kSlice, corpora[k].packets.size())});
        }
    Renewal renewal;
    std::uint64_t applied = 0;
    // One round; each size's time per entry.
    auto round = [&] {
        for (const Slice& s : order)
            renewal.Renew(corpora[s.size].packets, s.from, s.to);
        std::array<double, kSizes> nanos{};
        for (const Slice& s : order)
            nanos[s.size] += Bench::NanosOf([&] {
                for (std::size_t p = s.from; p < s.to; ++p)
                    market.packets.RunPacketHandler(*corpora[s.size].packets[p]);
            });
        for (int k = 0; k < kSizes; ++k) {
            applied += corpora[k].entries;
            nanos[k] /= static_cast<double>(corpora[k].entries);
        }
        return nanos;
    };
    round();  // warm: every level and every slot exists
    const std::uint64_t ticksBefore = market.ticks;
    applied = 0;
    std::array<std::vector<double>, kSizes> perEntry;
    std::vector<double> ratios;
    for (auto _ : state)
        for (int r = 0, rounds = Bench::Smoke() ? 1 : 201; r < rounds; ++r) {
            const auto nanos = round();
            for (int k = 0; k < kSizes; ++k)
                perEntry[k].push_back(nanos[k]);
            ratios.push_back(nanos[2] / nanos[0]);
        }
    state.counters["ns_per_entry_10"] = Bench::Median(perEntry[0]);
    state.counters["ns_per_entry_1000"] = Bench::Median(perEntry[1]);
    state.counters["ns_per_entry_10000"] = Bench::Median(perEntry[2]);
    state.counters["ratio"] = Bench::Median(ratios);
    // Every entry told its instrument's listener of a change.
    state.counters["changed_share"] = static_cast<double>(market.ticks - ticksBefore) / static_cast<double>(applied);
}
BENCHMARK(BM_ApplyFeedByCatalogueSize)->Iterations(1)->Unit(benchmark::kMillisecond);

// One instrument list of an index with 10 futures, each with 2 expiries of
// `strikes` strikes (500 by default), calls and puts: 40 options a strike,
// 20,000 by default (a 64th in a smoke run).
Remote::InitialInstrumentsResponse BigList(const std::string& prefix, int strikes = 500)
{
    if (Bench::Smoke())
        strikes = std::max(strikes / 64, 1);
    Remote::InitialInstrumentsResponse list;
    Exchange::InstrumentDataEx index;
    index.Type = Exchange::InstrumentType::Index;
    index.Ticker = prefix + "IDX";
    index.BoardCode = "4";
    const auto today = boost::posix_time::second_clock::universal_time().date();
    for (int f = 0; f < 10; ++f) {
        Exchange::InstrumentDataEx futures;
        futures.Type = Exchange::InstrumentType::Futures;
        futures.Ticker = prefix + "F" + std::to_string(f);
        futures.BoardCode = "4";
        futures.PriceStep = Dec(1);  // a futures without a step is refused, with its options
        futures.ExpDate = boost::posix_time::ptime(today + boost::gregorian::days(100 + f));
        for (int e = 0; e < 2; ++e) {
            for (bool put : {false, true}) {
                Exchange::InstrumentDataEx group;
                group.Type = Exchange::InstrumentType::OptionGroup;
                group.BoardCode = "4";
                group.IsPut = put;
                group.LotVolume = 1;
                group.PriceStep = Dec(0.01);
                group.ExpDate = boost::posix_time::ptime(today + boost::gregorian::days(30 + 30 * e));
                for (int k = 0; k < strikes; ++k) {
                    Exchange::InstrumentDataEx option;
                    option.Type = Exchange::InstrumentType::Option;
                    option.Ticker = futures.Ticker + (put ? "P" : "C") + std::to_string(e) + "_" + std::to_string(k);
                    option.Strike = Dec(1000 + 5 * k);
                    group.Derived.push_back(std::move(option));
                }
                futures.Derived.push_back(std::move(group));
            }
        }
        index.Derived.push_back(std::move(futures));
    }
    list.Instruments.push_back(std::move(index));
    return list;
}

void BM_InitialInstruments20k(benchmark::State& state)
{
    Market& market = TheMarket();
    static int round = 0;  // new tickers in every round, also across repetitions
    std::vector<Remote::InitialInstrumentsResponse> lists;
    for (std::int64_t i = 0; i < state.max_iterations; ++i)
        lists.push_back(BigList("L" + std::to_string(round++) + "_"));
    std::size_t next = 0;
    const std::size_t before = Exchange::InstrumentProvider::GetInstance()->Instruments().size();
    const std::uint64_t allocations = Bench::Allocations();
    const std::size_t heap = mallinfo2().uordblks;
    for (auto _ : state)
        market.packets.RunPacketHandler(lists[next++]);
    const std::size_t after = Exchange::InstrumentProvider::GetInstance()->Instruments().size();
    const double added = static_cast<double>(after - before);
    state.counters["instruments"] = static_cast<double>(after);
    // What each new instrument costs beside the object itself (which takes
    // long-lived memory, not the heap): allocations and heap bytes in use.
    state.counters["allocs_per_instrument"] = static_cast<double>(Bench::Allocations() - allocations) / added;
    state.counters["heap_bytes_per_instrument"] = static_cast<double>(mallinfo2().uordblks - heap) / added;
}
BENCHMARK(BM_InitialInstruments20k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The selector's search per keystroke over a catalogue of 20,000 or 200,000
// enabled options (the second argument; a 64th in a smoke run) and the
// futures above them, and nothing else: the enabled instruments are emptied
// and the catalogue of that size applied before the first case of its size.
// ResultCount 100: each keystroke is one set of SearchText, as the form
// makes it.
//   0 a ticker typed key by key ("SEL_F3C1_49"), options shown
//   1 a text that matches nothing
//   2 wildcards only ("*?" and "?*": everything matches)
//   3 a pattern of 20,000 characters
//   4 by name, a text found nowhere
// The time of one key is the inverse of items_per_second.
std::shared_ptr<Exchange::InstrumentSelector> TheSelector()
{
    static std::shared_ptr<Exchange::InstrumentSelector> selector = [] {
        TheMarket();
        // The choice texts of the module's metadata (its processes name
        // classes of the program, which this bench does not have).
        namespace ptree = boost::property_tree;
        ptree::ptree module, kept;
        std::istringstream in{std::string(Domain::InstrumentsModule().metainfo)};
        ptree::read_xml(in, module);
        for (const auto& [tag, element] : module.get_child("Metainfo"))
            if (tag == "Object" && element.get<std::string>("<xmlattr>.Class") == "InstrumentSelector") {
                ptree::ptree object;
                object.put_child("<xmlattr>", element.get_child("<xmlattr>"));
                object.put_child("Strings", element.get_child("Strings"));
                kept.add_child("Metainfo.Object", object);
            }
        std::ostringstream out;
        ptree::write_xml(out, kept);
        Core::Meta::BizObjFactory::Instance().LoadMetainfo(out.str());
        auto s = Exchange::InstrumentSelector::Create();
        s->SetMode(Core::bomWork);
        s->ShowOptions.Set(true);
        return s;
    }();
    return selector;
}

// The enabled instruments: the list of `options` options and nothing else.
void EnableCatalogue(std::int64_t options)
{
    static std::int64_t enabled = 0;
    if (enabled == options)
        return;
    auto* provider = Exchange::InstrumentProvider::GetInstance().get();
    provider->ClearEnabled();
    TheMarket().packets.RunPacketHandler(BigList("SEL_", static_cast<int>(options / 40)));
    enabled = options;
}

void BM_SelectorKeystroke(benchmark::State& state)
{
    auto selector = TheSelector();
    EnableCatalogue(state.range(1));
    std::vector<std::string> keys;
    std::string lookup = "by ticker";
    switch (state.range(0)) {
    case 0: {
        const std::string word = "SEL_F3C1_49";
        for (std::size_t n = 1; n <= word.size(); ++n)
            keys.push_back(word.substr(0, n));
        break;
    }
    case 1: keys = {"Q", "QQ", "QQQ", "QQQQ", "QQQQQ", "QQQQQQ"}; break;
    case 2: keys = {"*?", "?*"}; break;
    case 3: keys = {std::string(20000, 'A'), std::string(20000, 'B')}; break;
    default:
        lookup = "by name";
        keys = {"Q", "QQ", "QQQ", "QQQQ"};
        break;
    }
    selector->SearchText.Set("");
    selector->LookupType.SetValueText(lookup);
    std::size_t typed = 0, found = 0;
    for (auto _ : state) {
        for (const std::string& key : keys) {
            selector->SearchText.Set(key);
            found += selector->LookupInstruments.GetSize();
        }
        selector->SearchText.Set("");  // the box emptied: one more key
        typed += keys.size() + 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(typed));
    state.counters["found_per_key"] = static_cast<double>(found) / static_cast<double>(typed);
    state.counters["enabled"] =
        static_cast<double>(Exchange::InstrumentProvider::GetInstance()->EnabledInstruments().size());
}
// Every case of one size before the next size, so that each catalogue is
// built once.
BENCHMARK(BM_SelectorKeystroke)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (std::int64_t options : {20000, 200000})
            for (std::int64_t lookup = 0; lookup <= 4; ++lookup)
                b->Args({lookup, options});
    })
    ->Unit(benchmark::kMillisecond);

}  // namespace
