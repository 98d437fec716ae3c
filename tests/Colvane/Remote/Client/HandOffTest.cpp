// The packets of one poll reach the UI thread in their order, in one
// hand-off unless they take longer than a turn's share, with the domain's
// handlers of each packet run before the next one.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "Protocol/Packets/Packets.h"
#include "tests/Colvane/Remote/Client/SessionFixture.h"

namespace RemoteTest {

namespace {

Remote::Decimal Whole(std::int64_t n)
{
    return Remote::Decimal::FromCount(n * 1'000'000);
}

// Registered once for the whole run, after the program's own handlers: for
// each packet of a fill, what the program had made of it by then, and how
// many pieces of posted work the UI loop had finished (the same figure for
// packets of one hand-off).
struct FillRecorder {
    struct Step {
        int packet = 0;
        std::size_t active = 0;
        std::size_t old = 0;
        std::size_t trades = 0;
        double shares = 0;
        double money = 0;
        std::size_t finishedWork = 0;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> steps;
    std::size_t finishedWork = 0;

    void Note(int packet)
    {
        auto orders = Exchange::OrderProcessor::GetInstance();
        Step step{
            packet,      orders->ActiveOrders.GetSize(), orders->OldOrders.GetSize(), orders->Trades.GetSize(), 0, 0,
            finishedWork};
        if (auto account = Exchange::MoneyProcessor::GetInstance()->FindAccount("HO-1")) {
            step.money = account->Money.Get();
            if (auto position = account->FindPosition("HOFUT"))
                step.shares = position->Shares.Get();
        }
        steps.push_back(step);
    }
    void OnOrder(const Remote::AddOrderResponse&) { Note(11); }
    void OnStatus(const Remote::UpdateOrderResponse&) { Note(12); }
    void OnTrade(const Remote::AddTradeResponse&) { Note(10); }
    void OnPosition(const Remote::PositionResponse&) { Note(9); }
    void OnAccount(const Remote::UpdateAccountResponse&) { Note(8); }

    static FillRecorder& Registered(Remote::Client& client)
    {
        static FillRecorder recorder;
        static const bool registered = [&] {
            client.PacketHandlers()
                .RegisterHandler(&recorder, &FillRecorder::OnOrder)
                .RegisterHandler(&recorder, &FillRecorder::OnStatus)
                .RegisterHandler(&recorder, &FillRecorder::OnTrade)
                .RegisterHandler(&recorder, &FillRecorder::OnPosition)
                .RegisterHandler(&recorder, &FillRecorder::OnAccount);
            return true;
        }();
        (void)registered;
        recorder.steps.clear();
        return recorder;
    }
};

// Packet 13 (no subject of the program handles it yet) by its kind: the
// order in which a run's packets reach their handler.
struct OrderRecorder {
    std::vector<int> seen;
    Remote::Client* client = nullptr;
    int stopAt = -1;  // the handler of this packet stops the session
    std::function<void(int)> then;  // runs in each handler, after the rest

    void On(const Remote::StrategyUpdateResponse& packet)
    {
        seen.push_back(packet.UpdateKind);
        if (packet.UpdateKind == stopAt)
            client->Disconnect();
        if (then)
            then(packet.UpdateKind);
    }

    static OrderRecorder& Registered(Remote::Client& client)
    {
        static OrderRecorder recorder;
        static const bool registered = [&] {
            client.PacketHandlers().RegisterHandler(&recorder, &OrderRecorder::On);
            return true;
        }();
        (void)registered;
        recorder.seen.clear();
        recorder.client = &client;
        recorder.stopAt = -1;
        recorder.then = nullptr;
        return recorder;
    }
};

Remote::PacketList Numbered(int from, int to)
{
    Remote::PacketList packets;
    for (int kind = from; kind <= to; ++kind) {
        auto packet = std::make_shared<Remote::StrategyUpdateResponse>();
        packet->UpdateKind = static_cast<std::uint16_t>(kind);
        packets.push_back(std::move(packet));
    }
    return packets;
}

// Waits (the UI thread busy) until the connection thread has fetched what
// the server held, then as long again as it takes to give up a short wait.
void WhileTheUiThreadIsBusy(SimServer::Server& server, std::chrono::milliseconds busy)
{
    for (int i = 0; i < 500 && server.QueuedPacketCount() > 0; ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(busy);
}

}  // namespace

TEST_F(SessionTest, OneFillsPacketsAreHandledInOneHandOffEachEffectBeforeTheNextPacket)
{
    ASSERT_TRUE(ConnectAndWait());
    FillRecorder& recorder = FillRecorder::Registered(*client);
    loop.SetChangeWatcher([&] { ++recorder.finishedWork; });

    auto boards = std::make_shared<Remote::SecBoardsResponse>();
    boards->Boards = {{4, "FORTS"}};
    auto list = std::make_shared<Remote::InitialInstrumentsResponse>();
    Exchange::InstrumentDataEx futures;
    futures.Type = Exchange::InstrumentType::Futures;
    futures.Ticker = "HOFUT";
    futures.BoardCode = "4";
    futures.PriceStep = Whole(1);
    list->Instruments.push_back(futures);
    auto account = std::make_shared<Remote::AddAccountResponse>();
    account->Account.Number = "HO-1";
    account->Account.Money = Whole(1000);
    account->Account.AllowTransaction = true;
    server->QueuePackets({boards, list, account});
    auto mp = Exchange::MoneyProcessor::GetInstance();
    ASSERT_TRUE(WaitFor([&] { return mp->FindAccount("HO-1") != nullptr; }));
    recorder.steps.clear();

    // The order placed and filled, as the server sends it.
    const Core::Uuid oid = Core::Uuid::New();
    auto order = std::make_shared<Remote::AddOrderResponse>();
    order->Order.OrderId = oid;
    order->Order.Account = "HO-1";
    order->Order.Ticker = "HOFUT";
    order->Order.Price = Whole(100);
    order->Order.Shares = order->Order.SharesRest = Whole(1);
    auto pending = std::make_shared<Remote::UpdateOrderResponse>();
    pending->OrderId = oid;
    pending->Status = Exchange::OrderStatusType::Pending;
    pending->ID = 7;
    auto trade = std::make_shared<Remote::AddTradeResponse>();
    trade->Account = "HO-1";
    trade->Trade.ID = 9;
    trade->Trade.Ticker = "HOFUT";
    trade->Trade.Price = Whole(100);
    trade->Trade.Shares = Whole(1);
    auto filled = std::make_shared<Remote::UpdateOrderResponse>();
    filled->OrderId = oid;
    filled->Status = Exchange::OrderStatusType::Filled;
    auto position = std::make_shared<Remote::PositionResponse>();
    position->Account = "HO-1";
    position->Position.Ticker = "HOFUT";
    position->Position.Shares = Whole(1);
    position->Position.OpenPrice = Whole(100);
    auto money = std::make_shared<Remote::UpdateAccountResponse>();
    money->Account = "HO-1";
    money->ChangedMask = Remote::UpdateAccountResponse::MoneyBit;
    money->Money = Whole(990);
    server->QueuePackets({order, pending, trade, filled, position, money});
    ASSERT_TRUE(WaitFor([&] { return recorder.steps.size() == 6; }));
    loop.SetChangeWatcher(nullptr);

    const std::size_t w = recorder.steps.front().finishedWork;
    using Step = FillRecorder::Step;
    EXPECT_EQ(recorder.steps,
              (std::vector<Step>{
                  {11, 1, 0, 0, 0, 1000, w},
                  {12, 1, 0, 0, 0, 1000, w},
                  {10, 1, 0, 1, 0, 1000, w},
                  {12, 0, 1, 1, 0, 1000, w},
                  {9, 0, 1, 1, 1, 1000, w},
                  {8, 0, 1, 1, 1, 990, w},
              }));
    EXPECT_EQ(Exchange::OrderProcessor::GetInstance()->OldOrders.At(0)->ID.Get(), 7);
}

// A poll that brought packets is followed at once by the next: what the
// server queued while they were handled comes without waiting for the read
// period. A poll that brings nothing is followed after a quarter of the
// period for a second after the last data (the market moves: what comes
// next is asked for soon), then after the period (no busy polling once the
// data stops).
TEST_F(SessionTest, APollThatBroughtPacketsIsFollowedAtOnceAnEmptyOneSoonWhileDataCameThenAfterThePeriod)
{
    constexpr auto kPeriod = 1000ms;
    Core::Settings::GetInstance()->ReadPeriod.Set(kPeriod.count());
    ASSERT_TRUE(ConnectAndWait());
    OrderRecorder& recorder = OrderRecorder::Registered(*client);
    std::chrono::steady_clock::time_point handled[2];
    recorder.then = [&](int kind) {
        handled[kind - 1] = std::chrono::steady_clock::now();
        // Queued while the first poll's packet is being handled.
        if (kind == 1)
            server->QueuePackets(Numbered(2, 2));
    };
    server->QueuePackets(Numbered(1, 1));
    ASSERT_TRUE(WaitFor([&] { return recorder.seen.size() == 2; }, 5s));
    EXPECT_EQ(recorder.seen, (std::vector<int>{1, 2}));
    EXPECT_LT(handled[1] - handled[0], kPeriod / 2);

    // The data stopped: within the second after it, the poll at once after
    // the second packet and about three more a quarter period apart.
    server->ClearCalls();
    loop.RunFor(kPeriod * 9 / 10);
    const std::size_t soon = server->CallsOf(Remote::ISession::Id_PumpNDO).size();
    EXPECT_GE(soon, 3u);
    EXPECT_LE(soon, 5u);
    // Quiet for a second: over two and a half periods, about two polls.
    loop.RunFor(kPeriod * 6 / 10);
    server->ClearCalls();
    loop.RunFor(kPeriod * 5 / 2);
    const std::size_t polls = server->CallsOf(Remote::ISession::Id_PumpNDO).size();
    EXPECT_GE(polls, 2u);
    EXPECT_LE(polls, 4u);
    recorder.then = nullptr;
}

TEST_F(SessionTest, AHandOffThatRunsAfterItsWaitGaveUpIsHandledInTurnAndHarmless)
{
    client->HandOffTimeout = 30ms;
    ASSERT_TRUE(ConnectAndWait());
    OrderRecorder& recorder = OrderRecorder::Registered(*client);
    // Two polls' hand-offs wait while the UI thread is busy; the connection
    // thread gave up on each and polls on, its next poll's list reused.
    server->QueuePackets(Numbered(1, 3));
    WhileTheUiThreadIsBusy(*server, 300ms);
    server->QueuePackets(Numbered(4, 5));
    WhileTheUiThreadIsBusy(*server, 300ms);
    ASSERT_TRUE(WaitFor([&] { return recorder.seen.size() == 5; }, 5s));
    EXPECT_EQ(recorder.seen, (std::vector<int>{1, 2, 3, 4, 5}));
    // The session goes on as before.
    server->QueuePackets(Numbered(6, 6));
    ASSERT_TRUE(WaitFor([&] { return recorder.seen.size() == 6; }, 5s));
    EXPECT_TRUE(client->Connected.Get());
}

// A poll whose packets take longer to handle than a turn's share goes to
// the UI loop in several hand-offs, in its order, each holding the loop for
// about that share; the next poll waits for the whole of it.
TEST_F(SessionTest, APollLongerThanATurnIsHandedOffOverSeveralTurnsInItsOrder)
{
    client->HandOffTurn = 40ms;
    ASSERT_TRUE(ConnectAndWait());
    OrderRecorder& recorder = OrderRecorder::Registered(*client);
    std::size_t finishedWork = 0;
    loop.SetChangeWatcher([&] { ++finishedWork; });
    std::vector<std::size_t> workOf;  // for each packet, the loop's finished work before it
    recorder.then = [&](int kind) {
        workOf.push_back(finishedWork);
        std::this_thread::sleep_for(15ms);
        // Queued while the first poll is being handled: a later poll.
        if (kind == 1)
            server->QueuePackets(Numbered(11, 11));
    };
    server->QueuePackets(Numbered(1, 10));
    ASSERT_TRUE(WaitFor([&] { return recorder.seen.size() == 11; }, 10s));
    loop.SetChangeWatcher(nullptr);
    recorder.then = nullptr;
    EXPECT_EQ(recorder.seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // 15 ms a packet: three in a turn of 40 ms, never more.
    std::map<std::size_t, int> perHandOff;
    for (std::size_t i = 0; i < 10; ++i)
        ++perHandOff[workOf[i]];
    EXPECT_GE(perHandOff.size(), 4u);
    for (const auto& [work, packets] : perHandOff)
        EXPECT_LE(packets, 3) << "hand-off after " << work << " pieces of work";
    EXPECT_GT(workOf[10], workOf[9]);
}

TEST_F(SessionTest, AStopInsideAHandlerLeavesTheRestOfItsPollUnhandled)
{
    ASSERT_TRUE(ConnectAndWait());
    OrderRecorder& recorder = OrderRecorder::Registered(*client);
    recorder.stopAt = 2;
    server->QueuePackets(Numbered(1, 4));
    ASSERT_TRUE(WaitForThreadEnd(10s));
    loop.RunFor(100ms);
    EXPECT_EQ(recorder.seen, (std::vector<int>{1, 2}));
}

TEST_F(SessionTest, AStopWakesTheWaitForAPollsPackets)
{
    ASSERT_TRUE(ConnectAndWait());
    OrderRecorder& recorder = OrderRecorder::Registered(*client);
    server->QueuePackets(Numbered(1, 3));
    // The UI thread is busy: the hand-off waits (for up to 10 s).
    WhileTheUiThreadIsBusy(*server, 200ms);
    const auto start = std::chrono::steady_clock::now();
    client->Disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ASSERT_TRUE(WaitForThreadEnd(5s));
    EXPECT_TRUE(recorder.seen.empty());
}

}  // namespace RemoteTest
