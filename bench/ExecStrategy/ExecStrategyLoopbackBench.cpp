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
//
// A placement whose answer the server holds for 5 s: the UI loop's longest
// pause meanwhile, from a timer of 10 ms that notes each turn's distance
// from the last, until the strategy is listed; how many changes of the
// instrument's last price the loop took meanwhile, and the longest gap
// between them (from the placement to the first, between two, from the last
// to the answer): the polls go on beside the held call, so the quotes keep
// coming at the market's pace.
//
// Instruments dropped on a placed strategy of several instruments: the two
// index futures made one arbitrage strategy through the program's strategy
// selector, a third futures dropped on it by the program's own "Drop" in
// each round, timed from the drop until the server holds the five changes
// that announce the new leg (the median is the figure that counts); the leg
// is deleted again between rounds, untimed, once the server confirms.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/LimitStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "Colvane/Remote/Client.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TimeService.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/CommandLine.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Startup.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/Market/Market.h"
#include "SimServer/SimServer.h"
#include "SimServer/Strategies/Desk.h"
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
        // Every strategy the demo seeds for the account listed.
        const std::size_t demo = server->GetStrategies()->Ids("SIM-01").size();
        started = client->Connect() &&
            RunUntil([&] { return StrategyProcessor::GetInstance()->Strategies.GetSize() == demo; });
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

    // The program starts once a process: every bench of this one shares
    // its session, ended when the process ends.
    static Session& Shared()
    {
        static Session session;
        return session;
    }

    std::size_t Changes() const { return server->CallsOf(Remote::Calls::ChangeExecStrategy::MethodId).size(); }
    std::size_t ChangesOf(const Core::Uuid& id) const
    {
        std::size_t n = 0;
        for (const auto& call : server->CallsOf(Remote::Calls::ChangeExecStrategy::MethodId))
            if (const auto* c = call.As<Remote::Calls::ChangeExecStrategy>(); c && c->StrategyId == id)
                ++n;
        return n;
    }
};

void BM_EditToCall(benchmark::State& state)
{
    Session& session = Session::Shared();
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

// The program's "Drop" of the target's class with the tickers as the desk
// drags them: what it makes (the strategy selector of a drop on the list),
// else the drop run on the target.
Core::IBizObjPtr DropTickers(const Core::IBizObjPtr& target, const std::vector<std::string>& tickers)
{
    std::string items;
    for (const std::string& t : tickers)
        items += "<Item Ticker=\"" + t + "\"/>";
    Core::IProcessPtr drop = target->GetClassInfo().FindProcess("Drop", true);
    drop->GetAttr("DragData").SetString("<?xml version=\"1.0\" encoding=\"utf-8\"?><DragData>" + items + "</DragData>");
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject(target->GetClassName(), target, target, 0);
    if (Core::IBizObjPtr made = drop->GetTargetObject(call))
        return made;
    std::vector<std::string> messages;
    drop->Run(call, target, messages);
    return nullptr;
}

// The two index futures as one arbitrage strategy, placed, and a third
// futures of the market the program knows; null when the session has none.
std::shared_ptr<ExecStrategy::ArbitrageStrategyView> PlacedArbitrage(Session& session, std::string& third)
{
    std::vector<std::string> futures;
    for (const auto& i : session.server->GetMarket()->GetUniverse().Instruments) {
        if (i.Type != Exchange::InstrumentType::Futures)
            continue;
        const auto known = Exchange::FindInstrument(i.Ticker);
        if (i.Ticker.rfind("SXI", 0) == 0)
            futures.push_back(i.Ticker);
        else if (third.empty() && known && known->GetTypeCode() == Exchange::InstrumentType::Futures &&
                 !known->IsExpired(Core::GetTimeService().Now()))
            third = i.Ticker;
    }
    if (futures.size() != 2 || third.empty())
        return nullptr;
    auto selector = std::dynamic_pointer_cast<ExecStrategy::StrategySelector>(
        DropTickers(StrategyProcessor::GetInstance(), futures));
    if (!selector)
        return nullptr;
    for (const auto& item : selector->Strategies) {
        if (item->Name.Get() != "Arbitrage strategy")
            continue;
        Core::ProcessCall start("StrategyItem", {item}, item, 0);
        std::vector<std::string> messages;
        if (!item->GetClassInfo().FindProcess("Start strategy", true)->Run(start, item, messages))
            return nullptr;
        auto view = std::dynamic_pointer_cast<ExecStrategy::ArbitrageStrategyView>(
            StrategyProcessor::GetInstance()->SelectedStrategy.Get());
        if (view && session.RunUntil([&] { return view->StgName.Get().rfind("Arbitrage-", 0) == 0; }))
            return view;
        return nullptr;
    }
    return nullptr;
}

void BM_DropOnPlacedView(benchmark::State& state)
{
    Session& session = Session::Shared();
    Visual::IUiHost* shown = &Visual::GetUiHost();
    Visual::SetUiHost(&Visual::GetHeadlessUiHost());
    std::string third;
    const auto view = session.started ? PlacedArbitrage(session, third) : nullptr;
    if (!view) {
        Visual::SetUiHost(shown);
        state.SkipWithError("no placed arbitrage strategy of the two index futures");
        return;
    }
    const Core::Uuid id = view->GetOID();
    std::vector<double> rounds;
    for (auto _ : state) {
        state.PauseTiming();
        session.RunUntil([] { return false; }, 20ms);  // the server's answers in
        session.server->ClearCalls();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        DropTickers(view, {third});
        bool announced = false;
        for (std::size_t calls = 1; !announced && session.server->WaitForCalls(calls, 5s); ++calls)
            announced = session.ChangesOf(id) >= 5;
        const auto took = std::chrono::steady_clock::now() - start;
        if (!announced) {
            state.SkipWithError("the new leg was not announced");
            break;
        }
        rounds.push_back(std::chrono::duration<double, std::milli>(took).count());
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        // The leg taken off again once the server has it, untimed.
        state.PauseTiming();
        const auto leg = view->FindLeg(third, false);
        const bool gone =
            leg && view->DeleteLegs({leg}) && session.RunUntil([&] { return view->Tickers.GetSize() == 2; }, 5s);
        state.ResumeTiming();
        if (!gone) {
            state.SkipWithError("the new leg was not deleted");
            break;
        }
    }
    // The strategy goes again: the benches after this one find the list as
    // the demo left it.
    view->Delete();
    session.RunUntil([&] { return !StrategyProcessor::GetInstance()->Strategies.Find(id); }, 5s);
    Visual::SetUiHost(shown);
    if (!rounds.empty()) {
        std::sort(rounds.begin(), rounds.end());
        state.counters["median_ms"] = rounds[rounds.size() / 2];
        state.counters["min_ms"] = rounds.front();
        state.counters["p90_ms"] = rounds[rounds.size() * 9 / 10];
        state.counters["max_ms"] = rounds.back();
    }
}
BENCHMARK(BM_DropOnPlacedView)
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
    Session& session = Session::Shared();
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
        const std::size_t before = processor->Strategies.GetSize();
        std::vector<Core::IBizObjPtr> sources;
        for (int i = 0; i < count; ++i) {
            auto view = LimitStrategyView::Create();
            view->Account.Set(account);
            view->InitFromDrop(instrument, 2, 240.0);  // on the step, under the market
            processor->AddStrategy(view);
            sources.push_back(view);
        }
        // The answers come as events: each step is timed to its last answer.
        const auto answered = [&] {
            for (const auto& view : processor->Strategies)
                if (view->IsAwaitingAnswer())
                    return false;
            return true;
        };
        session.RunUntil([&] { return processor->Strategies.GetSize() == before + count; }, 30s);
        const double copy = Seconds([&] {
            RunProcess("Build copy", sources);
            session.RunUntil([&] { return processor->Strategies.GetSize() == before + 2 * count; }, 30s);
        });
        const std::size_t listed = processor->Strategies.GetSize();
        session.RunUntil([] { return false; }, 300ms);
        // Starts of 1 and of 100 ticked strategies.
        auto tick = [&](int n) {
            int ticked = 0;
            for (const auto& view : processor->Strategies)
                view->Selected.Set(view->CurrentStatus.Get() == 0 && ticked++ < n);
        };
        tick(1);
        const double one = Seconds([&] {
            RunProcess("StartStrategies", {});
            session.RunUntil(answered, 30s);
        });
        tick(count);
        const double hundred = Seconds([&] {
            RunProcess("StartStrategies", {});
            session.RunUntil(answered, 30s);
        });
        state.SetIterationTime(copy + one + hundred);
        state.counters["copies"] = static_cast<double>(listed - before) - count;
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

void BM_UiPauseWhileAPlacementIsHeld(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Session& session = Session::Shared();
    auto processor = StrategyProcessor::GetInstance();
    auto account = Exchange::MoneyProcessor::GetInstance()->FindAccount("SIM-01");
    auto instrument = Exchange::FindInstrument("SIMCO");
    if (!session.started || !account || !instrument) {
        state.SkipWithError("no session with SIM-01 and SIMCO");
        return;
    }
    const auto hold = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        session.server->InjectFault({.Kind = SimServer::FaultKind::Stall,
                                     .MethodId = Remote::Calls::PlaceExecStrategy::MethodId,
                                     .StallFor = hold});
        auto view = LimitStrategyView::Create();
        view->Account.Set(account);
        view->InitFromDrop(instrument, 2, 240.0);
        double longest = 0;
        auto last = Clock::now();
        const auto timer = session.loop.SetTimer(
            std::chrono::milliseconds(10),
            [&] {
                const auto now = Clock::now();
                longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
            },
            true);
        int quotesWhileHeld = 0;
        double longestQuoteGap = 0;
        auto lastQuote = Clock::now();
        Core::ConnectionGuard guard;
        Core::Subscribe(
            instrument->Last,
            [&](const Core::IAttrChangedInfo&) {
                if (!processor->IsPlacing(view->GetOID()))
                    return;
                ++quotesWhileHeld;
                const auto now = Clock::now();
                longestQuoteGap =
                    std::max(longestQuoteGap, std::chrono::duration<double, std::milli>(now - lastQuote).count());
                lastQuote = now;
            },
            guard.Get());
        // The answer is noted as it is taken, as the last quote's gap ends.
        auto answered = Clock::time_point{};
        const auto began = Clock::now();
        lastQuote = began;
        processor->AddStrategy(view, [&](const ExecStrategy::Placement&) { answered = Clock::now(); });
        last = Clock::now();
        const double call = std::chrono::duration<double, std::milli>(last - began).count();
        session.RunUntil([&] { return processor->FindStrategy(view->GetOID()) != nullptr; },
                         hold + std::chrono::seconds(20));
        session.loop.KillTimer(timer);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
        state.counters["call_returned_ms"] = call;
        state.counters["longest_pause_ms"] = std::max(longest, call);
        state.counters["listed"] = processor->FindStrategy(view->GetOID()) ? 1 : 0;
        state.counters["quotes_while_held"] = quotesWhileHeld;
        if (answered != Clock::time_point{})
            longestQuoteGap =
                std::max(longestQuoteGap, std::chrono::duration<double, std::milli>(answered - lastQuote).count());
        state.counters["longest_quote_gap_ms"] = longestQuoteGap;
    }
}
BENCHMARK(BM_UiPauseWhileAPlacementIsHeld)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
