// Packets from SimServer (TLS, compression) through the session client's
// connection thread to their handler on the UI thread: packets handled per
// second, and the time from the server queueing a packet to its handler
// (median and 99th percentile; the read period bounds it from below); the
// hand-offs to the UI thread that one fill's packets take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "Colvane/Remote/Client.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Docking/UI.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ResourceData.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/Colvane/Support/StubUI.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionServices.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchUI final : public ShellTest::StubUI {
public:
    explicit BenchUI(Platform::Ui::UiLoop& loop) : loop_(loop) {}
    bool PostToUiThread(std::function<void()> work) override { return loop_.Post(std::move(work)); }

private:
    Platform::Ui::UiLoop& loop_;
};

struct FeedSink {
    std::size_t handled = 0;
    std::vector<std::int64_t> latencyNs;
    void On(const Remote::FeedResponse& feed)
    {
        const auto now = Clock::now().time_since_epoch().count();
        for (const auto& s : feed.Subscriptions)
            latencyNs.push_back(now - s.Tick.Bid.Count());
        ++handled;
    }
};

// The packets of one order placed and filled, as the server sends them:
// the order, its number, the trade, the fill, the position and the account.
// Each handler notes how many pieces of posted work the UI loop had finished
// when it ran: packets of one hand-off see the same figure.
struct FillSink {
    std::size_t finishedWork = 0;  // the UI loop's change watcher counts them
    std::size_t handled = 0;
    std::size_t firstWork = 0;
    std::size_t lastWork = 0;
    Clock::time_point first;
    Clock::time_point last;

    void Note()
    {
        if (handled++ == 0) {
            firstWork = finishedWork;
            first = Clock::now();
        }
        lastWork = finishedWork;
        last = Clock::now();
    }
    void OnOrder(const Remote::AddOrderResponse&) { Note(); }
    void OnStatus(const Remote::UpdateOrderResponse&) { Note(); }
    void OnTrade(const Remote::AddTradeResponse&) { Note(); }
    void OnPosition(const Remote::PositionResponse&) { Note(); }
    void OnAccount(const Remote::UpdateAccountResponse&) { Note(); }

    static Remote::Decimal Whole(std::int64_t n) { return Remote::Decimal::FromCount(n * 1'000'000); }
    static Remote::PacketList Packets()
    {
        const Core::Uuid oid = Core::Uuid::New();
        auto order = std::make_shared<Remote::AddOrderResponse>();
        order->Order.OrderId = oid;
        order->Order.Account = "BENCH";
        order->Order.Ticker = "FUT";
        order->Order.Price = Whole(100);
        order->Order.Shares = order->Order.SharesRest = Whole(1);
        auto pending = std::make_shared<Remote::UpdateOrderResponse>();
        pending->OrderId = oid;
        pending->Status = Exchange::OrderStatusType::Pending;
        pending->ID = 1;
        auto trade = std::make_shared<Remote::AddTradeResponse>();
        trade->Account = "BENCH";
        trade->Trade.ID = 1;
        trade->Trade.Ticker = "FUT";
        trade->Trade.Price = Whole(100);
        trade->Trade.Shares = Whole(1);
        auto filled = std::make_shared<Remote::UpdateOrderResponse>();
        filled->OrderId = oid;
        filled->Status = Exchange::OrderStatusType::Filled;
        auto position = std::make_shared<Remote::PositionResponse>();
        position->Account = "BENCH";
        position->Position.Ticker = "FUT";
        position->Position.Shares = Whole(1);
        auto account = std::make_shared<Remote::UpdateAccountResponse>();
        account->Account = "BENCH";
        account->ChangedMask = Remote::UpdateAccountResponse::MoneyBit;
        account->Money = Whole(1000);
        return {order, pending, trade, filled, position, account};
    }
};

struct Session {
    Platform::Ui::UiLoop loop;
    BenchUI ui{loop};
    TestPki::Pki pki;
    std::string clientPem = pki.MakeClient("bench", "pw").string();
    SimServer::Server server{[this] {
        SimServer::Options o;
        o.CertificateFile = pki.MakeServer().string();
        o.CaFile = pki.CaFile().string();
        o.AcceptUnknownUsers = true;
        return o;
    }()};
    FeedSink sink;
    FillSink fill;
    std::shared_ptr<Remote::Client> client;

    Session()
    {
        Colvane::RegisterAllClasses();
        Colvane::LoadAllMetainfo();
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        Visual::SetUI(&ui);
        server.Start();
        client = Remote::Client::GetInstance();
        client->ListSource().Url.clear();
        // The bench times the hand-off from the connection to the UI loop
        // alone: its sink takes the feed packets in place of the domain's
        // handlers, which are left out.
        Remote::SessionServices::Instance().RegisterPacketHandlers.clear();
        client->Init(loop.Poster());
        client->PacketHandlers()
            .RegisterHandler(&sink, &FeedSink::On)
            .RegisterHandler(&fill, &FillSink::OnOrder)
            .RegisterHandler(&fill, &FillSink::OnStatus)
            .RegisterHandler(&fill, &FillSink::OnTrade)
            .RegisterHandler(&fill, &FillSink::OnPosition)
            .RegisterHandler(&fill, &FillSink::OnAccount);
        loop.SetChangeWatcher([this] { ++fill.finishedWork; });
        auto settings = Core::Settings::GetInstance();
        settings->UseServerOverride.Set(true);
        settings->ServerIP.Set("127.0.0.1");
        settings->ServerPort.Set(server.Port());
        settings->ReadPeriod.Set(30);
        client->Username.Set("bench");
        client->CertFile.Set(clientPem);
        client->CertPassword.Set("pw");
        client->Connect();
        RunUntil([&] { return client->Connected.Get(); });
    }
    ~Session()
    {
        client->StopSession();
        loop.RunPending();
        server.Stop();
        loop.SetChangeWatcher(nullptr);
        Visual::SetUI(nullptr);
    }
    void RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!done() && Clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(1));
    }
};

Session& Shared()
{
    static Session session;
    return session;
}

void BM_FeedPacketsToHandlers(benchmark::State& state)
{
    Session& session = Shared();
    const auto batch = static_cast<std::size_t>(state.range(0));
    session.sink.latencyNs.clear();
    for (auto _ : state) {
        const std::size_t target = session.sink.handled + batch;
        Remote::PacketList packets;
        const auto sent = Clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < batch; ++i) {
            auto feed = std::make_shared<Remote::FeedResponse>();
            Remote::FeedSubscriptionData data;
            data.RequestId = 1;
            data.Tick.Mask = Exchange::Tick::BidBit;
            data.Tick.Bid = Remote::Decimal::FromCount(sent);
            feed->Subscriptions.push_back(data);
            packets.push_back(std::move(feed));
        }
        session.server.QueuePackets(packets);
        session.RunUntil([&] { return session.sink.handled >= target; });
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
    auto& l = session.sink.latencyNs;
    if (!l.empty()) {
        std::sort(l.begin(), l.end());
        state.counters["latency_median_ms"] = static_cast<double>(l[l.size() / 2]) / 1e6;
        state.counters["latency_p99_ms"] = static_cast<double>(l[std::min(l.size() - 1, l.size() * 99 / 100)]) / 1e6;
    }
}
BENCHMARK(BM_FeedPacketsToHandlers)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One fill's six packets, queued at once so that one poll brings them: the
// hand-offs to the UI thread they take (counter), and the time from the
// first packet's handler to the last one's (the wait between polls is not
// in it).
void BM_OneFillsPacketsInOnePoll(benchmark::State& state)
{
    Session& session = Shared();
    const Remote::PacketList packets = FillSink::Packets();
    double handOffs = 0;
    for (auto _ : state) {
        FillSink& fill = session.fill;
        fill.handled = 0;
        session.server.QueuePackets(packets);
        session.RunUntil([&] { return fill.handled >= packets.size(); });
        if (fill.handled != packets.size()) {
            state.SkipWithError("the fill's packets did not all arrive");
            break;
        }
        handOffs = static_cast<double>(fill.lastWork - fill.firstWork + 1);
        state.SetIterationTime(std::chrono::duration<double>(fill.last - fill.first).count());
    }
    state.counters["hand_offs"] = handOffs;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * packets.size()));
}
BENCHMARK(BM_OneFillsPacketsInOnePoll)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Every answer of the server holds a packet this client cannot read: the
// logins it makes in 10 s (2 s in a smoke run) at its own pause after such
// failures. Then the fault goes and the session comes back.
void BM_LoginsUnderAPermanentDecodeFault(benchmark::State& state)
{
    Session& session = Shared();
    const auto window = std::getenv("COLVANE_BENCH_SMOKE") ? std::chrono::seconds(2) : std::chrono::seconds(10);
    std::size_t logins = 0;
    for (auto _ : state) {
        SimServer::Fault unknown;
        unknown.Kind = SimServer::FaultKind::UnknownPacketTag;
        unknown.MethodId = Remote::ISession::Id_PumpNDO;
        unknown.Count = 1000000;
        const std::size_t before = session.server.LoginCount();
        session.server.InjectFault(unknown);
        const auto end = Clock::now() + window;
        session.RunUntil([&] { return Clock::now() >= end; });
        logins = session.server.LoginCount() - before;
        session.server.ClearFaults();
        session.RunUntil([&] { return session.client->Connected.Get(); });
    }
    state.counters["logins"] = static_cast<double>(logins);
    state.counters["window_s"] = static_cast<double>(window.count());
}
BENCHMARK(BM_LoginsUnderAPermanentDecodeFault)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
