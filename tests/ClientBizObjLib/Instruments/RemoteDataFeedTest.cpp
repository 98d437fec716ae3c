// The data feed as its module installs it with the session: decoded packets
// go through the session's handler registry; calls to the server go through
// the server port the session gives, here a recorder of the test's own.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/InstrumentFeed.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/QVExcept.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace {

using namespace InstrumentsTest;
using Remote::RemoteDataFeed;

class RemoteDataFeedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }

    void SetUp() override
    {
        port->Call = [this](const Remote::SessionCall& call) {
            if (failCalls)
                QV_THROW("Not connected to the server");
            calls.push_back(call);
        };
        Domain::InstrumentsModule().install(session, ServicesTest::CatalogueServices(port));
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
    }

    void Handle(const Remote::IPacket& packet) { packets.RunPacketHandler(packet); }

    // A futures with two calls, registered through packets 37 and 3.
    std::shared_ptr<Exchange::Instrument> List(const std::string& ticker)
    {
        Remote::SecBoardsResponse boards;
        boards.Boards = {{4, "FORTS"}, {9, "SIMX"}};
        Handle(boards);
        Remote::InitialInstrumentsResponse list;
        InstrumentDataEx f = FuturesRecord(ticker, InDays(90));
        f.Derived.push_back(Group(ticker + "C", InDays(60), false, {100, 110}));
        list.Instruments.push_back(f);
        Handle(list);
        return Exchange::FindInstrument(ticker);
    }

    template <class Call>
    std::vector<Call> Sent() const
    {
        std::vector<Call> sent;
        for (const auto& call : calls)
            if (const Call* c = std::get_if<Call>(&call))
                sent.push_back(*c);
        return sent;
    }

    static Remote::FeedSubscriptionData Entry(std::uint16_t id, double bid)
    {
        Remote::FeedSubscriptionData e;
        e.RequestId = id;
        e.Tick.Mask = Exchange::Tick::BidBit;
        e.Tick.Bid = Dec(bid);
        return e;
    }

    std::vector<Remote::SessionCall> calls;
    bool failCalls = false;
    std::shared_ptr<Remote::ServerPort> port = ServicesTest::OwnPort();
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
};

TEST_F(RemoteDataFeedTest, InitInstallsThePriceModel)
{
    EXPECT_NE(Exchange::PriceModel::Instance().GetModel(), nullptr);
}

TEST_F(RemoteDataFeedTest, FeedEntriesReachTheirInstrumentsAndUnknownIdsAreSkipped)
{
    auto a = List("FDA");
    auto b = Exchange::FindInstrument("FDAC100");
    ASSERT_TRUE(a && b);
    int ticks = 0;
    a->GetQuoteSignal().connect([&](const Exchange::Instrument&, const Exchange::QuoteChange&) { ++ticks; });
    const std::uint16_t idA = RemoteDataFeed::Instance().GetInstrumentFeed(*a).GetRequestId();
    const std::uint16_t idB = RemoteDataFeed::Instance().GetInstrumentFeed(*b).GetRequestId();

    Remote::FeedResponse feed;
    feed.Subscriptions.push_back(Entry(idA, 101.5));
    feed.Subscriptions.push_back(Entry(60000, 1));
    feed.Subscriptions.push_back(Entry(idB, 7.25));
    Remote::FeedSubscriptionData empty;
    empty.RequestId = idA;  // no presence bit: nothing
    feed.Subscriptions.push_back(empty);
    Handle(feed);
    EXPECT_EQ(a->Bid.Get(), 101.5);
    EXPECT_EQ(b->Bid.Get(), 7.25);
    EXPECT_EQ(ticks, 1);
}

// Each tick after the one before: what the quote listeners hear.
TEST_F(RemoteDataFeedTest, QuoteListenersHearWhatEachTickChanged)
{
    using Exchange::QuoteChange;
    using Exchange::QuoteField;
    using T = Exchange::Tick;
    auto a = List("FDQ");
    ASSERT_TRUE(a);
    std::vector<QuoteChange> heard;
    sigslot::scoped_connection c =
        a->GetQuoteSignal().connect([&](const Exchange::Instrument& i, const QuoteChange& change) {
            EXPECT_EQ(&i, a.get());
            heard.push_back(change);
        });
    const std::uint16_t id = RemoteDataFeed::Instance().GetInstrumentFeed(*a).GetRequestId();
    auto tick = [](std::uint8_t mask) {
        T t;
        t.Mask = mask;
        t.Bid = Dec(100);
        t.BidVolume = Dec(5);
        t.Ask = Dec(101);
        t.AskVolume = Dec(6);
        t.Volatility = Dec(0.3);
        t.Last = Dec(100.5);
        t.LastVolume = Dec(2);
        t.LastTime = InDays(0);
        t.OpenInterest = Dec(1000);
        t.DayVolume = Dec(40);
        return t;
    };
    struct Case {
        const char* what;
        T tick;
        std::optional<QuoteChange> heard;  // none: nothing is published
    };
    T dearer = tick(T::AskBit | T::BidBit);
    dearer.Ask = Dec(102);
    T secondTrade = tick(T::LastTradeBit);
    secondTrade.DayVolume = Dec(42);
    secondTrade.LastTime = InDays(0) + boost::posix_time::seconds(1);
    const std::vector<Case> cases = {
        {"bid and its volume", tick(T::BidBit | T::BidVolumeBit),
         QuoteChange{QuoteField::Bid | QuoteField::BidVolume, false}},
        {"the same bid again", tick(T::BidBit), std::nullopt},
        {"ask side and volatility", tick(T::AskBit | T::AskVolumeBit | T::VolatilityBit),
         QuoteChange{QuoteField::Ask | QuoteField::AskVolume | QuoteField::Volatility, false}},
        {"only the ask moved", dearer, QuoteChange{QuoteField::Ask, false}},
        {"a first trade", tick(T::LastTradeBit),
         QuoteChange{QuoteField::Last | QuoteField::LastVolume | QuoteField::LastTime | QuoteField::OpenInterest |
                         QuoteField::DayVolume,
                     true}},
        {"a trade at the same price", secondTrade, QuoteChange{QuoteField::LastTime | QuoteField::DayVolume, true}},
        {"the same trade restated", secondTrade, QuoteChange{{}, true}},
        {"no presence bit", tick(0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        Remote::FeedResponse feed;
        Remote::FeedSubscriptionData entry;
        entry.RequestId = id;
        entry.Tick = c.tick;
        feed.Subscriptions.push_back(entry);
        Handle(feed);
        if (c.heard) {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0], *c.heard);
        } else {
            EXPECT_TRUE(heard.empty());
        }
    }
    EXPECT_EQ(a->Ask.Get(), 102);
    EXPECT_EQ(a->DayVolume.Get(), 42);
}

TEST_F(RemoteDataFeedTest, SubscriptionsAreSentOnceAndRenewedAfterLogin)
{
    auto f = List("SUBF");
    auto& entry = RemoteDataFeed::Instance().GetInstrumentFeed(*f);
    EXPECT_EQ(&RemoteDataFeed::Instance().GetInstrumentFeed(*f), &entry);
    EXPECT_TRUE(calls.empty());  // an entry alone sends nothing

    f->GetMarketDepth();
    f->GetMarketDepth();
    f->SubscribeQuotes();
    ASSERT_EQ(calls.size(), 2u);  // quotes first, then depth, each once
    const auto& quote = std::get<Remote::Calls::ManageQuoteFeed>(calls[0]);
    const auto& depth = std::get<Remote::Calls::ManageMarketDepthFeed>(calls[1]);
    EXPECT_EQ(quote.Ticker, "SUBF");
    EXPECT_EQ(quote.RequestId, entry.GetRequestId());
    EXPECT_TRUE(quote.On);
    EXPECT_EQ(depth.RequestId, entry.GetRequestId());
    EXPECT_TRUE(depth.On);

    // A new login: renewed once at its completion, together with a feed
    // started while the login was still under way (not asked for twice).
    const auto login = [&](const std::function<void()>& duringLogin) {
        calls.clear();
        for (const auto& step : session.ResetForLogin)
            step();
        duringLogin();
        for (const auto& step : session.LoginCompleted)
            step();
        for (const auto& step : session.Resubscribe)
            step();
    };
    const auto sentFor = [&](std::uint16_t id) {
        std::pair<int, int> n{0, 0};
        for (const auto& q : Sent<Remote::Calls::ManageQuoteFeed>())
            n.first += q.RequestId == id;
        for (const auto& d : Sent<Remote::Calls::ManageMarketDepthFeed>())
            n.second += d.RequestId == id;
        return n;
    };
    auto call = Exchange::FindInstrument("SUBFC100");
    ASSERT_TRUE(call);
    login([&] { call->GetMarketDepth(); });
    EXPECT_EQ(sentFor(entry.GetRequestId()), std::make_pair(1, 1));
    const std::uint16_t callId = RemoteDataFeed::Instance().GetInstrumentFeed(*call).GetRequestId();
    EXPECT_EQ(sentFor(callId), std::make_pair(1, 1));
    // The next login renews both again.
    login([] {});
    EXPECT_EQ(sentFor(entry.GetRequestId()), std::make_pair(1, 1));
    EXPECT_EQ(sentFor(callId), std::make_pair(1, 1));
}

TEST_F(RemoteDataFeedTest, FailedStartLeavesTheFeedOffForTheNextTry)
{
    auto f = List("FAILF");
    failCalls = true;
    EXPECT_THROW(f->SubscribeQuotes(), Core::QVExcept);
    EXPECT_FALSE(RemoteDataFeed::Instance().GetInstrumentFeed(*f).QuoteFeedOn);
    failCalls = false;
    f->SubscribeQuotes();
    EXPECT_TRUE(RemoteDataFeed::Instance().GetInstrumentFeed(*f).QuoteFeedOn);
}

TEST_F(RemoteDataFeedTest, UnwatchedDepthIsStoppedByTheMinuteCheckAndStartsAgain)
{
    auto f = List("DEPF");
    auto& feed = RemoteDataFeed::Instance().GetInstrumentFeed(*f);
    int told = 0;
    {
        sigslot::scoped_connection view = f->GetMarketDepth().Changed.connect(
            [&](const Exchange::MarketDepth&, const std::int64_t&, const Exchange::MarketDepthRecord&) { ++told; });
        Remote::FeedResponse packet;
        Remote::FeedSubscriptionData e;
        e.RequestId = feed.GetRequestId();
        e.Depth.emplace(7, Exchange::MarketDepthRecord{Dec(99), Dec(5), true});
        packet.Subscriptions.push_back(e);
        Handle(packet);
        packet.Subscriptions[0].Depth.begin()->second.Volume = Dec(8);
        Handle(packet);
        EXPECT_EQ(told, 2);
        ASSERT_EQ(feed.Depth.GetRecords().size(), 1u);
        EXPECT_EQ(feed.Depth.GetRecords().at(7).Volume.ToDouble(), 8);

        Handle(Remote::MarketDepthFeedClearedResponse{});
        EXPECT_TRUE(feed.Depth.GetRecords().empty());
        EXPECT_EQ(told, 3);
        RemoteDataFeed::Instance().OnTimer();
        EXPECT_TRUE(feed.MarketDepthOn);  // still watched
    }
    calls.clear();
    RemoteDataFeed::Instance().OnTimer();
    EXPECT_FALSE(feed.MarketDepthOn);
    ASSERT_EQ(Sent<Remote::Calls::ManageMarketDepthFeed>().size(), 1u);
    EXPECT_FALSE(Sent<Remote::Calls::ManageMarketDepthFeed>()[0].On);
    f->GetMarketDepth();
    EXPECT_TRUE(feed.MarketDepthOn);
    EXPECT_EQ(Sent<Remote::Calls::ManageMarketDepthFeed>().back().RequestId, feed.GetRequestId());
}

TEST_F(RemoteDataFeedTest, InstrumentUpdatesSkipUnknownTickersAndCodes)
{
    auto f = List("UPDF");
    Remote::InstrumentsUpdateResponse packet;
    Exchange::InstrumentUpdate unknown{"NOSUCH", {{1, Dec(5)}}};
    Exchange::InstrumentUpdate known{"UPDF",
                                     {{2, Dec(120)}, {9, Dec(1)}, {3, Dec(100)}, {4, Dec(132)}, {1, Dec(12.5)}}};
    packet.Updates = {unknown, known};
    Handle(packet);
    EXPECT_EQ(f->Last.Get(), 120);
    EXPECT_EQ(f->PrevSettlPrice.Get(), 100);
    EXPECT_EQ(f->LimitUp.Get(), 132);
    EXPECT_EQ(f->PriceStepPrice.Get(), 12.5);
    EXPECT_DOUBLE_EQ(f->PriceChangePrc.Get(), 20);
}

TEST_F(RemoteDataFeedTest, DefaultListsAreJoinedEachTickerOnce)
{
    Remote::DefaultInstrumentResponse packet;
    packet.Lists = {{"A", "B"}, {"B", "C"}, {}};
    Handle(packet);
    EXPECT_EQ(RemoteDataFeed::Instance().DefaultInstruments(), (std::vector<std::string>{"A", "B", "C"}));
    Handle(Remote::DefaultInstrumentResponse{});
    EXPECT_TRUE(RemoteDataFeed::Instance().DefaultInstruments().empty());
}

TEST_F(RemoteDataFeedTest, TradeCalendarReplacesTheWholeCalendar)
{
    Remote::TradeCalendarResponse packet;
    packet.Calendar.YearMinutes = 1000;
    packet.Calendar.CalcTime = InDays(0);
    packet.Calendar.MinutesToExpiry = {{InDays(1).date(), 10}, {InDays(2).date(), 20}};
    Handle(packet);
    packet.Calendar.MinutesToExpiry = {{InDays(3).date(), 30}};
    Handle(packet);
    const auto& calendar = Exchange::PriceModel::Instance().GetTradeCalendar();
    EXPECT_EQ(calendar.MinutesPerYear, 1000u);
    ASSERT_EQ(calendar.MinutesToExpiry.size(), 1u);
    EXPECT_EQ(calendar.MinutesToExpiry.at(InDays(3).date()), 30u);
}

TEST_F(RemoteDataFeedTest, DeletedInstrumentLeavesSearchesButKeepsItsFeed)
{
    auto f = List("DELF");
    auto option = Exchange::FindInstrument("DELFC100");
    auto& feed = RemoteDataFeed::Instance().GetInstrumentFeed(*option);
    Remote::DeleteInstrumentResponse del;
    del.Ticker = "DELFC100";
    Handle(del);
    del.Ticker = "NOSUCH";
    Handle(del);
    EXPECT_EQ(f->Derived.GetCount(), 1u);
    EXPECT_EQ(&RemoteDataFeed::Instance().GetInstrumentFeed(*option), &feed);
}

// An instrument the catalogue never took (made by a holder of its own) is
// subscribed, then its last holder lets it go while its subscription stays:
// a new login, the minute check and the server's late ticks under its request
// id leave it alone, and nothing reads the freed instrument.
TEST_F(RemoteDataFeedTest, ASubscriptionWhoseInstrumentIsGoneAsksForNothingAndAppliesNothing)
{
    List("GONF");  // the boards
    auto own = Exchange::Instrument::CreateFromData(FuturesRecord("GONX", InDays(90)), "FORTS");
    auto& feed = RemoteDataFeed::Instance().GetInstrumentFeed(*own);
    const std::uint16_t id = feed.GetRequestId();
    {
        sigslot::scoped_connection view = own->GetMarketDepth().Changed.connect(
            [](const Exchange::MarketDepth&, const std::int64_t&, const Exchange::MarketDepthRecord&) {});
        EXPECT_EQ(Sent<Remote::Calls::ManageQuoteFeed>().size(), 1u);
        EXPECT_EQ(Sent<Remote::Calls::ManageMarketDepthFeed>().size(), 1u);
    }
    int ticks = 0;
    sigslot::scoped_connection heard =
        feed.QuoteSignal.connect([&](const Exchange::Instrument&, const Exchange::QuoteChange&) { ++ticks; });
    std::weak_ptr<Exchange::Instrument> watch = own;
    own.reset();
    ASSERT_TRUE(watch.expired());
    EXPECT_FALSE(feed.InstrumentAlive());

    calls.clear();
    for (const auto& step : session.ResetForLogin)
        step();
    for (const auto& step : session.LoginCompleted)
        step();
    for (const auto& step : session.Resubscribe)
        step();
    RemoteDataFeed::Instance().OnTimer();
    for (const auto& q : Sent<Remote::Calls::ManageQuoteFeed>())
        EXPECT_NE(q.RequestId, id);
    for (const auto& d : Sent<Remote::Calls::ManageMarketDepthFeed>())
        EXPECT_NE(d.RequestId, id);

    Remote::FeedResponse late;
    late.Subscriptions.push_back(Entry(id, 42));
    late.Subscriptions.back().Depth.emplace(3, Exchange::MarketDepthRecord{Dec(41), Dec(1), true});
    Handle(late);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(feed.Depth.GetRecords().empty());
}

TEST_F(RemoteDataFeedTest, MarginAnswerReachesTheListenersOnce)
{
    sigslot::signal<double> listener;
    std::vector<double> answers;
    listener.connect([&](double v) { answers.push_back(v); });
    RemoteDataFeed::Instance().CalcGM(2, "ACC1", {}, listener);
    EXPECT_EQ(listener.slot_count(), 0u);  // taken over
    const auto sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(sent.size(), 1u);
    Remote::GMResponse answer;
    answer.RequestId = sent[0].RequestId;
    answer.GM = Dec(1.5);
    Handle(answer);
    Handle(answer);
    EXPECT_EQ(answers, std::vector<double>{3.0});
}

// A request whose answer does not come in the answer wait is given up: its
// listener goes (an asker holding a way open for it learns so) and a late
// answer reaches nobody; a younger request still waits.
TEST_F(RemoteDataFeedTest, MarginRequestUnansweredForTheAnswerWaitIsGivenUp)
{
    auto& feed = RemoteDataFeed::Instance();
    feed.DropPendingGM();
    std::vector<double> answers;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> listening = token;  // alive while the listener is
    sigslot::signal<double> old;
    old.connect([&answers, token = std::move(token)](double v) { answers.push_back(v); });
    feed.CalcGM(1, "ACC1", {}, old);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() == start)
        continue;  // the second is sent strictly later than the first
    sigslot::signal<double> young;
    young.connect([&answers](double v) { answers.push_back(v); });
    feed.CalcGM(1, "ACC1", {}, young);
    const auto sent = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(sent.size(), 2u);

    feed.ExpirePendingGM(start + RemoteDataFeed::GMAnswerWait - std::chrono::seconds(1));
    EXPECT_EQ(feed.PendingGMCount(), 2u);
    EXPECT_FALSE(listening.expired());
    feed.ExpirePendingGM(start + RemoteDataFeed::GMAnswerWait);
    EXPECT_EQ(feed.PendingGMCount(), 1u);
    EXPECT_TRUE(listening.expired());

    Remote::GMResponse answer;
    answer.GM = Dec(2);
    for (const auto& call : sent) {
        answer.RequestId = call.RequestId;
        Handle(answer);
    }
    EXPECT_EQ(answers, std::vector<double>{2.0});
}

TEST_F(RemoteDataFeedTest, UnwatchedBarRequestIsStoppedByTheNextStart)
{
    auto f = List("OHLF");
    std::uint16_t first = 0;
    {
        sigslot::scoped_connection chart =
            RemoteDataFeed::Instance().StartOHLCFeed(*f, 5, 3).connect([](const std::deque<Exchange::OHLCDto>&) {});
        first = Sent<Remote::Calls::StartOHLCFeed>().back().RequestId;
    }
    int bars = 0;
    sigslot::scoped_connection chart = RemoteDataFeed::Instance().StartOHLCFeed(*f, 5, 3).connect(
        [&](const std::deque<Exchange::OHLCDto>& candles) { bars += static_cast<int>(candles.size()); });
    const auto second = Sent<Remote::Calls::StartOHLCFeed>().back().RequestId;
    ASSERT_EQ(Sent<Remote::Calls::StopOHLCFeed>().size(), 1u);
    EXPECT_EQ(Sent<Remote::Calls::StopOHLCFeed>()[0].RequestId, first);
    Remote::OHLCResponse packet;
    packet.Candles.resize(2);
    packet.FeedId = first;
    Handle(packet);
    packet.FeedId = second;
    Handle(packet);
    EXPECT_EQ(bars, 2);
}

TEST(RequestIds, SkipIdsInUseAndZeroAndRunOut)
{
    std::unordered_map<std::uint16_t, int> inUse{{1, 0}, {2, 0}, {65535, 0}};
    std::uint16_t counter = 0;
    EXPECT_EQ(RemoteDataFeed::NextRequestId(counter, inUse), 3);
    counter = 65534;
    EXPECT_EQ(RemoteDataFeed::NextRequestId(counter, inUse), 3);  // past 65535 in use, 0, 1, 2
    std::unordered_map<std::uint16_t, int> full;
    for (int id = 1; id <= 65535; ++id)
        full.emplace(static_cast<std::uint16_t>(id), 0);
    EXPECT_THROW(RemoteDataFeed::NextRequestId(counter, full), Core::QVExcept);
}

}  // namespace
