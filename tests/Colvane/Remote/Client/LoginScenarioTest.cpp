// Connect, log in, reconnect and stop against SimServer on loopback.
#include <atomic>
#include <fstream>
#include <iterator>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "Colvane/Remote/MainWindowHooks.h"
#include "Colvane/Remote/MessageCenter.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include "Protocol/Session/SessionServices.h"
#include "ClientBizObjLib/Schedule/SessionSchedule.h"
#include "Colvane/Remote/SrvConsole.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "tests/Colvane/Remote/Client/SessionFixture.h"

namespace RemoteTest {
namespace {

TEST_F(SessionTest, LoginSucceedsAndLoginCompleteMarksConnected)
{
    ASSERT_TRUE(ConnectAndWait()) << client->Status.Get();
    EXPECT_EQ(client->Status.Get(), "Login successful");
    EXPECT_FALSE(client->IsErrorStatus.Get());
    EXPECT_FALSE(client->CanConnect.Get());
    EXPECT_TRUE(client->CanDisconnect.Get());
    EXPECT_TRUE(client->Username.IsReadOnly());
    EXPECT_TRUE(client->HasRight("admin"));
    EXPECT_TRUE(client->HasRight("accountMgr"));
    EXPECT_FALSE(client->LastConnectDate.Get().is_not_a_date_time());
    // SavePassword off: the form no longer shows the pass phrase and nothing
    // was kept in the secret store.
    EXPECT_TRUE(client->CertPassword.Get().empty());
    EXPECT_TRUE(store.saved.empty());

    client->Disconnect();
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(client->Status.Get(), "Disconnected.");
    EXPECT_FALSE(client->Connected.Get());
    EXPECT_FALSE(client->Username.IsReadOnly());
    EXPECT_FALSE(client->HasRight("admin"));  // rights go with the session
    EXPECT_TRUE(client->UserDisconnect.load());
}

TEST_F(SessionTest, SavedPassPhraseGoesToTheSecretStoreNeverTheDatabase)
{
    client->SavePassword.Set(true);
    ASSERT_TRUE(ConnectAndWait()) << client->Status.Get();
    EXPECT_EQ(store.saved.at("alice|" + *alicePem_), "secret");
    EXPECT_FALSE(client->PasswordNotSaved.Get());
    auto stmt = dynamic_cast<Core::Persistent::DbContext&>(*db.context).Prepare("SELECT CertPassword FROM Client");
    ASSERT_TRUE(stmt->Step());
    EXPECT_EQ(stmt->GetString(0), "");
    client->Disconnect();
    ASSERT_TRUE(WaitForThreadEnd());

    // Without a secret store it is kept for this run only, and said so.
    store.available = false;
    store.saved.clear();
    client->CertPassword.Set("secret");
    ASSERT_TRUE(ConnectAndWait()) << client->Status.Get();
    EXPECT_TRUE(client->PasswordNotSaved.Get());
    EXPECT_EQ(client->CertPassword.Get(), "secret");
    client->SavePassword.Set(false);
}

struct Refusal {
    Remote::LoginResultEnum result;
    const char* text;
};

TEST_F(SessionTest, EachLoginRefusalShowsItsTextAndEndsTheThread)
{
    const Refusal refusals[] = {
        {Remote::LoginResultEnum::UserNotFound, "Wrong username."},
        {Remote::LoginResultEnum::WrongPassword, "Wrong password."},
        {Remote::LoginResultEnum::UserDisabled, "User disabled."},
        {Remote::LoginResultEnum::UserAlreadyIn, "User already connected."},
        {Remote::LoginResultEnum::WrongClientVersion, "Wrong client version. Need update."},
        {Remote::LoginResultEnum::WrongServerVersion, "Incompatible server version."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        Remote::LoginResult scripted;
        scripted.Result = r.result;
        scripted.Message = "Get version 9";
        server->ScriptLoginResult(scripted);
        ui.boxes.clear();
        ASSERT_TRUE(client->Connect());
        ASSERT_TRUE(WaitForThreadEnd());
        EXPECT_EQ(client->Status.Get(), r.text);
        EXPECT_TRUE(client->IsErrorStatus.Get());
        EXPECT_TRUE(client->LoginFailed.load());
        EXPECT_FALSE(client->HasRight("admin"));
        if (r.result == Remote::LoginResultEnum::WrongClientVersion) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0], std::make_pair(int(Visual::MsgBoxWrongVersion), std::string("Get version 9")));
        } else {
            EXPECT_TRUE(ui.boxes.empty());
        }
    }
    // An unknown result ends the attempt as a failure.
    Remote::LoginResult unknown;
    unknown.Result = static_cast<Remote::LoginResultEnum>(7);
    server->ScriptLoginResult(unknown);
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_FALSE(client->Connected.Get());
    EXPECT_EQ(server->LoginCount(), 0u);
    EXPECT_EQ(client->Status.Get(), "Unknown login result:7");
    EXPECT_TRUE(client->IsErrorStatus.Get());
}

TEST_F(SessionTest, ALoginThatReturnsAfterDisconnectLeavesNoRightsAndNoAfterLoginSteps)
{
    int resets = 0;
    auto& services = Remote::SessionServices::Instance();
    services.ResetForLogin.push_back([&] { ++resets; });
    client->StopWait = 50ms;
    Core::Settings::GetInstance()->RemoteCallTimeoutMs.Set(5000);
    SimServer::Fault stall;
    stall.Kind = SimServer::FaultKind::Stall;
    stall.MethodId = Remote::ISession::Id_Login;
    stall.StallFor = 700ms;
    server->InjectFault(stall);
    ASSERT_TRUE(client->Connect());
    // The user gives up while the server is still answering the login.
    ASSERT_TRUE(server->WaitForCalls(1, 5s));
    ASSERT_TRUE(WaitFor([&] { return client->Status.Get().starts_with("Server connected"); }, 5s));
    client->Disconnect();
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(server->LoginCount(), 1u);  // the server did let alice in
    EXPECT_FALSE(client->HasRight("admin"));
    EXPECT_TRUE(client->GetRights().empty());
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(client->Connected.Get());
    EXPECT_EQ(client->Status.Get(), "Disconnected.");
    services.ResetForLogin.pop_back();
}

TEST_F(SessionTest, AnUnknownUserIsRefusedByTheServer)
{
    LoginAs("carol", *carolPem_, "");
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(client->Status.Get(), "Wrong username.");
}

TEST_F(SessionTest, TwentyFiveAttemptsThenTheThreadEnds)
{
    // A port that nobody listens on.
    const int port = server->Port();
    server.reset();
    simServer->Port.Set(port);
    int connecting = 0;
    Core::ConnectionGuard guard;
    client->Status.Subscribe(Core::AttrSlot([&](const Core::IAttrChangedInfo&) {
                                 if (client->Status.Get().starts_with("Connecting to server"))
                                     ++connecting;
                             }).Track(guard.Get()));
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(WaitForThreadEnd(60s));
    EXPECT_EQ(connecting, 25);
    EXPECT_EQ(client->Status.Get(), "Exceeded the number of connection attempts(25)");
    EXPECT_FALSE(client->IsErrorStatus.Get());
}

TEST_F(SessionTest, AnAddressOverrideNeedsNoSelectedServer)
{
    Core::Settings::GetInstance()->UseServerOverride.Set(true);
    client->SelectedSrv.SetObject(nullptr);
    std::vector<std::string> seen;
    Core::ConnectionGuard guard;
    client->Status.Subscribe(Core::AttrSlot([&](const Core::IAttrChangedInfo&) {
                                 seen.push_back(client->Status.Get());
                             }).Track(guard.Get()));
    ASSERT_TRUE(ConnectAndWait()) << client->Status.Get();
    EXPECT_EQ(seen.front(), "Connecting to server '127.0.0.1'...");
}

TEST_F(SessionTest, AMissingCertificateEndsAtTheFirstAttempt)
{
    client->CertFile.Set("/nonexistent/alice.pem");
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(client->Status.Get(), "Failed to load OpenSSL certificate file");
    EXPECT_TRUE(client->IsErrorStatus.Get());
}

TEST_F(SessionTest, ADroppedConnectionIsReconnected)
{
    ASSERT_TRUE(ConnectAndWait());
    std::atomic<int> falls{0};
    Core::ConnectionGuard guard;
    client->Connected.Subscribe(Core::AttrSlot([&](const Core::IAttrChangedInfo&) {
                                    if (!client->Connected.Get())
                                        ++falls;
                                }).Track(guard.Get()));
    server->DropAllConnections();
    ASSERT_TRUE(WaitFor([&] { return falls > 0 && client->Connected.Get() && server->LoginCount() == 2; }));
    EXPECT_TRUE(client->HasRight("admin"));
}

TEST_F(SessionTest, AStalledPollTimesOutAndReconnects)
{
    Core::Settings::GetInstance()->RemoteCallTimeoutMs.Set(300);
    ASSERT_TRUE(ConnectAndWait());
    SimServer::Fault stall;
    stall.Kind = SimServer::FaultKind::Stall;
    stall.MethodId = Remote::ISession::Id_PumpNDO;
    stall.StallFor = 1500ms;
    // The stalled session is still logged in when the client comes back.
    Remote::LoginResult welcomeBack;
    welcomeBack.Rights = {"admin"};
    server->ScriptLoginResult(welcomeBack);
    server->InjectFault(stall);
    ASSERT_TRUE(WaitFor([&] { return server->LoginCount() == 2 && client->Connected.Get(); }));
}

TEST_F(SessionTest, AHeldPollMarksTheConnectionStaleUntilItsAnswerComes)
{
    client->StaleAfter = 300ms;
    Core::Settings::GetInstance()->RemoteCallTimeoutMs.Set(10000);
    ASSERT_TRUE(ConnectAndWait());
    ASSERT_EQ(client->Status.Get(), "Login successful");
    std::vector<bool> marks;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        client->Stale, [&](const Core::IAttrChangedInfo&) { marks.push_back(client->Stale.Get()); }, guard.Get());
    // A poll answered within the time says nothing.
    WaitFor([] { return false; }, 200ms);
    EXPECT_TRUE(marks.empty());

    SimServer::Fault hold;
    hold.Kind = SimServer::FaultKind::Stall;
    hold.MethodId = Remote::ISession::Id_PumpNDO;
    hold.StallFor = 1500ms;
    server->InjectFault(hold);
    ASSERT_TRUE(WaitFor([&] { return client->Stale.Get(); }, 5s));
    EXPECT_EQ(client->Status.Get(), "No data from the server for 0.3 s");
    EXPECT_TRUE(client->IsErrorStatus.Get());
    EXPECT_THAT(Remote::ConnectedTitle(), ::testing::EndsWith(" (No data from the server for 0.3 s)"));
    EXPECT_TRUE(client->Connected.Get());

    // The answer comes within the call time-out: the mark goes, the status
    // is the one before, and the session was never lost.
    ASSERT_TRUE(WaitFor([&] { return !client->Stale.Get(); }, 5s));
    EXPECT_EQ(client->Status.Get(), "Login successful");
    EXPECT_FALSE(client->IsErrorStatus.Get());
    EXPECT_THAT(Remote::ConnectedTitle(), ::testing::Not(::testing::HasSubstr("No data")));
    EXPECT_TRUE(client->Connected.Get());
    EXPECT_EQ(server->LoginCount(), 1u);
    EXPECT_EQ(marks, (std::vector<bool>{true, false}));
}

TEST_F(SessionTest, AStaleConnectionThatIsLostIsNoLongerStale)
{
    client->StaleAfter = 200ms;
    Core::Settings::GetInstance()->RemoteCallTimeoutMs.Set(800);
    ASSERT_TRUE(ConnectAndWait());
    SimServer::Fault hold;
    hold.Kind = SimServer::FaultKind::Stall;
    hold.MethodId = Remote::ISession::Id_PumpNDO;
    hold.StallFor = 3000ms;
    Remote::LoginResult welcomeBack;
    server->ScriptLoginResult(welcomeBack);
    // The call time-out, not the mark, decides that the connection is lost.
    bool connectedWhenStale = false;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        client->Stale,
        [&](const Core::IAttrChangedInfo&) {
            if (client->Stale.Get())
                connectedWhenStale = client->Connected.Get();
        },
        guard.Get());
    server->InjectFault(hold);
    ASSERT_TRUE(WaitFor([&] { return client->Stale.Get() || !client->Connected.Get(); }, 5s));
    EXPECT_TRUE(connectedWhenStale);
    ASSERT_TRUE(WaitFor([&] { return !client->Connected.Get(); }, 5s));
    EXPECT_FALSE(client->Stale.Get());
    EXPECT_NE(client->Status.Get(), client->StaleStatus());
    ASSERT_TRUE(WaitFor([&] { return server->LoginCount() == 2 && client->Connected.Get(); }, 10s));
    EXPECT_FALSE(client->Stale.Get());
}

TEST_F(SessionTest, PollsThatFailAfterEveryLoginAreRetriedAfterAGrowingPause)
{
    client->RetryPause = 400ms;
    ASSERT_TRUE(ConnectAndWait());
    // Every answer holds a packet this client cannot read.
    SimServer::Fault unknown;
    unknown.Kind = SimServer::FaultKind::UnknownPacketTag;
    unknown.MethodId = Remote::ISession::Id_PumpNDO;
    unknown.Count = 1000000;
    server->InjectFault(unknown);
    // Logins at 0.4, 1.2 and 2.8 s after the first failure, the next at 6 s.
    WaitFor([] { return false; }, 4s);
    EXPECT_GE(server->LoginCount(), 3u);
    EXPECT_LE(server->LoginCount(), 4u);

    // Once a poll succeeds the pause starts again from its shortest.
    server->ClearFaults();
    ASSERT_TRUE(WaitFor([&] { return client->Connected.Get(); }, 10s));
    WaitFor([] { return false; }, 200ms);
    const std::size_t before = server->LoginCount();
    server->DropAllConnections();
    ASSERT_TRUE(WaitFor([&] { return server->LoginCount() == before + 1; }, 1500ms));
}

TEST_F(SessionTest, DisconnectWakesTheSleepBetweenPolls)
{
    Core::Settings::GetInstance()->ReadPeriod.Set(20000);
    ASSERT_TRUE(ConnectAndWait());
    // Let the thread reach its sleep.
    WaitFor([] { return false; }, 200ms);
    const auto start = std::chrono::steady_clock::now();
    client->Disconnect();
    ASSERT_TRUE(WaitForThreadEnd(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(client->Status.Get(), "Disconnected.");
}

// Counts the packets of one type that reach a handler of its own; registered
// once for the whole run (the registry keeps its handlers) beside whatever
// handlers the program has for that packet.
struct HandledCounter {
    int count = 0;
    void On(const Remote::StrategyDeletedResponse&) { ++count; }

    static HandledCounter& Registered(Remote::Client& client)
    {
        static HandledCounter counter;
        static const bool registered = [&] {
            client.PacketHandlers().RegisterHandler(&counter, &HandledCounter::On);
            return true;
        }();
        EXPECT_TRUE(registered);
        counter.count = 0;
        return counter;
    }
};

TEST_F(SessionTest, AStopCancelsAPendingHandOffWithoutWaitingForIt)
{
    ASSERT_TRUE(ConnectAndWait());
    HandledCounter& counter = HandledCounter::Registered(*client);
    server->QueuePacket(std::make_shared<Remote::StrategyDeletedResponse>());
    // The UI thread is busy here: the connection thread's hand-off waits.
    for (int i = 0; i < 500 && server->QueuedPacketCount() > 0; ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    client->Disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ASSERT_TRUE(WaitForThreadEnd(5s));
    EXPECT_EQ(counter.count, 0);
}

TEST_F(SessionTest, AStopAlsoCancelsAHandOffWhoseWaitTimedOut)
{
    client->HandOffTimeout = 30ms;
    ASSERT_TRUE(ConnectAndWait());
    HandledCounter& counter = HandledCounter::Registered(*client);
    // The UI thread is busy for longer than the hand-off waits: the
    // connection thread gives up waiting and polls on.
    auto sendWhileBusy = [&] {
        server->QueuePacket(std::make_shared<Remote::StrategyDeletedResponse>());
        for (int i = 0; i < 500 && server->QueuedPacketCount() > 0; ++i)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(300ms);
    };
    // Late, it still reaches its handler while its session lasts...
    sendWhileBusy();
    ASSERT_TRUE(WaitFor([&] { return counter.count == 1; }, 5s));
    // ...but not once the session has ended.
    sendWhileBusy();
    client->Disconnect();
    ASSERT_TRUE(WaitForThreadEnd(5s));
    EXPECT_EQ(counter.count, 1);
    EXPECT_FALSE(client->Connected.Get());
}

TEST_F(SessionTest, APacketNoUiLoopTakesIsLoggedAndDropped)
{
    ASSERT_TRUE(ConnectAndWait());
    HandledCounter& counter = HandledCounter::Registered(*client);
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    auto logged = [&] {
        for (const auto& message : sink->last_raw())
            if (std::string(message.payload.data(), message.payload.size()) == "Packet 14 dropped: no UI loop takes it")
                return true;
        return false;
    };
    // The UI loop is gone (as at the end of the program): nothing takes the packet.
    client->Init(Platform::Ui::UiPoster());
    server->QueuePacket(std::make_shared<Remote::StrategyDeletedResponse>());
    const bool seen = WaitFor(logged, 10s);
    spdlog::set_default_logger(previous);
    client->Init(loop.Poster());
    EXPECT_TRUE(seen);
    EXPECT_EQ(counter.count, 0);
}

TEST_F(SessionTest, RightsOfAnEarlierUserDoNotCarryOver)
{
    ASSERT_TRUE(ConnectAndWait());
    EXPECT_TRUE(client->HasRight("admin"));
    client->Disconnect();
    ASSERT_TRUE(WaitForThreadEnd());
    LoginAs("bob", *bobPem_, "");
    ASSERT_TRUE(ConnectAndWait());
    EXPECT_FALSE(client->HasRight("admin"));
    EXPECT_TRUE(client->GetRights().empty());
}

TEST_F(SessionTest, ConsoleCommandsNeedTheAdminRight)
{
    auto console = Remote::SrvConsole::GetInstance();
    console->Clear();
    console->CurrentCommand.Set("echo hello");
    std::vector<std::string> messages;
    EXPECT_FALSE(console->Send(messages));
    EXPECT_EQ(messages, std::vector<std::string>{"Not connected"});
    EXPECT_EQ(console->Responces.GetSize(), 0u);

    ASSERT_TRUE(ConnectAndWait());
    messages.clear();
    EXPECT_TRUE(console->Send(messages));
    // The command echoed above its answer; each row has the time it arrived.
    ASSERT_TRUE(WaitFor([&] { return console->Responces.GetSize() == 2; }));
    EXPECT_EQ(console->Responces.At(0)->Text.Get(), "> echo hello");
    EXPECT_EQ(console->Responces.At(1)->Text.Get(), "hello");
    EXPECT_LE(console->Responces.At(0)->Received.Get(), console->Responces.At(1)->Received.Get());
    EXPECT_EQ(console->CurrentCommand.Get(), "echo hello");
    client->Disconnect();
    ASSERT_TRUE(WaitForThreadEnd());

    LoginAs("bob", *bobPem_, "");
    ASSERT_TRUE(ConnectAndWait());
    server->ClearCalls();
    messages.clear();
    EXPECT_FALSE(console->Send(messages));
    EXPECT_EQ(messages, std::vector<std::string>{"Server commands need the right 'admin'."});
    // A raw call (as a script could make) is refused by the server too.
    client->CallServer([](Remote::SessionProxy& s) { s.RunConsoleCommand("users"); });
    ASSERT_TRUE(WaitFor([&] { return console->Responces.GetSize() == 3; }));
    EXPECT_NE(console->Responces.At(2)->Text.Get().find("Access denied"), std::string::npos);
}

TEST_F(SessionTest, CallServerWithoutAConnectionThrowsAClearError)
{
    try {
        client->CallServer([](Remote::SessionProxy& s) { s.RunConsoleCommand("x"); });
        FAIL();
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(std::string(e.what()).find("Not connected to the server"), std::string::npos);
    }
}

TEST_F(SessionTest, ConnectIsRefusedWithoutAUsableServer)
{
    auto settings = Core::Settings::GetInstance();
    settings->UseServerOverride.Set(false);
    client->SelectedSrv.SetObject(nullptr);
    EXPECT_FALSE(client->Connect());
    EXPECT_EQ(client->Status.Get(), "You must select a server to continue.");
    EXPECT_TRUE(client->IsErrorStatus.Get());
    EXPECT_FALSE(client->IsThreadAlive());
    std::vector<std::string> messages;
    settings->ServerIP.Set("");
    client->CheckUserRestrictions(messages);
    EXPECT_EQ(messages, std::vector<std::string>{"You must select a server to continue."});
}

TEST_F(SessionTest, ServerPacketsReachTheirObjects)
{
    ASSERT_TRUE(ConnectAndWait());
    auto center = Remote::MessageCenter::GetInstance();
    auto news = std::make_shared<Remote::NewMessageResponse>();
    news->Messages = {{.MsgID = 7, .Moment = {}, .Text = "Margin call", .Source = "risk"},
                      {.MsgID = 7, .Moment = {}, .Text = "duplicate", .Source = "risk"},
                      {.MsgID = 0, .Moment = {}, .Text = "hello", .Source = "desk"}};
    auto box = std::make_shared<Remote::Msg2UserResponse>();
    box->Text = "Trading halted";
    box->IsError = true;
    auto schedule = std::make_shared<Remote::SessionInfoResponse>();
    schedule->Session.State = Exchange::SessionInfo::InProgress;
    schedule->Session.InterClState = static_cast<Exchange::SessionInfo::InterClStateEnum>(3);
    schedule->Session.ActiveFutSessionID = 42;
    server->QueuePackets({news, box, schedule});
    auto sched = Remote::SessionSchedule::GetInstance();
    ASSERT_TRUE(WaitFor([&] { return sched->ActiveFutSessionID.Get() == 42 && !ui.boxes.empty(); }));
    ASSERT_EQ(center->Messages.GetSize(), 2u);
    EXPECT_EQ(center->SelectedMessage.Get()->Text.Get(), "hello");
    EXPECT_EQ(ui.boxes.back(), std::make_pair(int(Visual::MsgBoxError), std::string("Trading halted")));
    EXPECT_EQ(sched->State.Get(), "Сессия идет");
    EXPECT_EQ(sched->InterClState.Get(), "<Unknown interclearing state>");
}

TEST_F(SessionTest, AServerClockWithoutADateLeavesTheClockAsItWas)
{
    ASSERT_TRUE(ConnectAndWait());
    const boost::posix_time::ptime before = Core::GetTimeService().Now();
    ASSERT_FALSE(before.is_special());
    auto noTime = std::make_shared<Remote::TimeResponse>();  // 0 on the wire: no date
    auto noLogin = std::make_shared<Remote::LoginCompleteResponse>();
    auto marker = std::make_shared<Remote::SessionInfoResponse>();
    marker->Session.ActiveFutSessionID = 4711;
    server->QueuePackets({noTime, noLogin, marker});
    auto sched = Remote::SessionSchedule::GetInstance();
    ASSERT_TRUE(WaitFor([&] { return sched->ActiveFutSessionID.Get() == 4711; }));
    EXPECT_FALSE(Core::GetTimeService().Now().is_special());
    EXPECT_FALSE(client->ServerTime.Get().is_special());
    EXPECT_FALSE(client->LastConnectDate.Get().is_special());
}

// A class that the server can switch off at login completion.
class Switchable final : public Core::BizObjImpl<Switchable, Core::BizObj> {};

TEST_F(SessionTest, LoginCompleteSetsTheClockSavesAndRemovesClasses)
{
    static const Core::Meta::ClassRow rows[] = {COLVANE_CLASS_ROW(RemoteTest, Switchable, Core::Meta::kReal, 666)};
    Core::Meta::RegisterClasses(rows);
    ASSERT_NE(Core::Meta::BizObjFactory::Instance().FindClassInfo("Switchable", false), nullptr);
    std::vector<std::string> steps;
    auto& services = Remote::SessionServices::Instance();
    services.LoginCompleted.push_back([&] { steps.push_back("completed"); });
    services.Resubscribe.push_back([&] { steps.push_back("resubscribed"); });
    ASSERT_TRUE(ConnectAndWait());
    const auto when = boost::posix_time::ptime(boost::gregorian::date(2026, 3, 2), boost::posix_time::hours(10));
    auto complete = std::make_shared<Remote::LoginCompleteResponse>();
    complete->ServerTime = when;
    complete->DisabledClasses = {"Switchable"};
    server->QueuePacket(complete);
    ASSERT_TRUE(WaitFor([&] { return client->LastConnectDate.Get() == when && steps.size() >= 4; }));
    services.LoginCompleted.pop_back();
    services.Resubscribe.pop_back();
    EXPECT_EQ(Core::Meta::BizObjFactory::Instance().FindClassInfo("Switchable", false), nullptr);
    // The server's own packet 2, then ours; the feeds renew theirs after
    // every other step of the login.
    EXPECT_EQ(steps, (std::vector<std::string>{"completed", "resubscribed", "completed", "resubscribed"}));
    auto stmt = dynamic_cast<Core::Persistent::DbContext&>(*db.context).Prepare("SELECT LastConnectDate FROM Client");
    ASSERT_TRUE(stmt->Step());
    EXPECT_EQ(stmt->GetDateTime(0), when);
}

// The trader sees the login at once: at login completion the program is
// connected before the feeds are asked again, and the feeds are asked in a
// turn of the loop of their own, after whatever the connection sets going.
TEST_F(SessionTest, TheConnectedStateComesBeforeTheFeedsAreAskedAgain)
{
    std::vector<std::string> steps;
    Core::ConnectionGuard watch;
    Core::Subscribe(
        client->Connected,
        [&](const Core::IAttrChangedInfo&) { steps.push_back(client->Connected.Get() ? "connected" : "lost"); },
        watch.Reset());
    auto& services = Remote::SessionServices::Instance();
    services.LoginCompleted.push_back([&] {
        steps.push_back("completed");
        // Work the connection sets going in this turn comes before the feeds.
        loop.Post([&] { steps.push_back("posted at completion"); });
    });
    services.Resubscribe.push_back([&] { steps.push_back("resubscribed"); });
    const bool connected = ConnectAndWait();
    ASSERT_TRUE(WaitFor([&] { return steps.size() >= 4; }));
    services.LoginCompleted.pop_back();
    services.Resubscribe.pop_back();
    ASSERT_TRUE(connected);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 4),
              (std::vector<std::string>{"connected", "completed", "posted at completion", "resubscribed"}));
}

}  // namespace
}  // namespace RemoteTest

namespace RemoteTest {
namespace {

TEST_F(SessionTest, AClearTextPassPhraseIsMovedOutOfTheDatabase)
{
    auto& sqlite = dynamic_cast<Core::Persistent::DbContext&>(*db.context);
    for (bool available : {true, false}) {
        SCOPED_TRACE(available);
        store.available = available;
        store.saved.clear();
        client->CertPassword.Set("");
        auto insert = sqlite.Prepare(
            "INSERT OR REPLACE INTO Client (OID, Username, SelectedSrv, SavePassword, CertFile, CertPassword) "
            "VALUES (?, 'alice', 'SimServer', 1, '/keys/alice.pem', 'old-secret')");
        insert->BindText(1, client->GetOID().ToString());
        insert->Step();
        client->OnModeChanged(Core::bomWork);
        EXPECT_EQ(client->CertPassword.Get(), "old-secret");
        EXPECT_EQ(client->PasswordNotSaved.Get(), !available);
        EXPECT_EQ(store.saved.count("alice|/keys/alice.pem"), available ? 1u : 0u);
        auto read = sqlite.Prepare("SELECT CertPassword FROM Client");
        ASSERT_TRUE(read->Step());
        EXPECT_TRUE(read->IsNull(0));
        // Nor is it left in the file's free space or in the log.
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream file(sqlite.GetPath() + suffix, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            EXPECT_EQ(bytes.find("old-secret"), std::string::npos) << "in " << sqlite.GetPath() << suffix;
        }
    }
    client->SavePassword.Set(false);
}

}  // namespace
}  // namespace RemoteTest

#include "ClientBizObjLib/Accounting/AggPosition.h"
#include "ClientBizObjLib/Accounting/GraphItem.h"
#include "ClientBizObjLib/Accounting/MMGuarantyItem.h"
#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/OrderStatus.h"
#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"

namespace RemoteTest {
namespace {

template <class T>
void ExpectSingleton(const char* oid)
{
    auto& info = Core::Meta::ClassInfo<T>::Instance();
    auto one = T::GetInstance();
    EXPECT_EQ(one->GetOID().ToString(), oid);
    EXPECT_EQ(info.CreateObject(Core::Uuid::New()), one);
    EXPECT_EQ(info.CreateObject(Core::Uuid{}), one);
    EXPECT_EQ(info.GetParent(), &Core::Meta::ClassInfo<Core::BizObj>::Instance());
}

TEST_F(SessionTest, SingletonsOfTheSessionKeepTheirFixedIdentifiers)
{
    ExpectSingleton<Remote::Client>("5162f539ae079810ee64c7b6");
    ExpectSingleton<Remote::MessageCenter>("5162f539ae079810ee64c7c7");
    ExpectSingleton<Remote::SrvConsole>("5162f539ae079810ee64c7b8");
    ExpectSingleton<Remote::SessionSchedule>("5172f539ae079810ee64c7b8");
    ExpectSingleton<Exchange::MoneyProcessor>("5162f539ae079810ee64c7b0");
    ExpectSingleton<Exchange::OrderProcessor>("5162f539ae079810ee64c7b1");
    ExpectSingleton<Exchange::MMGuarantyViewer>("5162f539ae079810ee64c7e3");
    ExpectSingleton<Exchange::OrderStatusHistory>("5162f539ae079810ee64c7d3");

    auto& rows = Core::Meta::ClassInfo<Exchange::GraphItem>::Instance();
    Core::Uuid wanted = Core::Uuid::New();
    auto a = rows.CreateObject(wanted);
    auto b = rows.CreateObject(Core::Uuid{});
    EXPECT_EQ(a->GetOID(), wanted);
    EXPECT_NE(b->GetOID(), wanted);
    EXPECT_FALSE(b->GetOID().IsNull());
    EXPECT_NE(a, b);
}

// A module whose handlers cannot register (here, one handed an empty service
// lookup) ahead of every other, at the session's first Init.
class FailingModuleTest : public SessionTest {
protected:
    static void SetUpTestSuite()
    {
        SessionTest::SetUpTestSuite();
        auto& hooks = Remote::SessionServices::Instance().RegisterPacketHandlers;
        hooks.insert(hooks.begin(),
                     [feed = std::function<Remote::RemoteDataFeed&()>()](Remote::PacketHandlerRegistry&) {
                         ranAtInit_ = true;
                         feed();
                     });
    }
    static inline bool ranAtInit_ = false;
};

TEST_F(FailingModuleTest, AModuleThatFailsToRegisterLeavesTheOthersHandlersRegistered)
{
    if (!ranAtInit_)
        GTEST_SKIP() << "the session was set up before this suite";
    // The schedule's 33, the data feed's 3 and 5, the order processor's 10
    // and 11, the accounts' 8.
    for (int id : {33, 3, 5, 10, 11, 8})
        EXPECT_GT(client->PacketHandlers().HandlerCount(static_cast<Remote::PacketId>(id)), 0u) << id;
}

}  // namespace
}  // namespace RemoteTest
