// SimServer's market seen from a client: a session proxy configured as the
// connect sequence does logs in over loopback, pumps and decodes what the
// market sends (the universe at login, ticks, books, time packets).
#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include "Platform/Rpc/Init.h"
#include "SimServer/Market/Market.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace std::chrono_literals;
using Proxy = Remote::RcfClient<Remote::ISession>;
using Type = Exchange::InstrumentType;
using Tick = Exchange::Tick;
namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

struct CertSet {
    TestPki::Pki pki;
    std::string serverPem = pki.MakeServer().string();
    std::string alice = pki.MakeClient("alice", "alice-pw").string();
};

CertSet& Certs()
{
    static CertSet certs;
    return certs;
}

// A Tuesday morning: the market's clock starts there.
const pt::ptime kStart(gr::date(2026, 3, 10), pt::hours(9) + pt::minutes(30));

template <class P>
std::shared_ptr<P> As(const Remote::PacketPtr& p)
{
    return std::dynamic_pointer_cast<P>(p);
}

// The order book of one request id as a client keeps it: levels by id,
// replaced by each row that arrives.
using Book = std::map<std::int64_t, Exchange::MarketDepthRecord>;

class MarketTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(7); }

    void TearDown() override
    {
        proxy_.reset();
        server_->Stop();
    }

    void Restart(std::uint64_t seed, std::chrono::milliseconds timeEvery = 0ms,
                 std::chrono::milliseconds barMinute = 60000ms)
    {
        if (server_)
            server_->Stop();
        SimServer::Options o;
        o.CertificateFile = Certs().serverPem;
        o.CaFile = Certs().pki.CaFile().string();
        o.Market = SimServer::Market::MarketOptions{
            .Seed = seed, .Tick = 100ms, .Instruments = 0, .Now = kStart, .BarMinute = barMinute};
        o.TimePacketEvery = timeEvery;
        server_ = std::make_unique<SimServer::Server>(o);
        server_->AddUser("alice", {});
        // The walk moves when the test steps it.
        server_->GetMarket()->SetPaused(true);
        server_->Start();
    }

    // Logs in and returns the packets of the login.
    Remote::PacketList Login()
    {
        Connect();
        auto r = proxy_->Login(RCF::Twoway, "alice", 20753, 20445, pt::ptime());
        EXPECT_EQ(r.Result, Remote::LoginResultEnum::Success);
        return proxy_->PumpNDO(RCF::Twoway);
    }

    void Connect()
    {
        proxy_ = std::make_unique<Proxy>(server_->Endpoint());
        RCF::ClientStub& stub = proxy_->getClientStub();
        stub.setConnectTimeoutMs(5000);
        stub.setRemoteCallTimeoutMs(5000);
        stub.setAutoReconnect(false);
        stub.instantiateTransport();
        stub.getTransport().setMaxIncomingMessageLength(104857600);
        stub.setCertificate(std::make_shared<RCF::PemCertificate>(Certs().alice, "alice-pw"));
        stub.setTransportProtocol(RCF::Tp_Ssl);
        stub.setEnableCompression(true);
        stub.setDefaultCallingSemantics(RCF::Oneway);
        stub.connect();
    }

    // One-way calls arrive in order before the next two-way call.
    Remote::PacketList Pump() { return proxy_->PumpNDO(RCF::Twoway); }

    // The feed entries of one pump by request id; fails on a second entry
    // of one request id.
    std::map<std::uint16_t, Remote::FeedSubscriptionData> Feed(const Remote::PacketList& packets)
    {
        std::map<std::uint16_t, Remote::FeedSubscriptionData> out;
        int feeds = 0;
        for (const auto& p : packets) {
            if (auto f = As<Remote::FeedResponse>(p)) {
                ++feeds;
                for (const auto& e : f->Subscriptions)
                    EXPECT_TRUE(out.emplace(e.RequestId, e).second) << "two entries of request " << e.RequestId;
            }
        }
        EXPECT_LE(feeds, 1);
        return out;
    }

    const SimServer::Market::Universe& U() { return server_->GetMarket()->GetUniverse(); }

    RCF::RcfInit init_;
    std::unique_ptr<SimServer::Server> server_;
    std::unique_ptr<Proxy> proxy_;
};

// Every record of a packet-3 tree with its parent.
void Walk(const Exchange::InstrumentDataEx& r, const Exchange::InstrumentDataEx* parent,
          std::vector<std::pair<const Exchange::InstrumentDataEx*, const Exchange::InstrumentDataEx*>>& out)
{
    out.emplace_back(&r, parent);
    for (const auto& d : r.Derived)
        Walk(d, &r, out);
}

TEST_F(MarketTest, LoginSendsBoardsCalendarInstrumentsFieldsAndListsInOrder)
{
    const Remote::PacketList packets = Login();
    std::vector<int> ids;
    for (const auto& p : packets)
        ids.push_back(p->GetPacketId());
    EXPECT_EQ(ids, (std::vector<int>{0, 37, 36, 3, 4, 35, 2}));
    ASSERT_EQ(packets.size(), 7u);

    auto boards = As<Remote::SecBoardsResponse>(packets[1]);
    EXPECT_EQ(boards->Boards, (std::unordered_map<std::uint8_t, std::string>{{1, "FORTS"}, {2, "CBOE"}, {3, "SIMX"}}));

    // The calendar counts the minutes from now to every expiry ahead.
    auto calendar = As<Remote::TradeCalendarResponse>(packets[2])->Calendar;
    EXPECT_EQ(calendar.CalcTime, kStart);
    EXPECT_EQ(calendar.YearMinutes, 525600u);
    const pt::ptime today18h45(kStart.date(), pt::hours(18) + pt::minutes(45));
    EXPECT_EQ(calendar.MinutesToExpiry.at(kStart.date()), (23 - 9) * 60 - 30u);
    EXPECT_EQ(calendar.MinutesToExpiry.at(kStart.date() + gr::days(7)),
              (today18h45 + gr::days(7) - kStart).total_seconds() / 60);
    EXPECT_EQ(calendar.MinutesToExpiry.at(kStart.date() + gr::days(91)),
              (today18h45 + gr::days(91) - kStart).total_seconds() / 60);
    EXPECT_EQ(calendar.MinutesToExpiry.count(kStart.date() - gr::days(1)), 0u);  // the expired futures

    // The tree of instruments.
    auto instruments = As<Remote::InitialInstrumentsResponse>(packets[3]);
    std::map<std::string, const Exchange::InstrumentDataEx*> top;
    for (const auto& r : instruments->Instruments)
        top[r.Ticker] = &r;
    ASSERT_EQ(top.size(), 5u);
    const auto& index = *top.at("SXI");
    EXPECT_EQ(index.Type, Type::Index);
    EXPECT_EQ(index.BoardCode, "1");
    ASSERT_EQ(index.Derived.size(), 2u);
    const std::vector<pt::ptime> expiries = {pt::ptime(kStart.date(), pt::hours(23)), today18h45 + gr::days(7),
                                             today18h45 + gr::days(35), today18h45 + gr::days(91)};
    int noCall = 0, noPut = 0;
    for (const auto& futures : index.Derived) {
        EXPECT_EQ(futures.Type, Type::Futures);
        EXPECT_GT(futures.ExpDate, kStart);
        // Four expiries, calls and puts: eight groups.
        ASSERT_EQ(futures.Derived.size(), 8u) << futures.Ticker;
        std::map<pt::ptime, std::map<double, std::set<bool>>> sides;  // expiry -> strike -> put flags
        for (const auto& group : futures.Derived) {
            EXPECT_EQ(group.Type, Type::OptionGroup);
            EXPECT_EQ(group.BoardCode, "1");
            for (const auto& option : group.Derived) {
                EXPECT_EQ(option.Type, Type::Option);
                sides[group.ExpDate][option.Strike.ToDouble()].insert(group.IsPut);
            }
        }
        std::vector<pt::ptime> seen;
        for (const auto& [expiry, strikes] : sides) {
            seen.push_back(expiry);
            EXPECT_GE(strikes.size(), 31u);
            // The strikes lie around the futures' price.
            EXPECT_LT(strikes.begin()->first, U().Find(futures.Ticker)->StartPrice);
            EXPECT_GT(strikes.rbegin()->first, U().Find(futures.Ticker)->StartPrice);
            for (const auto& [strike, puts] : strikes) {
                noCall += puts == std::set<bool>{true};
                noPut += puts == std::set<bool>{false};
            }
        }
        EXPECT_EQ(seen, expiries);
    }
    EXPECT_EQ(noCall, 1);
    EXPECT_EQ(noPut, 1);

    const auto& equity = *top.at("SIMCO");
    EXPECT_EQ(equity.Type, Type::Equity);
    EXPECT_EQ(equity.BoardCode, "2");
    int equityFutures = 0, equityGroups = 0;
    for (const auto& d : equity.Derived) {
        equityFutures += d.Type == Type::Futures;
        equityGroups += d.Type == Type::OptionGroup && !d.Derived.empty();
    }
    EXPECT_EQ(equityFutures, 1);
    EXPECT_GE(equityGroups, 2);

    std::vector<std::string> standAlone;
    for (const auto& [ticker, r] : top) {
        if (r->Type != Type::Futures)
            continue;
        standAlone.push_back(ticker);
        if (r->BoardCode == "3") {
            EXPECT_FALSE(r->Derived.empty()) << "the SIMX futures has options";
        } else if (r->ExpDate < kStart) {
            EXPECT_EQ(ticker, "SXOLD");
        } else {
            EXPECT_TRUE(r->Derived.empty()) << ticker << " is the futures without options";
        }
    }
    EXPECT_EQ(standAlone.size(), 3u);

    // Packet 4 gives every instrument of packet 3 its fields.
    std::vector<std::pair<const Exchange::InstrumentDataEx*, const Exchange::InstrumentDataEx*>> all;
    for (const auto& r : instruments->Instruments)
        Walk(r, nullptr, all);
    std::set<std::string> tickers;
    for (const auto& [r, parent] : all) {
        if (r->Type != Type::OptionGroup)
            tickers.insert(r->Ticker);
    }
    auto fields = As<Remote::InstrumentsUpdateResponse>(packets[4]);
    std::set<std::string> updated;
    for (const auto& u : fields->Updates) {
        updated.insert(u.Ticker);
        std::map<int, double> f;
        for (const auto& x : u.Fields)
            f[x.Field] = x.Value.ToDouble();
        ASSERT_TRUE(f.count(Exchange::InstrumentFieldCode::PrevSettlPrice)) << u.Ticker;
        if (u.Ticker == "SXI") {
            // An index has its value and no limits.
            EXPECT_EQ(f[Exchange::InstrumentFieldCode::Last], 150000);
            EXPECT_EQ(f.count(Exchange::InstrumentFieldCode::LimitUp), 0u);
            continue;
        }
        const double settle = f[Exchange::InstrumentFieldCode::PrevSettlPrice];
        const double step = U().Find(u.Ticker)->PriceStep;
        EXPECT_NEAR(f[Exchange::InstrumentFieldCode::LimitUp], settle * 1.1, step + 1e-9) << u.Ticker;
        EXPECT_NEAR(f[Exchange::InstrumentFieldCode::LimitDown], settle * 0.9, step + 1e-9) << u.Ticker;
        EXPECT_GT(f[Exchange::InstrumentFieldCode::PriceStepPrice], 0) << u.Ticker;
    }
    EXPECT_EQ(updated, tickers);

    // Default lists name instruments of packet 3.
    auto lists = As<Remote::DefaultInstrumentResponse>(packets[5]);
    ASSERT_FALSE(lists->Lists.empty());
    for (const auto& list : lists->Lists) {
        for (const auto& ticker : list)
            EXPECT_TRUE(tickers.count(ticker)) << ticker;
    }
}

TEST_F(MarketTest, ExpiriesFollowTheDayTheMarketStartsOn)
{
    // Late in the evening the "later today" expiry is an hour ahead.
    struct Case {
        pt::ptime now;
        pt::ptime firstExpiry;
    };
    const gr::date day(2027, 1, 4);
    for (const Case& c : {Case{pt::ptime(day, pt::hours(6)), pt::ptime(day, pt::hours(23))},
                          Case{pt::ptime(day, pt::hours(22) + pt::minutes(10) + pt::microseconds(5012345)),
                               pt::ptime(day, pt::hours(23) + pt::minutes(10))}}) {
        const auto u = SimServer::Market::BuildUniverse({}, c.now);
        EXPECT_EQ(u.Expiries.front(), c.firstExpiry) << c.now;
        EXPECT_EQ(u.Expiries[1].date(), day + gr::days(7));
        EXPECT_EQ(u.Expiries[3].date(), day + gr::days(91));
        EXPECT_LT(u.Find("SXOLD")->ExpDate, c.now);
    }
}

TEST_F(MarketTest, WideChainsGiveTheOptionsAskedForWithPositiveDistinctStrikes)
{
    // The benches' 20,000 and the program's cap.
    for (const std::size_t wanted : {20000u, 200000u}) {
        const auto u = SimServer::Market::BuildUniverse({.Options = wanted}, kStart);
        EXPECT_GE(u.OptionCount(), wanted);
        EXPECT_LT(u.OptionCount(), wanted + 100);
        std::set<std::string> tickers;
        int bad = 0;
        for (const auto& i : u.Instruments) {
            bad += !tickers.insert(i.Ticker).second || (i.Type == Type::Option && !(i.Strike > 0));
        }
        EXPECT_EQ(bad, 0) << wanted;
    }
}

TEST_F(MarketTest, RoundToStep)
{
    using SimServer::Market::RoundToStep;
    struct Case {
        double price, step, expected;
    };
    for (const Case& c :
         {Case{12.37, 0.05, 12.35}, Case{-12.37, 0.05, -12.35}, Case{5.3, 0.1, 5.3}, Case{0.29, 0.01, 0.29},
          Case{13.7, 5, 10}, Case{13.7, 0, 13.7}, Case{13.7, -1, 13.7}, Case{13.7, std::nan(""), 13.7},
          // Far beyond 32 bits, within the relative tolerance of a whole step.
          Case{1e12 + 7, 10, 1e12 + 10}}) {
        EXPECT_NEAR(RoundToStep(c.price, c.step), c.expected, 1e-9) << c.price << " / " << c.step;
    }
}

TEST_F(MarketTest, TicksReachTheirRequestIdsOncePerPollAndStopWhenSwitchedOff)
{
    Login();
    const std::string futures = U().DefaultLists[0][0];
    const std::string option = U().DefaultLists[1][0];
    proxy_->ManageQuoteFeed(futures, 7, true);
    proxy_->ManageQuoteFeed(option, 8, true);
    auto first = Feed(Pump());
    ASSERT_EQ(first.size(), 2u);
    // The first entry carries the whole quote.
    EXPECT_EQ(first[7].Tick.Mask & 0x1F, 0x1F);
    EXPECT_EQ(first[8].Tick.Mask, 0x3F);
    EXPECT_GT(first[8].Tick.Volatility.ToDouble(), 1);
    const auto& f = first[7].Tick;
    EXPECT_LT(f.Bid, f.Ask);

    std::set<std::int64_t> bids;
    for (int poll = 0; poll < 10; ++poll) {
        server_->GetMarket()->Step(5);
        auto feed = Feed(Pump());
        ASSERT_TRUE(feed.count(7)) << poll;
        if (feed[7].Tick.Mask & Tick::BidBit)
            bids.insert(feed[7].Tick.Bid.Count());
    }
    EXPECT_GE(bids.size(), 3u) << "the futures' bid moves";

    // The smile's volatility goes out every 3 s (30 steps of 100 ms), not
    // with every price.
    int volatilities = 0, prices = 0;
    for (int step = 0; step < 60; ++step) {
        server_->GetMarket()->Step(1);
        auto feed = Feed(Pump());
        volatilities += (feed[8].Tick.Mask & Tick::VolatilityBit) != 0;
        prices += (feed[8].Tick.Mask & Tick::AskBit) != 0;
    }
    EXPECT_EQ(volatilities, 2);
    EXPECT_GT(prices, 20);

    proxy_->ManageQuoteFeed(futures, 7, false);
    server_->GetMarket()->Step(20);
    auto after = Feed(Pump());
    EXPECT_EQ(after.count(7), 0u);
    EXPECT_EQ(after.count(8), 1u);
}

TEST_F(MarketTest, ConflatedEntriesLeaveTheClientWithTheLatestQuote)
{
    // Two sessions' worth of state in one: request 1 polls after every 30
    // steps, request 2 is made afresh; both must show the same quote.
    Login();
    const std::string option = U().DefaultLists[1][0];
    proxy_->ManageQuoteFeed(option, 1, true);
    Tick client;
    auto apply = [&](const Tick& t) {
        if (t.Mask & Tick::BidBit)
            client.Bid = t.Bid;
        if (t.Mask & Tick::BidVolumeBit)
            client.BidVolume = t.BidVolume;
        if (t.Mask & Tick::AskBit)
            client.Ask = t.Ask;
        if (t.Mask & Tick::AskVolumeBit)
            client.AskVolume = t.AskVolume;
        if (t.Mask & Tick::LastTradeBit) {
            client.Last = t.Last;
            client.LastTime = t.LastTime;
            client.DayVolume = t.DayVolume;
            client.OpenInterest = t.OpenInterest;
        }
    };
    apply(Feed(Pump())[1].Tick);
    server_->GetMarket()->Step(30);
    auto feed = Feed(Pump());
    ASSERT_EQ(feed.size(), 1u);
    apply(feed[1].Tick);
    proxy_->ManageQuoteFeed(option, 2, true);
    const Tick fresh = Feed(Pump())[2].Tick;
    EXPECT_EQ(client.Bid, fresh.Bid);
    EXPECT_EQ(client.BidVolume, fresh.BidVolume);
    EXPECT_EQ(client.Ask, fresh.Ask);
    EXPECT_EQ(client.AskVolume, fresh.AskVolume);
    EXPECT_EQ(client.Last, fresh.Last);
    EXPECT_EQ(client.DayVolume, fresh.DayVolume);
    EXPECT_EQ(client.OpenInterest, fresh.OpenInterest);
    EXPECT_GT(client.DayVolume.ToDouble(), 0) << "30 steps bring trades";
}

TEST_F(MarketTest, DepthHasTenLevelsASideUnderStableIdsAndSendsOnlyChanges)
{
    Login();
    const std::string futures = U().DefaultLists[0][0];
    const double step = U().Find(futures)->PriceStep;
    proxy_->ManageQuoteFeed(futures, 3, true);
    proxy_->ManageMarketDepthFeed(futures, 3, true);
    Book book;
    auto apply = [&](const Remote::FeedSubscriptionData& e) {
        for (const auto& [id, r] : e.Depth)
            book[id] = r;
        return e.Depth.size();
    };
    EXPECT_EQ(apply(Feed(Pump())[3]), 20u);
    ASSERT_EQ(book.size(), 20u);
    for (std::int64_t id = 1; id <= 20; ++id) {
        EXPECT_EQ(book[id].IsBuy, id <= 10) << id;
        if (id != 1 && id != 11) {
            // Best first, one step apart.
            const double gap = (book[id].Price.ToDouble() - book[id - 1].Price.ToDouble()) * (id <= 10 ? -1 : 1);
            EXPECT_NEAR(gap, step, 1e-9) << id;
        }
    }
    std::size_t sent = 0;
    for (int poll = 0; poll < 5; ++poll) {
        server_->GetMarket()->Step(1);
        auto feed = Feed(Pump());
        if (feed.count(3))
            sent += apply(feed[3]);
    }
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, 5 * 20u) << "unchanged levels are not sent again";
    // The quote switched off between two polls keeps the levels gathered.
    server_->GetMarket()->Step(3);
    proxy_->ManageQuoteFeed(futures, 3, false);
    auto depthOnly = Feed(Pump());
    ASSERT_TRUE(depthOnly.count(3));
    EXPECT_EQ(depthOnly[3].Tick.Mask, 0);
    apply(depthOnly[3]);
    // A fresh subscriber gets the whole book: the same as the one built from
    // changes.
    proxy_->ManageMarketDepthFeed(futures, 4, true);
    Book fresh;
    auto whole = Feed(Pump());
    for (const auto& [id, r] : whole[4].Depth)
        fresh[id] = r;
    EXPECT_EQ(fresh, book);

    // Switched off, no more levels.
    proxy_->ManageMarketDepthFeed(futures, 3, false);
    proxy_->ManageMarketDepthFeed(futures, 4, false);
    server_->GetMarket()->Step(10);
    for (const auto& [id, e] : Feed(Pump()))
        EXPECT_TRUE(e.Depth.empty()) << id;
}

TEST_F(MarketTest, RestingOrdersShowInTheirLevelAndOnlyTheMarketsVolumeIsMatched)
{
    Login();
    const std::string futures = U().DefaultLists[0][0];
    auto& market = *server_->GetMarket();
    proxy_->ManageMarketDepthFeed(futures, 3, true);
    Book book;
    auto first = Feed(Pump());
    for (const auto& [id, r] : first[3].Depth)
        book[id] = r;
    ASSERT_EQ(book.size(), 20u);
    // A resting buy of 5 and a sell of 2 at the third level of each side;
    // a price off the book shows nowhere.
    const double bid3 = book[3].Price.ToDouble(), ask3 = book[13].Price.ToDouble();
    market.SetResting(futures, {{true, bid3, 5}, {false, ask3, 2}, {true, bid3 - 1000, 7}});
    auto subscribe = [&](std::uint16_t request) {
        proxy_->ManageMarketDepthFeed(futures, request, true);
        Book fresh;
        auto feed = Feed(Pump());
        for (const auto& [id, r] : feed[request].Depth)
            fresh[id] = r;
        return fresh;
    };
    Book shown = subscribe(4);
    for (std::int64_t id = 1; id <= 20; ++id) {
        const double extra = id == 3 ? 5 : id == 13 ? 2 : 0;
        EXPECT_EQ(shown[id].Volume.ToDouble(), book[id].Volume.ToDouble() + extra) << id;
        EXPECT_EQ(shown[id].Price, book[id].Price) << id;
    }
    // A sell down to the third bid meets the market's volume only.
    const auto fills = market.Match(futures, false, bid3, 100000);
    double atBid3 = 0;
    for (const auto& f : fills)
        if (f.Price == bid3)
            atBid3 += f.Volume;
    EXPECT_EQ(atBid3, std::floor(book[3].Volume.ToDouble()));
    // The orders gone, the levels show the market alone again.
    market.SetResting(futures, {});
    Book after = subscribe(5);
    EXPECT_EQ(after[13], book[13]);
    EXPECT_EQ(after[3].Volume.ToDouble(), 0);
}

TEST_F(MarketTest, OptionsQuoteAroundTheirValueWithZeroBidsFarOutAndSomeNeverTraded)
{
    Login();
    // Every option of the 1-week series of the first futures.
    const auto& u = U();
    const int futures = u.ByTicker.at(u.DefaultLists[0][0]);
    std::map<std::uint16_t, const SimServer::Market::SimInstrument*> options;
    std::uint16_t id = 100;
    for (const auto& i : u.Instruments) {
        if (i.Type == Type::Option && i.Parent == futures && i.ExpDate == u.Expiries[1]) {
            options[id] = &i;
            proxy_->ManageQuoteFeed(i.Ticker, id++, true);
        }
    }
    Pump();  // the first entries
    server_->GetMarket()->Step(100);
    Pump();
    server_->GetMarket()->Step(1);
    int zeroBids = 0, neverTraded = 0;
    std::map<std::uint16_t, Tick> quotes;
    // Fresh subscriptions give the whole quote.
    for (const auto& [request, option] : options)
        proxy_->ManageQuoteFeed(option->Ticker, static_cast<std::uint16_t>(request + 1000), true);
    for (const auto& [request, e] : Feed(Pump())) {
        if (request >= 1100)
            quotes[static_cast<std::uint16_t>(request - 1000)] = e.Tick;
    }
    ASSERT_EQ(quotes.size(), options.size());
    for (const auto& [request, t] : quotes) {
        const auto& o = *options[request];
        const double bid = t.Bid.ToDouble(), ask = t.Ask.ToDouble();
        EXPECT_NEAR(std::remainder(bid, o.PriceStep), 0, 1e-9) << o.Ticker;
        EXPECT_NEAR(std::remainder(ask, o.PriceStep), 0, 1e-9) << o.Ticker;
        EXPECT_GT(ask, bid) << o.Ticker;
        EXPECT_LE(ask - bid, 5 * o.PriceStep) << o.Ticker;
        zeroBids += bid == 0;
        if (o.NeverTraded) {
            ++neverTraded;
            EXPECT_EQ(t.Last.Count(), 0) << o.Ticker;
            EXPECT_EQ(t.DayVolume.Count(), 0) << o.Ticker;
        }
    }
    EXPECT_GT(zeroBids, 0);
    EXPECT_GT(neverTraded, 0);
    // Calls fall with the strike.
    double previous = 1e300;
    for (const auto& [request, t] : quotes) {
        if (options[request]->IsPut)
            continue;
        EXPECT_LE(t.Ask.ToDouble(), previous + 5 * options[request]->PriceStep);
        previous = t.Ask.ToDouble();
    }
}

TEST_F(MarketTest, TheStrikesAroundTheMoneyAlwaysHaveABidAndOneCallIsNeverOffered)
{
    Login();
    // The series of the first futures that expires today: hours to go, so
    // the options a few strikes out are worth next to nothing.
    const auto& u = U();
    const int futures = u.ByTicker.at(u.DefaultLists[0][0]);
    const double middle = u.Instruments[static_cast<std::size_t>(futures)].StartPrice;
    std::map<std::uint16_t, const SimServer::Market::SimInstrument*> options;
    std::uint16_t id = 100;
    for (const auto& i : u.Instruments) {
        if (i.Type == Type::Option && i.Parent == futures && i.ExpDate == u.Expiries[0] &&
            std::abs(i.Strike - middle) <= 3.5 * 2500) {
            options[id] = &i;
            proxy_->ManageQuoteFeed(i.Ticker, id++, true);
        }
    }
    ASSERT_EQ(options.size(), 14u);  // 7 strikes, the call and the put of each
    Pump();
    server_->GetMarket()->Step(100);
    Pump();
    std::map<std::uint16_t, Tick> quotes;
    for (const auto& [request, option] : options)
        proxy_->ManageQuoteFeed(option->Ticker, static_cast<std::uint16_t>(request + 1000), true);
    for (const auto& [request, e] : Feed(Pump()))
        if (request >= 1100)
            quotes[static_cast<std::uint16_t>(request - 1000)] = e.Tick;
    ASSERT_EQ(quotes.size(), options.size());
    std::vector<std::string> unoffered;
    for (const auto& [request, t] : quotes) {
        const auto& o = *options[request];
        EXPECT_GT(t.Bid.ToDouble(), 0) << o.Ticker;
        if (t.Ask.ToDouble() == 0) {
            unoffered.push_back(o.Ticker);
            EXPECT_EQ(t.AskVolume.ToDouble(), 0) << o.Ticker;
        } else {
            EXPECT_GT(t.Ask.ToDouble(), t.Bid.ToDouble()) << o.Ticker;
        }
    }
    // The call two strikes above the middle.
    ASSERT_EQ(unoffered.size(), 1u);
    const auto* call = u.Find(unoffered[0]);
    EXPECT_FALSE(call->IsPut);
    EXPECT_GT(call->Strike, middle + 1.5 * 2500);
    EXPECT_LT(call->Strike, middle + 2.5 * 2500);
}

TEST_F(MarketTest, FuturesFollowTheirUnderlyingAndOptionsTheSmile)
{
    Login();
    auto* market = server_->GetMarket();
    const std::string futures = U().DefaultLists[0][0];
    const std::string call = U().DefaultLists[1][0];
    proxy_->ManageQuoteFeed(call, 1, true);
    const double before = Feed(Pump())[1].Tick.Ask.ToDouble();
    ASSERT_TRUE(market->SetPrice("SXI", market->Price("SXI") * 1.05));
    EXPECT_FALSE(market->SetPrice(futures, 1)) << "futures on an index follow it";
    EXPECT_FALSE(market->SetPrice("NOPE", 1));
    market->Step(1);
    EXPECT_NEAR(market->Price(futures) / market->Price("SXI"), 1.0125, 0.002);
    const auto up = Feed(Pump())[1].Tick;
    ASSERT_TRUE(up.Mask & Tick::AskBit);
    EXPECT_GT(up.Ask.ToDouble(), before);
    // A higher smile makes the option dearer.
    SimServer::Market::Smile smile = market->GetSmile();
    smile.Level *= 2;
    market->SetSmile(smile);
    market->Step(1);
    const auto dearer = Feed(Pump())[1].Tick;
    ASSERT_TRUE(dearer.Mask & Tick::AskBit);
    EXPECT_GT(dearer.Ask.ToDouble(), up.Ask.ToDouble() + 1000);
}

TEST_F(MarketTest, TheSameSeedGivesTheSameTicks)
{
    auto run = [&](std::uint64_t seed) {
        Restart(seed);
        Login();
        proxy_->ManageQuoteFeed(U().DefaultLists[0][0], 1, true);
        proxy_->ManageQuoteFeed(U().DefaultLists[1][1], 2, true);
        proxy_->ManageMarketDepthFeed(U().DefaultLists[0][2], 3, true);
        std::vector<Remote::FeedSubscriptionData> ticks;
        // The subscriptions are in place before the first step.
        for (auto& [id, e] : Feed(Pump()))
            ticks.push_back(e);
        for (int i = 0; i < 20; ++i) {
            server_->GetMarket()->Step(1);
            for (auto& [id, e] : Feed(Pump()))
                ticks.push_back(e);
        }
        proxy_.reset();
        return ticks;
    };
    const auto a = run(11);
    EXPECT_GT(a.size(), 30u);
    EXPECT_EQ(run(11), a);
    EXPECT_NE(run(12), a);
}

TEST_F(MarketTest, UnknownTickersAreLoggedAndIgnored)
{
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    Login();
    proxy_->ManageQuoteFeed("NOPE\nforged line", 5, true);
    proxy_->ManageMarketDepthFeed("NOPE", 6, true);
    proxy_->ManageQuoteFeed("SXI", 7, true);
    auto feed = Feed(Pump());
    spdlog::set_default_logger(previous);
    EXPECT_EQ(feed.count(5), 0u);
    EXPECT_EQ(feed.count(6), 0u);
    EXPECT_EQ(feed.count(7), 1u);
    std::string log;
    for (const auto& line : sink->last_formatted())
        log += line;
    EXPECT_NE(log.find("quote feed for unknown ticker 'NOPE?forged line' ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("market depth feed for unknown ticker 'NOPE' ignored"), std::string::npos) << log;
}

TEST_F(MarketTest, FeedCallsBeforeLoginAreNotServed)
{
    Connect();
    proxy_->ManageQuoteFeed("SXI", 1, true);
    auto r = proxy_->Login(RCF::Twoway, "alice", 20753, 20445, pt::ptime());
    ASSERT_EQ(r.Result, Remote::LoginResultEnum::Success);
    server_->GetMarket()->Step(5);
    EXPECT_TRUE(Feed(Pump()).empty());
}

TEST_F(MarketTest, ScriptedDeletionDepthClearingAndRepeatedInstruments)
{
    Login();
    const std::string option = U().DefaultLists[1][0];
    const std::string futures = U().DefaultLists[0][0];
    proxy_->ManageQuoteFeed(option, 1, true);
    proxy_->ManageMarketDepthFeed(futures, 2, true);
    Pump();

    ASSERT_TRUE(server_->DeleteInstrument(option));
    EXPECT_FALSE(server_->DeleteInstrument(option));
    server_->ClearMarketDepth();
    server_->RepeatInstruments();
    server_->GetMarket()->Step(5);
    const auto packets = Pump();
    std::vector<int> ids;
    for (const auto& p : packets)
        ids.push_back(p->GetPacketId());
    ASSERT_EQ(ids, (std::vector<int>{29, 20, 37, 3, 5}));
    EXPECT_EQ(As<Remote::DeleteInstrumentResponse>(packets[0])->Ticker, option);
    std::vector<std::pair<const Exchange::InstrumentDataEx*, const Exchange::InstrumentDataEx*>> all;
    for (const auto& r : As<Remote::InitialInstrumentsResponse>(packets[3])->Instruments)
        Walk(r, nullptr, all);
    for (const auto& [r, parent] : all)
        EXPECT_NE(r->Ticker, option);
    auto feed = Feed(packets);
    EXPECT_EQ(feed.count(1), 0u) << "a deleted instrument does not tick";
    EXPECT_EQ(feed[2].Depth.size(), 20u) << "after clearing, the whole book again";
}

TEST_F(MarketTest, EverySessionGetsTheTimeEverySecondItIsAskedTo)
{
    Restart(7, 100ms);
    Login();
    // They keep coming, and never faster than asked. What was queued while
    // logging in is dropped first, so every time counted was sent after start.
    const auto start = std::chrono::steady_clock::now();
    Pump();
    int times = 0;
    while (times < 4 && std::chrono::steady_clock::now() - start < 10s) {
        std::this_thread::sleep_for(50ms);
        for (const auto& p : Pump())
            times += p->GetPacketId() == 0;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(times, 4);
    EXPECT_LE(times, elapsed / 100ms + 1);
}

TEST_F(MarketTest, TheClockDrivesTheWalkUnlessPaused)
{
    auto* market = server_->GetMarket();
    const auto steps = market->StepCount();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(market->StepCount(), steps);
    market->SetPaused(false);
    const auto start = std::chrono::steady_clock::now();
    while (market->StepCount() < steps + 2 && std::chrono::steady_clock::now() - start < 10s)
        std::this_thread::sleep_for(20ms);
    EXPECT_GE(market->StepCount(), steps + 2);
}

}  // namespace

namespace {

TEST_F(MarketTest, AServerStartedAgainForgetsTheSubscriptionsOfItsOldSessions)
{
    Login();
    proxy_->ManageQuoteFeed("SXI", 1, true);
    Pump();
    proxy_.reset();
    server_->Stop();
    server_->Start();
    Login();  // numbered like the first session
    server_->GetMarket()->Step(5);
    EXPECT_TRUE(Feed(Pump()).empty());
}

}  // namespace

namespace {

// The bar packets (27) of one pump by feed id, in the order they came.
std::map<std::uint16_t, std::vector<std::shared_ptr<Remote::OHLCResponse>>> Bars(const Remote::PacketList& packets)
{
    std::map<std::uint16_t, std::vector<std::shared_ptr<Remote::OHLCResponse>>> out;
    for (const auto& p : packets)
        if (auto bars = As<Remote::OHLCResponse>(p))
            out[bars->FeedId].push_back(bars);
    return out;
}

void ExpectWholeBar(const Exchange::OHLCDto& bar)
{
    EXPECT_LE(bar.Low, bar.Open);
    EXPECT_LE(bar.Low, bar.Close);
    EXPECT_GE(bar.High, bar.Open);
    EXPECT_GE(bar.High, bar.Close);
    EXPECT_GT(bar.Low.ToDouble(), 0);
    EXPECT_GT(bar.Volume.ToDouble(), 0);
}

}  // namespace

TEST_F(MarketTest, BarFeedsSendTheirHistoryThenEachCompletedBarUntilStopped)
{
    // A bar minute of 100 ms on the market's clock: one step is a minute.
    Restart(7, 0ms, 100ms);
    Login();
    const std::string futures = U().DefaultLists[0][0];
    proxy_->StartOHLCFeed(5, futures, 5, 2);
    proxy_->StartOHLCFeed(6, "NOSUCH", 15, 1);
    proxy_->StartOHLCFeed(9, futures, 5, 2);
    auto first = Bars(Pump());
    ASSERT_EQ(first[5].size(), 1u);
    const std::deque<Exchange::OHLCDto>& history = first[5][0]->Candles;
    // Two days of 840 minutes in 5-minute bars, newest first, on the
    // 5-minute grid, each opening where the one before closed, the newest
    // closing at the current price.
    ASSERT_EQ(history.size(), 2u * 840 / 5);
    const pt::ptime epoch(gr::date(1970, 1, 1));
    for (std::size_t k = 0; k < history.size(); ++k) {
        SCOPED_TRACE(k);
        ExpectWholeBar(history[k]);
        EXPECT_EQ((history[k].Time - epoch).total_seconds() % 300, 0);
        if (k > 0) {
            EXPECT_EQ(history[k].Time, history[k - 1].Time - pt::minutes(5));
            EXPECT_EQ(history[k].Close, history[k - 1].Open);
        }
    }
    EXPECT_EQ(history[0].Close.ToDouble(), server_->GetMarket()->Price(futures));
    EXPECT_LE(history[0].Time + pt::minutes(5), server_->GetMarket()->Now());
    // The same request gives the same bars; an unknown ticker an empty list.
    ASSERT_EQ(first[9].size(), 1u);
    EXPECT_EQ(first[9][0]->Candles, history);
    ASSERT_EQ(first[6].size(), 1u);
    EXPECT_TRUE(first[6][0]->Candles.empty());
    proxy_->StopOHLCFeed(9);

    // Each completed bar: one packet of one bar, following the history.
    std::vector<Exchange::OHLCDto> live;
    for (int step = 0; step < 40; ++step) {
        server_->GetMarket()->Step(1);
        auto bars = Bars(Pump());
        EXPECT_EQ(bars.count(9), 0u);
        EXPECT_EQ(bars.count(6), 0u);
        for (const auto& packet : bars[5]) {
            ASSERT_EQ(packet->Candles.size(), 1u);
            live.push_back(packet->Candles[0]);
        }
    }
    ASSERT_GE(live.size(), 7u);
    ASSERT_LE(live.size(), 9u);
    Exchange::OHLCDto before = history[0];
    for (const Exchange::OHLCDto& bar : live) {
        ExpectWholeBar(bar);
        EXPECT_EQ(bar.Time, before.Time + pt::minutes(5));
        EXPECT_EQ(bar.Open, before.Close);
        before = bar;
    }

    proxy_->StopOHLCFeed(5);
    server_->GetMarket()->Step(20);
    EXPECT_TRUE(Bars(Pump()).empty());
}
