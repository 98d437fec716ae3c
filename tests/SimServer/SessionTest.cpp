// The session interface end to end: Remote::RcfClient<Remote::ISession>
// configured as the connect sequence does (TLS, compression,
// one-way default, 100 MiB limit), talking to SimServer on loopback.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <netinet/in.h>
#include <poll.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <limits>
#include <thread>

#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include "Platform/Rpc/Init.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Remote::Decimal;
using Remote::ISession;
using Remote::LoginResultEnum;
using Proxy = Remote::RcfClient<ISession>;
namespace pt = boost::posix_time;

constexpr std::uint32_t kClientVersion = 20753;
constexpr std::uint32_t kLowestServerVersion = 20445;

struct CertSet {
    TestPki::Pki pki;
    TestPki::Pki otherCa{"Unknown CA"};
    std::string serverPem = pki.MakeServer().string();
    std::string alice = pki.MakeClient("alice", "alice-pw").string();
    std::string bob = pki.MakeClient("bob", "bob-pw").string();
    std::string root = pki.MakeClient("root", "root-pw").string();
};

CertSet& Certs()
{
    static CertSet certs;
    return certs;
}

Core::Uuid MakeUuid(std::uint8_t seed)
{
    Core::Uuid u;
    for (std::size_t i = 0; i < u.bytes.size(); ++i)
        u.bytes[i] = static_cast<std::uint8_t>(seed + i);
    return u;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimServer::Options o;
        o.CertificateFile = Certs().serverPem;
        o.CaFile = Certs().pki.CaFile().string();
        server_ = std::make_unique<SimServer::Server>(o);
        server_->AddUser("alice", {{"accountMgr"}, false});
        server_->AddUser("bob", {});
        server_->AddUser("root", {{"admin"}, false});
        server_->Start();
    }

    void TearDown() override
    {
        server_->Stop();
        EXPECT_EQ(server_->ConnectionCount(), 0u);
    }

    // A proxy set up like the connect sequence does.
    std::unique_ptr<Proxy> MakeProxy(const std::string& certFile, const std::string& password,
                                     unsigned callTimeoutMs = 5000)
    {
        auto proxy = std::make_unique<Proxy>(server_->Endpoint());
        RCF::ClientStub& stub = proxy->getClientStub();
        stub.setConnectTimeoutMs(5000);
        stub.setRemoteCallTimeoutMs(callTimeoutMs);
        stub.setPingBackIntervalMs(0);
        stub.setAutoReconnect(false);
        stub.instantiateTransport();
        stub.getTransport().setMaxIncomingMessageLength(104857600);
        stub.setCertificate(std::make_shared<RCF::PemCertificate>(certFile, password));
        stub.setTransportProtocol(RCF::Tp_Ssl);
        stub.setEnableCompression(true);
        stub.setDefaultCallingSemantics(RCF::Oneway);
        return proxy;
    }

    std::unique_ptr<Proxy> LoggedIn(const std::string& user, const std::string& certFile, const std::string& password)
    {
        auto proxy = MakeProxy(certFile, password);
        proxy->getClientStub().connect();
        Remote::LoginResult r = proxy->Login(RCF::Twoway, user, kClientVersion, kLowestServerVersion, pt::ptime());
        EXPECT_EQ(r.Result, LoginResultEnum::Success);
        return proxy;
    }

    std::unique_ptr<Proxy> Alice() { return LoggedIn("alice", Certs().alice, "alice-pw"); }

    // Pumps until the login packets are gone; returns the packets in between.
    Remote::PacketList PumpAfterLogin(Proxy& proxy)
    {
        Remote::PacketList all = proxy.PumpNDO(RCF::Twoway);
        EXPECT_GE(all.size(), 2u);
        if (all.size() >= 2) {
            EXPECT_EQ(all.front()->GetPacketId(), 0);
            EXPECT_EQ(all.back()->GetPacketId(), 2);
            return Remote::PacketList(all.begin() + 1, all.end() - 1);
        }
        return {};
    }

    static int ErrorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const RCF::Exception& e) {
            return e.GetErrorId();
        }
        return 0;
    }

    // Restarts the server with options changed by change.
    void RestartWith(const std::function<void(SimServer::Options&)>& change)
    {
        server_->Stop();
        SimServer::Options o;
        o.CertificateFile = Certs().serverPem;
        o.CaFile = Certs().pki.CaFile().string();
        change(o);
        server_ = std::make_unique<SimServer::Server>(o);
        server_->AddUser("alice", {{"accountMgr"}, false});
        server_->AddUser("bob", {});
        server_->Start();
    }

    RCF::RcfInit init_;
    std::unique_ptr<SimServer::Server> server_;
};

TEST_F(SessionTest, MethodTableNumbersAndTagsEveryMethod)
{
    ASSERT_EQ(Remote::kSessionMethods.size(), 22u);
    int twoWay = 0;
    for (std::size_t i = 0; i < Remote::kSessionMethods.size(); ++i) {
        EXPECT_EQ(Remote::kSessionMethods[i].Id, static_cast<int>(i));
        EXPECT_EQ(Remote::kSessionMethods[i].TwoWay, Remote::kSessionMethods[i].Tag[0] == 'R');
        twoWay += Remote::kSessionMethods[i].TwoWay ? 1 : 0;
    }
    EXPECT_EQ(twoWay, 4);
    EXPECT_EQ(Remote::SessionMethodName(17), "Login");
    EXPECT_EQ(Remote::SessionMethodName(22), "?");
    EXPECT_EQ(Remote::kSessionMethods[6].Tag, "V6");
    EXPECT_EQ(Remote::kSessionMethods[17].Tag, "R4");
    EXPECT_EQ(Remote::kSessionMethods[0].Tag, "R0");
    EXPECT_STREQ(ISession::Name, "ISession");
}

TEST_F(SessionTest, AllTwentyTwoMethodsArriveWithTheirArguments)
{
    auto proxy = Alice();
    PumpAfterLogin(*proxy);
    server_->ClearCalls();

    const Core::Uuid order = MakeUuid(1), strategy = MakeUuid(40);
    const pt::ptime begin(boost::gregorian::date(2020, 3, 4), pt::time_duration(5, 6, 7) + pt::microseconds(890));
    std::vector<Exchange::GMRequest> positions(2);
    positions[0] = {"SiZ5", Exchange::InstrumentType::Futures, Decimal::FromCount(3000000),
                    Decimal::FromCount(91000500000), true};
    positions[1] = {"Si91000BL5", Exchange::InstrumentType::Option,
                    Decimal::FromDouble(-2.5, Decimal::OutOfRange::Throw),
                    Decimal::FromDouble(1234.5, Decimal::OutOfRange::Throw), false};
    Remote::StrategyData data;
    data.SrvClassName = "LimitExecStrategy";
    data.StrategyOID = strategy;
    data.Params = {{"Ticker", "SiZ5"}, {"Price", "91000"}, {"Empty", ""}};

    // Method by method, in number order; the plain form is one-way.
    EXPECT_TRUE(proxy->PumpNDO(RCF::Twoway).empty());  // 0
    proxy->RunConsoleCommand("status");  // 1
    proxy->RequestExpiration("A-1", "SiZ5", Decimal::FromDouble(2, Decimal::OutOfRange::Throw));  // 2
    proxy->ChangePositionGroup("A-1", "SiZ5", "");  // 3
    proxy->SetDefVolatility("", "Si91000BL5", Decimal::FromDouble(0.31, Decimal::OutOfRange::Throw),
                            Decimal::FromDouble(0.295, Decimal::OutOfRange::Throw));  // 4
    proxy->ManageMarketDepthFeed("SiZ5", 7, false);  // 5
    proxy->PlaceOrder("A-1", "SiZ5", Decimal::FromDouble(12.3456785, Decimal::OutOfRange::Throw),
                      Decimal::FromDouble(-3, Decimal::OutOfRange::Throw), "from MarketDepth",
                      "grp");  // 6
    proxy->CancelOrder("A-1", -9000000000LL);  // 7
    proxy->CalcGM(18446744073709551615ULL, "A-1", positions);  // 8
    proxy->ManageQuoteFeed("SiZ5", 65535, true);  // 9
    proxy->RequestHistory("", 2, begin, 500, "Si", 123456789012ULL);  // 10
    proxy->RequestOrderStatusHistory(order);  // 11
    proxy->PlaceExecStrategy("A-1", data);  // 12
    proxy->ChangeExecStrategy(strategy, "DeleteTicker", "SiZ5");  // 13
    EXPECT_TRUE(proxy->StartExecStrategy(RCF::Twoway, strategy).empty());  // 14
    EXPECT_TRUE(proxy->StopExecStrategy(RCF::Twoway, strategy).empty());  // 15
    proxy->DeleteExecStrategy(strategy);  // 16
    Remote::LoginResult again = proxy->Login(RCF::Twoway, "alice", kClientVersion, kLowestServerVersion, begin);  // 17
    EXPECT_EQ(again.Result, LoginResultEnum::Success);
    proxy->EnableTransactions("A-1", false);  // 18
    proxy->RequestExecStrategyLog(strategy, 250);  // 19
    proxy->StartOHLCFeed(3, "SiZ5", 15, 10);  // 20
    proxy->StopOHLCFeed(3);  // 21

    ASSERT_TRUE(server_->WaitForCalls(22, 5s));
    std::vector<SimServer::RecordedCall> calls = server_->Calls();
    ASSERT_EQ(calls.size(), 22u);
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(calls[i].MethodId(), i) << "call " << i << " is " << calls[i].MethodName();
        EXPECT_EQ(calls[i].User, "alice");
        EXPECT_EQ(calls[i].CertificateName, "alice");
        EXPECT_TRUE(calls[i].LoggedIn);
    }
    namespace C = SimServer::Calls;
    EXPECT_EQ(*calls[1].As<C::RunConsoleCommand>(), (C::RunConsoleCommand{"status"}));
    EXPECT_EQ(*calls[2].As<C::RequestExpiration>(), (C::RequestExpiration{"A-1", "SiZ5", Decimal::FromCount(2000000)}));
    EXPECT_EQ(*calls[3].As<C::ChangePositionGroup>(), (C::ChangePositionGroup{"A-1", "SiZ5", ""}));
    EXPECT_EQ(*calls[4].As<C::SetDefVolatility>(),
              (C::SetDefVolatility{"", "Si91000BL5", Decimal::FromCount(310000), Decimal::FromCount(295000)}));
    EXPECT_EQ(*calls[5].As<C::ManageMarketDepthFeed>(), (C::ManageMarketDepthFeed{"SiZ5", 7, false}));
    EXPECT_EQ(*calls[6].As<C::PlaceOrder>(),
              (C::PlaceOrder{"A-1", "SiZ5", Decimal::FromCount(12345679), Decimal::FromCount(-3000000),
                             "from MarketDepth", "grp"}));
    EXPECT_EQ(*calls[7].As<C::CancelOrder>(), (C::CancelOrder{"A-1", -9000000000LL}));
    EXPECT_EQ(*calls[8].As<C::CalcGM>(), (C::CalcGM{18446744073709551615ULL, "A-1", positions}));
    EXPECT_EQ(calls[8].As<C::CalcGM>()->Positions[1].Shares.Count(), -2500000);
    EXPECT_EQ(*calls[9].As<C::ManageQuoteFeed>(), (C::ManageQuoteFeed{"SiZ5", 65535, true}));
    EXPECT_EQ(*calls[10].As<C::RequestHistory>(), (C::RequestHistory{"", 2, begin, 500, "Si", 123456789012ULL}));
    EXPECT_EQ(*calls[11].As<C::RequestOrderStatusHistory>(), (C::RequestOrderStatusHistory{order}));
    EXPECT_EQ(*calls[12].As<C::PlaceExecStrategy>(), (C::PlaceExecStrategy{"A-1", data}));
    EXPECT_EQ(*calls[13].As<C::ChangeExecStrategy>(), (C::ChangeExecStrategy{strategy, "DeleteTicker", "SiZ5"}));
    EXPECT_EQ(*calls[14].As<C::StartExecStrategy>(), (C::StartExecStrategy{strategy}));
    EXPECT_EQ(*calls[15].As<C::StopExecStrategy>(), (C::StopExecStrategy{strategy}));
    EXPECT_EQ(*calls[16].As<C::DeleteExecStrategy>(), (C::DeleteExecStrategy{strategy}));
    EXPECT_EQ(*calls[17].As<C::Login>(), (C::Login{"alice", kClientVersion, kLowestServerVersion, begin}));
    EXPECT_EQ(*calls[18].As<C::EnableTransactions>(), (C::EnableTransactions{"A-1", false}));
    EXPECT_EQ(*calls[19].As<C::RequestExecStrategyLog>(), (C::RequestExecStrategyLog{strategy, 250}));
    EXPECT_EQ(*calls[20].As<C::StartOHLCFeed>(), (C::StartOHLCFeed{3, "SiZ5", 15, 10}));
    EXPECT_EQ(*calls[21].As<C::StopOHLCFeed>(), (C::StopOHLCFeed{3}));
    // The record describes itself for logs.
    EXPECT_NE(SimServer::Describe(calls[6].Args).find("price=12.345679"), std::string::npos);
}

TEST_F(SessionTest, DecimalConversionRoundsTheFractionHalfAwayFromZero)
{
    // Edge cases of the decimal conversion, sent through PlaceOrder.
    EXPECT_EQ(Decimal::FromDouble(12.3456785, Decimal::OutOfRange::Throw).Count(), 12345679);
    EXPECT_EQ(Decimal::FromDouble(2.3456785, Decimal::OutOfRange::Throw).Count(), 2345679);
    EXPECT_EQ(Decimal::FromDouble(-0.0000005, Decimal::OutOfRange::Throw).Count(), -1);
    EXPECT_EQ(Decimal::FromDouble(1.5, Decimal::OutOfRange::Throw).Count(), 1500000);
    EXPECT_EQ(Decimal::FromDouble(-1.5, Decimal::OutOfRange::Throw).Count(), -1500000);
    // The decision on issue 7: no undefined behaviour, an error instead.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       1e19, -1e19, 9.3e12}) {
        EXPECT_THROW(Decimal::FromDouble(bad, Decimal::OutOfRange::Throw), Core::DecimalError) << bad;
    }
    auto proxy = Alice();
    proxy->PlaceOrder("A-1", "SiZ5", Decimal::FromDouble(1.5, Decimal::OutOfRange::Throw),
                      Decimal::FromDouble(-0.0000005, Decimal::OutOfRange::Throw), "", "");
    ASSERT_TRUE(server_->WaitForCalls(2, 5s));  // Login, PlaceOrder
    auto orders = server_->CallsOf(ISession::Id_PlaceOrder);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].As<SimServer::Calls::PlaceOrder>()->Price.Count(), 1500000);
    EXPECT_EQ(orders[0].As<SimServer::Calls::PlaceOrder>()->Shares.Count(), -1);
}

TEST_F(SessionTest, LoginResultTravelsAsResultRightsMessage)
{
    Remote::LoginResult r;
    r.Result = LoginResultEnum::WrongClientVersion;
    r.Message = "m";
    r.Rights = {"admin"};
    EXPECT_EQ(SF::ToBytes(r),
              std::string("\x05\x00\x00\x00"
                          "\x01\x00\x00\x00"
                          "\x05\x00\x00\x00"
                          "admin"
                          "\x01\x00\x00\x00"
                          "m",
                          22));
    Exchange::GMRequest g{"T", Exchange::InstrumentType::Option, Decimal::FromCount(1), Decimal::FromCount(-1), true};
    EXPECT_EQ(SF::ToBytes(g),
              std::string("\x01\x00\x00\x00"
                          "T"
                          "\x04\x00\x00\x00"
                          "\x01\x00\x00\x00\x00\x00\x00\x00"
                          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                          "\x01",
                          26));
}

TEST_F(SessionTest, LoginSucceedsWithRightsAndQueuesTheLoginPackets)
{
    auto proxy = MakeProxy(Certs().root, "root-pw");
    proxy->getClientStub().connect();
    Remote::LoginResult r = proxy->Login(RCF::Twoway, "root", kClientVersion, kLowestServerVersion, pt::ptime());
    EXPECT_EQ(r.Result, LoginResultEnum::Success);
    EXPECT_EQ(r.Rights, (std::set<std::string>{"admin"}));
    Remote::PacketList packets = proxy->PumpNDO(RCF::Twoway);
    ASSERT_EQ(packets.size(), 2u);
    auto time = std::dynamic_pointer_cast<Remote::TimeResponse>(packets[0]);
    auto complete = std::dynamic_pointer_cast<Remote::LoginCompleteResponse>(packets[1]);
    ASSERT_TRUE(time && complete);
    EXPECT_FALSE(time->ServerTime.is_not_a_date_time());
    EXPECT_EQ(time->ServerTime, complete->ServerTime);
    // The queue is drained: the next pump is empty, which is not an error.
    EXPECT_TRUE(proxy->PumpNDO(RCF::Twoway).empty());
    EXPECT_EQ(server_->LoginCount(), 1u);
}

TEST_F(SessionTest, LoginResultsOneToSixAreReachable)
{
    auto attempt = [&](const std::string& user, const std::string& cert, const std::string& pw,
                       std::uint32_t clientVersion = kClientVersion, std::uint32_t lowest = kLowestServerVersion) {
        auto proxy = MakeProxy(cert, pw);
        return proxy->Login(RCF::Twoway, user, clientVersion, lowest, pt::ptime());
    };
    // 1: a name the server does not know.
    EXPECT_EQ(attempt("carol", Certs().alice, "alice-pw").Result, LoginResultEnum::UserNotFound);
    // 2: a known name that is not the certificate's.
    EXPECT_EQ(attempt("bob", Certs().alice, "alice-pw").Result, LoginResultEnum::WrongPassword);
    // 3: a disabled user.
    server_->SetUserDisabled("bob", true);
    EXPECT_EQ(attempt("bob", Certs().bob, "bob-pw").Result, LoginResultEnum::UserDisabled);
    server_->SetUserDisabled("bob", false);
    // 4: already logged in on another connection.
    auto first = Alice();
    EXPECT_EQ(attempt("alice", Certs().alice, "alice-pw").Result, LoginResultEnum::UserAlreadyIn);
    first.reset();
    // 5: a client too old, with the server's message.
    Remote::LoginResult old = attempt("bob", Certs().bob, "bob-pw", 20000);
    EXPECT_EQ(old.Result, LoginResultEnum::WrongClientVersion);
    EXPECT_EQ(old.Message, "Please update the client.");
    // 6: a server too old for the client.
    EXPECT_EQ(attempt("bob", Certs().bob, "bob-pw", kClientVersion, 99999).Result, LoginResultEnum::WrongServerVersion);
    // Scripted: any value, also one the client does not know.
    Remote::LoginResult scripted;
    scripted.Result = static_cast<LoginResultEnum>(7);
    server_->ScriptLoginResult(scripted);
    EXPECT_EQ(static_cast<int>(attempt("bob", Certs().bob, "bob-pw").Result), 7);
    // A scripted success still needs the certificate's name.
    server_->ScriptLoginResult(Remote::LoginResult{});
    EXPECT_EQ(attempt("bob", Certs().alice, "alice-pw").Result, LoginResultEnum::WrongPassword);
    EXPECT_EQ(server_->LoginCount(), 1u);
}

TEST_F(SessionTest, CallsBeforeLoginAreRecordedButNotServed)
{
    auto proxy = MakeProxy(Certs().alice, "alice-pw");
    EXPECT_THROW(proxy->PumpNDO(RCF::Twoway), RCF::RemoteException);
    proxy->PlaceOrder("A-1", "SiZ5", Decimal(), Decimal(), "", "");
    ASSERT_TRUE(server_->WaitForCalls(2, 5s));
    auto calls = server_->Calls();
    EXPECT_FALSE(calls[1].LoggedIn);
    EXPECT_EQ(calls[1].User, "");
}

TEST_F(SessionTest, QueuedPacketsAreDrainedInOrderPerSession)
{
    auto alice = Alice();
    PumpAfterLogin(*alice);
    auto bob = LoggedIn("bob", Certs().bob, "bob-pw");
    PumpAfterLogin(*bob);

    auto canceled = std::make_shared<Remote::UpdateOrderResponse>();
    canceled->OrderId = MakeUuid(9);
    canceled->Status = 5;
    auto pending = std::make_shared<Remote::UpdateOrderResponse>();
    pending->OrderId = MakeUuid(10);
    pending->Status = 3;
    pending->ID = 777;
    auto cleared = std::make_shared<Remote::MarketDepthFeedClearedResponse>();
    server_->QueuePackets({canceled, pending}, "alice");
    server_->QueuePacket(cleared);  // every logged-in session
    EXPECT_EQ(server_->QueuedPacketCount(), 4u);

    Remote::PacketList got = alice->PumpNDO(RCF::Twoway);
    ASSERT_EQ(got.size(), 3u);
    auto a = std::dynamic_pointer_cast<Remote::UpdateOrderResponse>(got[0]);
    auto b = std::dynamic_pointer_cast<Remote::UpdateOrderResponse>(got[1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *canceled);
    EXPECT_EQ(*b, *pending);
    EXPECT_EQ(got[2]->GetPacketId(), 20);
    Remote::PacketList bobs = bob->PumpNDO(RCF::Twoway);
    ASSERT_EQ(bobs.size(), 1u);
    EXPECT_EQ(bobs[0]->GetPacketId(), 20);
    EXPECT_EQ(server_->QueuedPacketCount(), 0u);
}

// A session that fell behind takes its queue over several pumps, each at
// most the bound, every packet once and in order.
TEST_F(SessionTest, APumpTakesAtMostItsBoundAndTheRestComeNextInOrder)
{
    RestartWith([](SimServer::Options& o) { o.MaxPacketsAPump = 3; });
    auto alice = Alice();
    PumpAfterLogin(*alice);
    Remote::PacketList queued;
    for (int i = 0; i < 7; ++i) {
        auto update = std::make_shared<Remote::UpdateOrderResponse>();
        update->OrderId = MakeUuid(100 + i);
        update->Status = 3;
        update->ID = 1000 + i;
        queued.push_back(update);
    }
    server_->QueuePackets(queued, "alice");
    std::vector<std::int64_t> ids;
    for (const std::size_t expected : {3u, 3u, 1u, 0u}) {
        Remote::PacketList got = alice->PumpNDO(RCF::Twoway);
        ASSERT_EQ(got.size(), expected);
        for (const auto& p : got)
            ids.push_back(static_cast<std::int64_t>(std::dynamic_pointer_cast<Remote::UpdateOrderResponse>(p)->ID));
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1000, 1001, 1002, 1003, 1004, 1005, 1006}));
    EXPECT_EQ(server_->QueuedPacketCount(), 0u);
}

TEST_F(SessionTest, PacketsQueuedBeforeLoginArriveBetweenTheLoginPackets)
{
    auto message = std::make_shared<Remote::Msg2UserResponse>();
    message->Text = "Welcome";
    server_->QueuePacket(message, "alice");
    auto proxy = Alice();
    Remote::PacketList initial = PumpAfterLogin(*proxy);
    ASSERT_EQ(initial.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Remote::Msg2UserResponse>(initial[0])->Text, "Welcome");
}

TEST_F(SessionTest, ConsoleCommandsNeedTheAdminRight)
{
    auto alice = Alice();
    PumpAfterLogin(*alice);
    alice->RunConsoleCommand("echo hi");
    auto root = LoggedIn("root", Certs().root, "root-pw");
    PumpAfterLogin(*root);
    root->RunConsoleCommand("echo hi");
    ASSERT_TRUE(server_->WaitForCalls(2 + 2 + 2, 5s));  // 2 logins, 2 pumps, 2 commands

    Remote::PacketList denied = alice->PumpNDO(RCF::Twoway);
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Remote::ConsoleCommandResponse>(denied[0])->Text,
              "Access denied: the right 'admin' is needed");
    Remote::PacketList answered = root->PumpNDO(RCF::Twoway);
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Remote::ConsoleCommandResponse>(answered[0])->Text, "hi");

    server_->SetConsoleHandler(
        [](const std::string& user, const std::string& command) { return user + " ran " + command; });
    root->RunConsoleCommand("restart feed");
    ASSERT_TRUE(server_->WaitForCalls(9, 5s));
    Remote::PacketList custom = root->PumpNDO(RCF::Twoway);
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Remote::ConsoleCommandResponse>(custom[0])->Text, "root ran restart feed");
}

TEST_F(SessionTest, StrategyStartAndStopAnswers)
{
    auto proxy = Alice();
    const Core::Uuid placed = MakeUuid(50), unknown = MakeUuid(60);
    Remote::StrategyData data;
    data.StrategyOID = placed;
    proxy->PlaceExecStrategy("A-1", data);
    EXPECT_TRUE(proxy->StartExecStrategy(RCF::Twoway, placed).empty());
    EXPECT_EQ(proxy->StopExecStrategy(RCF::Twoway, unknown),
              (std::vector<std::string>{"Unknown strategy " + unknown.ToString()}));
    server_->ScriptStrategyAnswer({"Market closed", "No money"});
    EXPECT_EQ(proxy->StartExecStrategy(RCF::Twoway, placed), (std::vector<std::string>{"Market closed", "No money"}));
    EXPECT_TRUE(proxy->StopExecStrategy(RCF::Twoway, placed).empty());
}

TEST_F(SessionTest, OneWayCallsDoNotWaitForTheServer)
{
    auto proxy = Alice();
    // The server holds the first call for a second; the calls behind it wait
    // on the server's side, not on the client's.
    SimServer::Fault f;
    f.Kind = SimServer::FaultKind::Stall;
    f.MethodId = ISession::Id_PlaceOrder;
    f.StallFor = 1000ms;
    server_->InjectFault(f);
    const auto start = Clock::now();
    proxy->PlaceOrder("A-1", "SiZ5", Decimal::FromDouble(1, Decimal::OutOfRange::Throw),
                      Decimal::FromDouble(1, Decimal::OutOfRange::Throw), "", "");
    proxy->CancelOrder("A-1", 1);
    proxy->StopOHLCFeed(1);
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_LE(server_->Calls().size(), 2u);  // Login, perhaps PlaceOrder: the others wait behind the stall
    ASSERT_TRUE(server_->WaitForCalls(1 + 3, 10s));
    EXPECT_GE(Clock::now() - start, 900ms);
}

TEST_F(SessionTest, TwoWayCallTimesOut)
{
    auto proxy = LoggedIn("alice", Certs().alice, "alice-pw");
    proxy->getClientStub().setRemoteCallTimeoutMs(300);
    SimServer::Fault f;
    f.Kind = SimServer::FaultKind::Stall;
    f.MethodId = ISession::Id_PumpNDO;
    f.StallFor = 5000ms;
    server_->InjectFault(f);
    const auto start = Clock::now();
    EXPECT_EQ(ErrorOf([&] { proxy->PumpNDO(RCF::Twoway); }), RCF::RcfError_CallTimeout);
    EXPECT_LT(Clock::now() - start, 3000ms);
    EXPECT_FALSE(proxy->getClientStub().isConnected());
    // Stopping the server (TearDown) ends the stalled call at once.
}

TEST_F(SessionTest, ServerErrorOnATwoWayCall)
{
    auto proxy = Alice();
    SimServer::Fault f;
    f.Kind = SimServer::FaultKind::ServerError;
    f.ErrorText = "Strategy engine offline";
    f.MethodId = ISession::Id_StartExecStrategy;
    server_->InjectFault(f);
    try {
        proxy->StartExecStrategy(RCF::Twoway, MakeUuid(1));
        FAIL();
    } catch (const RCF::RemoteException& e) {
        EXPECT_STREQ(e.what(), "Strategy engine offline");
    }
    // The connection goes on.
    EXPECT_EQ(proxy->PumpNDO(RCF::Twoway).size(), 2u);
}

TEST_F(SessionTest, MalformedRepliesFailTheCallWithoutCrashing)
{
    struct Case {
        SimServer::FaultKind kind;
        int expected;
    } cases[] = {
        {SimServer::FaultKind::TruncatedFrame, RCF::RcfError_ConnectionClosed},
        {SimServer::FaultKind::OversizedLength, RCF::RcfError_MessageTooLarge},
        {SimServer::FaultKind::UnknownPacketTag, RCF::RcfError_UnknownType},
        {SimServer::FaultKind::DropOnCall, RCF::RcfError_ConnectionClosed},
    };
    for (const auto& c : cases) {
        auto proxy = Alice();
        SimServer::Fault f;
        f.Kind = c.kind;
        f.MethodId = ISession::Id_PumpNDO;
        server_->InjectFault(f);
        EXPECT_EQ(ErrorOf([&] { proxy->PumpNDO(RCF::Twoway); }), c.expected) << static_cast<int>(c.kind);
        EXPECT_FALSE(proxy->getClientStub().isConnected());
        proxy.reset();
        for (int i = 0; i < 300 && server_->ConnectionCount() > 0; ++i)
            std::this_thread::sleep_for(10ms);
    }
}

TEST_F(SessionTest, MissingClientCertificateIsError22)
{
    TestPki::ClientOptions noKey;
    noKey.OmitKey = true;
    for (const std::string& file : {std::string(), Certs().pki.MakeClient("alice", noKey).string()}) {
        auto proxy = MakeProxy(file, "");
        EXPECT_EQ(ErrorOf([&] { proxy->getClientStub().connect(); }), RCF::RcfError_CertificateLoad);
        // Also when the first call connects.
        EXPECT_EQ(ErrorOf([&] { proxy->Login(RCF::Twoway, "alice", kClientVersion, kLowestServerVersion, {}); }),
                  RCF::RcfError_CertificateLoad);
    }
    auto wrongPassword = MakeProxy(Certs().alice, "bob-pw");
    EXPECT_EQ(ErrorOf([&] { wrongPassword->getClientStub().connect(); }), RCF::RcfError_CertificateLoad);
}

TEST_F(SessionTest, WrongClientCertificateIsRefused)
{
    // Signed by a CA the server does not know (the file trusts the right CA).
    TestPki::ClientOptions o;
    o.Password = "pw";
    o.IncludeCa = false;
    std::string foreign = Certs().otherCa.MakeClient("alice", o).string();
    std::ifstream a(foreign), b(Certs().pki.CaFile());
    std::stringstream text;
    text << a.rdbuf() << b.rdbuf();
    auto proxy = MakeProxy(Certs().otherCa.WriteFile("alice-foreign.pem", text.str()).string(), "pw");
    const int error = ErrorOf([&] { proxy->getClientStub().connect(); });
    EXPECT_TRUE(error == RCF::RcfError_Tls || error == RCF::RcfError_ConnectionClosed) << error;
    EXPECT_EQ(server_->Calls().size(), 0u);
}

TEST_F(SessionTest, ServerCertificateFromAnUnknownCaIsRefused)
{
    server_->Stop();
    SimServer::Options o;
    o.CertificateFile = Certs().otherCa.MakeServer().string();
    o.CaFile = Certs().pki.CaFile().string();
    server_ = std::make_unique<SimServer::Server>(o);
    server_->AddUser("alice");
    server_->Start();
    auto proxy = MakeProxy(Certs().alice, "alice-pw");
    EXPECT_EQ(ErrorOf([&] { proxy->getClientStub().connect(); }), RCF::RcfError_Tls);
    EXPECT_EQ(server_->Calls().size(), 0u);
}

TEST_F(SessionTest, RefusedAndDroppedConnections)
{
    server_->SetRefuseConnections(true);
    auto proxy = MakeProxy(Certs().alice, "alice-pw");
    EXPECT_EQ(ErrorOf([&] { proxy->getClientStub().connect(); }), RCF::RcfError_ConnectFailed);
    server_->SetRefuseConnections(false);
    server_->SetDropOnAccept(true);
    const int error = ErrorOf([&] { proxy->getClientStub().connect(); });
    EXPECT_TRUE(error == RCF::RcfError_Tls || error == RCF::RcfError_ConnectionClosed) << error;
    server_->SetDropOnAccept(false);
    EXPECT_EQ(ErrorOf([&] { proxy->getClientStub().connect(); }), 0);
    // A connection the server drops fails the next poll.
    server_->DropAllConnections();
    for (int i = 0; i < 300 && server_->ConnectionCount() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(ErrorOf([&] { proxy->PumpNDO(RCF::Twoway); }), 0);
}

TEST_F(SessionTest, TheRecordKeepsTheLatestCallsWithinItsBounds)
{
    RestartWith([](SimServer::Options& o) {
        o.MaxRecordedCalls = 5;
        o.MaxRecordedBytes = 64 * 1024;
    });
    // Before login too: the calls are recorded, within the count.
    auto proxy = MakeProxy(Certs().alice, "alice-pw");
    for (int i = 0; i < 20; ++i)
        proxy->PlaceOrder("A-1", "SiZ5", Decimal(), Decimal(), std::to_string(i), "");
    ASSERT_TRUE(server_->WaitForCalls(20, 10s));
    std::vector<SimServer::RecordedCall> calls = server_->Calls();
    ASSERT_EQ(calls.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(calls[static_cast<std::size_t>(i)].As<SimServer::Calls::PlaceOrder>()->Comment,
                  std::to_string(15 + i));
    // Within the bytes: two calls of 30 KB fit, a third pushes out the oldest,
    // and one larger than the whole bound is not kept.
    server_->ClearCalls();
    for (char c : {'a', 'b', 'c'})
        proxy->RunConsoleCommand(std::string(30000, c));
    proxy->RunConsoleCommand(std::string(100000, 'x'));
    ASSERT_TRUE(server_->WaitForCalls(4, 10s));
    calls = server_->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].As<SimServer::Calls::RunConsoleCommand>()->Command[0], 'b');
    EXPECT_EQ(calls[1].As<SimServer::Calls::RunConsoleCommand>()->Command[0], 'c');
}

TEST_F(SessionTest, ALargeRequestDoesNotStallOtherSessions)
{
    // Calls are described for the log (into a sink that drops them), so the
    // large request's text is built: outside the server's lock.
    auto previous = spdlog::default_logger();
    auto quiet = std::make_shared<spdlog::logger>("quiet", std::make_shared<spdlog::sinks::null_sink_mt>());
    quiet->set_level(spdlog::level::debug);
    spdlog::set_default_logger(quiet);
    // The server's threads log through the default logger: they end before
    // it is swapped back.
    struct Restore {
        std::shared_ptr<spdlog::logger> logger;
        decltype(server_.get()) server;
        ~Restore()
        {
            server->Stop();
            spdlog::set_default_logger(logger);
        }
    } restore{previous, server_.get()};

    auto alice = Alice();
    auto bob = LoggedIn("bob", Certs().bob, "bob-pw");
    PumpAfterLogin(*bob);
    server_->ClearCalls();
    std::vector<Exchange::GMRequest> positions(200000,
                                               {"Si91000BL5", Exchange::InstrumentType::Option,
                                                Decimal::FromDouble(-2.5, Decimal::OutOfRange::Throw),
                                                Decimal::FromDouble(1234.5, Decimal::OutOfRange::Throw), true});
    // How long the call's text takes to make: what a poll would wait if it
    // were made under the server's lock.
    const auto describeStart = Clock::now();
    const std::size_t textSize = SimServer::Describe(SimServer::Calls::CalcGM{1, "A-1", positions}).size();
    const auto describeTime = Clock::now() - describeStart;
    EXPECT_GT(textSize, positions.size());

    alice->CalcGM(1, "A-1", positions);
    // Bob polls until the large call has been recorded; no poll waits long.
    Clock::duration slowest{};
    int polls = 0;
    const auto start = Clock::now();
    auto lastLook = start;
    while (Clock::now() - start < 60s) {
        if (Clock::now() - lastLook > 50ms) {
            if (!server_->CallsOf(ISession::Id_CalcGM).empty())
                break;
            lastLook = Clock::now();
        }
        const auto before = Clock::now();
        bob->PumpNDO(RCF::Twoway);
        slowest = std::max(slowest, Clock::now() - before);
        ++polls;
    }
    ASSERT_EQ(server_->CallsOf(ISession::Id_CalcGM).size(), 1u);
    EXPECT_GT(polls, 0);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    EXPECT_LT(slowest, describeTime / 2) << polls << " polls, the slowest "
                                         << duration_cast<milliseconds>(slowest).count() << " ms; describing takes "
                                         << duration_cast<milliseconds>(describeTime).count() << " ms";
}

// At the cap a peer that has not authenticated gives way to a newcomer; the
// handshake time-out ends a silent one; once every place is held by a
// logged-in session the excess is refused at once.
TEST_F(SessionTest, SilentConnectionsAreDroppedAndTheExcessRefused)
{
    RestartWith([](SimServer::Options& o) {
        o.MaxConnections = 2;
        o.HandshakeTimeout = 1500ms;  // long enough for a real handshake on a busy machine
    });
    auto alice = Alice();
    auto rawConnect = [&] {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(server_->Port()));
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    };
    auto closedWithin = [](int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        return ::poll(&p, 1, ms) == 1 && ::recv(fd, &byte, 1, 0) <= 0;
    };
    const int silent = rawConnect();
    for (int i = 0; i < 100 && server_->ConnectionCount() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    const int newcomer = rawConnect();
    EXPECT_TRUE(closedWithin(silent, 1000));
    EXPECT_FALSE(alice->PumpNDO(RCF::Twoway).empty());  // served meanwhile
    EXPECT_TRUE(closedWithin(newcomer, 10000));
    auto bob = LoggedIn("bob", Certs().bob, "bob-pw");  // room again
    const int excess = rawConnect();
    EXPECT_TRUE(closedWithin(excess, 1000));
    EXPECT_FALSE(bob->PumpNDO(RCF::Twoway).empty());
    ::close(silent);
    ::close(newcomer);
    ::close(excess);
}

TEST_F(SessionTest, PortOutsideTheRangeIsRefused)
{
    for (int port : {-1, 65536, 70000}) {
        SimServer::Options o;
        o.CertificateFile = Certs().serverPem;
        o.CaFile = Certs().pki.CaFile().string();
        o.Port = port;
        SimServer::Server bad(o);
        EXPECT_THROW(bad.Start(), RCF::Exception) << port;
        EXPECT_EQ(bad.Port(), 0);
    }
}

}  // namespace
