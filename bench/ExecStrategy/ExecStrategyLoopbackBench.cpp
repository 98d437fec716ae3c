// An edit of a strategy's parameter until the server has the change: the
// program started as it starts, logged in as "trader" to a SimServer on
// loopback, the demo's new limit strategy's Price set to one of two values
// in turn; each round is timed from the edit to the server's record of the
// change (the median is the figure that counts). The echoes are let in
// between rounds, untimed.
//
// The trader's bulk work on the same loopback: 100 strategies copied (100
// placements, each waiting for the server's answer), then a batch start of
// 1 and of 100 new strategies after the question; the time per start at 100
// against the time of one.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/LimitStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "Colvane/Remote/Client.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/ProcessCall.h"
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

// The program keeps its data folder for the life of the process, so every
// session of this bench uses the same one.
const TestSupport::TempDir& DataFolder()
{
    static const TestSupport::TempDir folder;
    return folder;
}

// The program and its session, as the loopback tests set them up.
struct Session {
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
        const std::string folder = DataFolder().Str();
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

// Boxes counted, not shown: a refusal must not wait for a click.
class CountingUiHost final : public Visual::IUiHost {
public:
    int boxes = 0;
    int ShowModalForm(const std::string&, const Core::IBizObjPtr&, const std::string&, int, int, std::int32_t) override
    {
        return 0;
    }
    void ShowView(const std::string&, const Core::IBizObjPtr&) override {}
    void ShowMessageBox(const std::string&, const std::shared_ptr<Core::MessageList>& messages, std::int32_t) override
    {
        if (++boxes == 1)
            for (const std::string& line : messages->GetLines())
                std::cerr << "first box: " << messages->Title.Get() << ": " << line << "\n";
    }
    void SetWaitCursor(bool) override {}
    bool CloseDialogOf(const Core::IBizObjPtr&) override { return false; }
    void CloseWindow(std::int32_t) override {}
};

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the process of the strategy list or of the views on the selection.
bool RunProcess(const char* name, const std::vector<Core::IBizObjPtr>& selection)
{
    auto processor = StrategyProcessor::GetInstance();
    const Core::IBizObjPtr target = selection.empty() ? Core::IBizObjPtr(processor) : selection.front();
    Core::ProcessCall call(target->GetClassName(), selection, target, 0);
    std::vector<std::string> messages;
    return target->GetClassInfo().FindProcess(name, true)->Run(call, nullptr, messages);
}

void BM_CopyAndBatchStart(benchmark::State& state)
{
    Session session;
    auto processor = StrategyProcessor::GetInstance();
    auto account = Exchange::MoneyProcessor::GetInstance()->FindAccount("SIM-01");
    auto instrument = Exchange::FindInstrument("SIMCO");
    if (!session.started || !account || !instrument) {
        state.SkipWithError("no session with SIM-01 and SIMCO");
        return;
    }
    const int count = 100;
    CountingUiHost host;
    Visual::IUiHost* shown = &Visual::GetUiHost();
    Visual::SetUiHost(&host);
    for (auto _ : state) {
        // 100 new strategies, placed untimed.
        std::vector<Core::IBizObjPtr> sources;
        for (int i = 0; i < count; ++i) {
            auto view = LimitStrategyView::Create();
            view->Account.Set(account);
            view->InitFromDrop(instrument, 2, 240.0);  // on the step, under the market
            processor->AddStrategy(view);
            sources.push_back(view);
        }
        const double copy = Seconds([&] { RunProcess("Build copy", sources); });
        const std::size_t listed = processor->Strategies.GetSize();
        session.RunUntil([] { return false; }, 300ms);
        // Starts of 1 and of 100 ticked strategies.
        auto tick = [&](int n) {
            int ticked = 0;
            for (const auto& view : processor->Strategies)
                view->Selected.Set(view->CurrentStatus.Get() == 0 && ticked++ < n);
        };
        tick(1);
        const double one = Seconds([&] { RunProcess("StartStrategies", {}); });
        tick(count);
        const double hundred = Seconds([&] { RunProcess("StartStrategies", {}); });
        state.SetIterationTime(copy + one + hundred);
        state.counters["copies"] = static_cast<double>(listed) - 2 - count;
        state.counters["copy_100_s"] = copy;
        state.counters["start_1_ms"] = one * 1000;
        state.counters["start_100_s"] = hundred;
        state.counters["per_start_at_100_vs_1"] = hundred / count / one;
        state.counters["boxes"] = host.boxes;
        for (const auto& view : processor->Strategies)
            view->Selected.Set(false);
    }
    Visual::SetUiHost(shown);
}
BENCHMARK(BM_CopyAndBatchStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
