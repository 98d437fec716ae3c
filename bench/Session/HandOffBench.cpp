// Packets from SimServer (TLS, compression) through the session client's
// connection thread to their handler on the UI thread: packets handled per
// second, and the time from the server queueing a packet to its handler
// (median and 99th percentile; the read period bounds it from below).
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
        client->PacketHandlers().RegisterHandler(&sink, &FeedSink::On);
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
