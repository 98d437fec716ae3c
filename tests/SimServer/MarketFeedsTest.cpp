// SimServer's market feeds seen from a client: ticks, conflation, the depth of
// the books, resting orders, unknown tickers, calls before login and bar feeds.
#include "tests/SimServer/MarketFixture.h"

namespace MarketTesting {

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

// A session that asks for every instrument under every request id: one
// subscription per instrument and kind, the latest request id's, and no
// more than the limit; what the market holds for it stays within that.
TEST(MarketSubscriptions, OnePerInstrumentAndKindAndNoMoreThanTheLimit)
{
    using SimServer::Market::Market;
    constexpr std::size_t kMax = Market::kMaxSubscriptions;
    Market market(SimServer::Market::MarketOptions{.Seed = 7, .Instruments = 3000, .Now = kStart});
    const auto& all = market.GetUniverse().Instruments;
    ASSERT_GT(2 * all.size(), kMax);
    const std::string& a = all[0].Ticker;
    const std::string& b = all[1].Ticker;

    // A second request id replaces the first: the feed goes to the second.
    market.ManageQuoteFeed(1, a, 10, true);
    market.ManageQuoteFeed(1, a, 11, true);
    market.ManageMarketDepthFeed(1, a, 12, true);
    auto feed = market.TakeFeed(1);
    ASSERT_TRUE(feed);
    std::map<std::uint16_t, Remote::FeedSubscriptionData> entries;
    for (const auto& e : feed->Subscriptions)
        entries[e.RequestId] = e;
    EXPECT_EQ(entries.count(10), 0u);
    EXPECT_NE(entries.at(11).Tick.Mask, 0);
    EXPECT_FALSE(entries.at(12).Depth.empty());
    EXPECT_EQ(market.CountFeeds(1).Subscriptions, 2u);
    // A request id taken over by another ticker ends what it held.
    market.ManageQuoteFeed(1, b, 11, true);
    EXPECT_EQ(market.CountFeeds(1).Subscriptions, 2u);
    EXPECT_EQ(market.CountFeeds(1).RequestIds, 2u);

    // Every request id, on every instrument in turn, quotes and books.
    std::size_t refused = 0;
    for (std::uint32_t id = 0; id <= 65535; ++id) {
        const std::string& ticker = all[id % all.size()].Ticker;
        refused += market.ManageQuoteFeed(1, ticker, static_cast<std::uint16_t>(id), true) ? 0 : 1;
        refused += market.ManageMarketDepthFeed(1, ticker, static_cast<std::uint16_t>(id), true) ? 0 : 1;
    }
    const Market::FeedCounts held = market.CountFeeds(1);
    EXPECT_EQ(held.Subscriptions, kMax);
    EXPECT_LE(held.RequestIds, kMax);
    EXPECT_LE(held.Pending, kMax);
    EXPECT_GT(refused, 0u);
    market.Step(3);
    feed = market.TakeFeed(1);
    ASSERT_TRUE(feed);
    EXPECT_LE(feed->Subscriptions.size(), kMax);

    // A subscription that ends makes room for another (ids 0 and 1 were
    // replaced long ago: free).
    const auto n = static_cast<std::uint32_t>(all.size());
    market.ManageQuoteFeed(1, a, static_cast<std::uint16_t>(65535 / n * n), false);
    EXPECT_EQ(market.CountFeeds(1).Subscriptions, kMax - 1);
    EXPECT_TRUE(market.ManageQuoteFeed(1, all[n - 1].Ticker, 0, true));
    EXPECT_EQ(market.CountFeeds(1).Subscriptions, kMax);
    EXPECT_FALSE(market.ManageQuoteFeed(1, all[n - 2].Ticker, 1, true));
    EXPECT_EQ(market.CountFeeds(2).Subscriptions, 0u);  // another session has its own
    market.DropSession(1);
    EXPECT_EQ(market.CountFeeds(1).RequestIds, 0u);
}

// Past the limit a session is told, with one error answer until its next
// pump however many it asks for.
TEST_F(MarketTest, ASubscriptionPastTheLimitIsRefusedWithAnErrorAnswer)
{
    Restart(7, 0ms, 60000ms, 3000);
    Login();
    const auto& all = U().Instruments;
    const std::size_t kMax = SimServer::Market::Market::kMaxSubscriptions;
    for (std::size_t i = 0; i < kMax / 2; ++i) {
        proxy_->ManageQuoteFeed(all[i].Ticker, static_cast<std::uint16_t>(i + 1), true);
        proxy_->ManageMarketDepthFeed(all[i].Ticker, static_cast<std::uint16_t>(i + 1), true);
    }
    auto refusals = [](const Remote::PacketList& packets) {
        std::vector<std::shared_ptr<Remote::Msg2UserResponse>> out;
        for (const auto& p : packets)
            if (auto m = As<Remote::Msg2UserResponse>(p))
                out.push_back(m);
        return out;
    };
    EXPECT_TRUE(refusals(Pump()).empty());
    const std::string more = all[kMax / 2].Ticker;
    proxy_->ManageQuoteFeed(more, 60000, true);
    proxy_->ManageMarketDepthFeed(more, 60001, true);
    auto answers = refusals(Pump());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0]->IsError);
    EXPECT_EQ(answers[0]->Text, "Subscription refused: a session holds at most 5000 subscriptions");
    const std::uint64_t session = server_->Calls().back().SessionId;
    EXPECT_EQ(server_->GetMarket()->CountFeeds(session).Subscriptions, kMax);
    // Told again after the pump; a subscription held may move to a new id.
    proxy_->ManageQuoteFeed(all[0].Ticker, 60002, true);
    EXPECT_TRUE(refusals(Pump()).empty());
    proxy_->ManageQuoteFeed(more, 60003, true);
    EXPECT_EQ(refusals(Pump()).size(), 1u);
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

}  // namespace MarketTesting
