// An edit of a strategy's parameter until the server has the change: the
// program started as it starts, logged in as "trader" to a SimServer on
// loopback, the demo's new limit strategy's Price set to one of two values
// in turn; each round is timed from the edit to the server's record of the
// change (the median is the figure that counts). The echoes are let in
// between rounds, untimed.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ClientBizObjLib/ExecStrategy/LimitStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/CommandLine.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Startup.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"
#include "tests/Support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using ExecStrategy::LimitStrategyView;
using ExecStrategy::StrategyProcessor;

// The program and its session, as the loopback tests set them up.
struct Session {
    TestSupport::TempDir data;
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows{loop};
    Platform::Html::Engine engine{loop};
    std::unique_ptr<Colvane::ScopedProgramWiring> wiring;
    TestPki::Pki pki;
    std::unique_ptr<SimServer::Server> server;
    std::shared_ptr<Remote::Client> client;
    bool started = false;

    Session()
    {
        Colvane::InstallStartupLogger();
        const std::string folder = data.Str();
        const char* argv[] = {"colvane", "--datapath", folder.c_str(), "--no-browser"};
        Colvane::SetProgramArguments(4, argv);
        Colvane::GetCommandLineOptions().ParseCommandLine();
        if (!Colvane::InitApplication())
            return;
        engine.SetFormsFolder(Colvane::GetFormsFolder());
        wiring = std::make_unique<Colvane::ScopedProgramWiring>(loop, windows, engine);
        SimServer::Options options;
        options.CertificateFile = pki.MakeServer().string();
        options.CaFile = pki.CaFile().string();
        options.Market = SimServer::Market::MarketOptions{.Seed = 54, .Tick = 100ms};
        options.Book = SimServer::Book::BookOptions{.Seed = 54, .DemoOwners = {"trader"}};
        server = std::make_unique<SimServer::Server>(options);
        server->AddUser("trader", {.Rights = {"admin"}});
        server->Start();
        auto settings = Core::Settings::GetInstance();
        settings->SetMode(Core::bomWork);
        settings->UseServerOverride.Set(true);
        settings->ServerIP.Set("127.0.0.1");
        settings->ServerPort.Set(server->Port());
        client = Remote::Client::GetInstance();
        client->ListSource().Url.clear();
        client->Init(loop.Poster());
        client->Username.Set("trader");
        client->CertFile.Set(pki.MakeClient("trader").string());
        client->CertPassword.Set("");
        started =
            client->Connect() && RunUntil([] { return StrategyProcessor::GetInstance()->Strategies.GetSize() == 2; });
    }

    ~Session()
    {
        StrategyProcessor::GetInstance()->Strategies.Clear();
        StrategyProcessor::GetInstance()->SelectedStrategy.Set(nullptr);
        if (client) {
            client->StopSession();
            RunUntil([&] { return !client->IsThreadAlive(); });
            loop.RunPending();
            client->Shutdown();
        }
        if (server)
            server->Stop();
        wiring.reset();
        Colvane::ShutdownApplication();
        Colvane::ShutdownLogger();
    }

    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    }

    std::shared_ptr<LimitStrategyView> NewStrategy() const
    {
        for (const auto& view : StrategyProcessor::GetInstance()->Strategies)
            if (view->CurrentStatus.Get() == 0)
                return std::dynamic_pointer_cast<LimitStrategyView>(view);
        return nullptr;
    }

    std::size_t Changes() const { return server->CallsOf(Remote::Calls::ChangeExecStrategy::MethodId).size(); }
};

void BM_EditToCall(benchmark::State& state)
{
    Session session;
    const std::shared_ptr<LimitStrategyView> view = session.started ? session.NewStrategy() : nullptr;
    if (!view) {
        state.SkipWithError("no session with the demo's new strategy");
        return;
    }
    const double prices[] = {view->Price.Get(), view->Price.Get() + 1.0};
    std::vector<double> rounds;
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session.RunUntil([] { return false; }, 20ms);  // the last echo in
        session.server->ClearCalls();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        view->Price.Set(prices[++round % 2]);
        bool arrived = false;
        for (std::size_t calls = 1; !arrived && session.server->WaitForCalls(calls, 5s); ++calls)
            arrived = session.Changes() > 0;
        const auto took = std::chrono::steady_clock::now() - start;
        if (!arrived) {
            state.SkipWithError("the change did not reach the server");
            break;
        }
        rounds.push_back(std::chrono::duration<double, std::milli>(took).count());
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    if (!rounds.empty()) {
        std::nth_element(rounds.begin(), rounds.begin() + static_cast<std::ptrdiff_t>(rounds.size() / 2), rounds.end());
        state.counters["median_ms"] = rounds[rounds.size() / 2];
    }
}
BENCHMARK(BM_EditToCall)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(std::getenv("COLVANE_BENCH_SMOKE") ? 2 : 200);

}  // namespace
