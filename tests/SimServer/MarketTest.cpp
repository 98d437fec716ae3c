// SimServer's market seen from a client: the universe at login, expiries and
// strikes, the prices of options and futures, the seed, scripted changes, the
// time packets and the clock.
#include "tests/SimServer/MarketFixture.h"

namespace MarketTesting {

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
    // Late in the evening the "later today" expiry is an hour ahead, and
    // still today when that hour runs past midnight.
    struct Case {
        pt::ptime now;
        pt::ptime firstExpiry;
    };
    const gr::date day(2027, 1, 4);
    for (const Case& c : {Case{pt::ptime(day, pt::hours(6)), pt::ptime(day, pt::hours(23))},
                          Case{pt::ptime(day, pt::hours(22) + pt::minutes(10) + pt::microseconds(5012345)),
                               pt::ptime(day, pt::hours(23) + pt::minutes(10))},
                          // After 23:00 it stays on the day the market started.
                          Case{pt::ptime(day, pt::hours(23) + pt::minutes(17)),
                               pt::ptime(day, pt::hours(23) + pt::minutes(59) + pt::seconds(59))},
                          Case{pt::ptime(day, pt::hours(23) + pt::minutes(59) + pt::seconds(30)),
                               pt::ptime(day, pt::hours(23) + pt::minutes(59) + pt::seconds(59))}}) {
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

}  // namespace MarketTesting
