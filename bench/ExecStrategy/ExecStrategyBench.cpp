// The strategies' hot paths on one core: packet 13 of kind 1000 with ten
// parameters for one view among 1 or 1,000 listed (the view is found by its
// id, so the list's length should not matter); the selection recount over
// 1,000 views; the 10,000 views the server no longer reports dropped at a
// login; a flood of statuses and of deletions for 100 or 100,000 listed,
// handed to the loop as the session hands a poll's packets;
// packet 34 of 65,535 rows shown in a log viewer; the strategy selector of
// a drop of 200 instruments; the packets of 50 running strategies of the
// kinds that work one instrument, for a simulated second (and of 1,000, the
// running strategies a big desk carries, their views far apart in memory
// and found among many); packet 13 of kind
// 1000 with five parameters of each leg of an arbitrage strategy of 1, 10 or
// 50 legs (the legs are found by their ticker, so the time per parameter
// should not grow with them); a hedger's covered positions gathered again
// at a quote that changes nothing, with 100 or 1,000 positions on its
// underlying (time, allocations and change notifications per refresh), and
// 20 hedgers on one futures ticking 1,000 times.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/Accounting/Module.h"
#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/HedgingStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/LimitStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "ClientBizObjLib/ExecStrategy/Module.h"
#include "ClientBizObjLib/ExecStrategy/StrategyLogViewer.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/Registration.h"
#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "CoreObjLib/CoreServices.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/TimeService.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "Platform/Ui/UiLoop.h"
#include "ClientBizObjLib/Instruments/QuoteChange.h"
#include "CoreObjLib/AttrSignal.h"
#include "bench/Common/CountingNew.h"
#include "bench/Common/HandOff.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace BenchProcesses {

// The program's drop on the strategy list, which the module's metadata
// names: registered under its name, never run here.
class DropOnStrategyProcessorPrc final : public Core::BizObjImpl<DropOnStrategyProcessorPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};
// The program's drop on a strategy and its drag, likewise.
class DropOnStrategyPrc final : public Core::BizObjImpl<DropOnStrategyPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};
class DragPrc final : public Core::BizObjImpl<DragPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return false; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
};

}  // namespace BenchProcesses

namespace {

using ExecStrategy::StrategyProcessor;

// The modules installed with a port that takes every call, one account.
struct Desk {
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
    std::shared_ptr<Remote::ServerPort> port = std::make_shared<Remote::ServerPort>();
    std::shared_ptr<Exchange::Account> account;

    Desk()
    {
        Core::Meta::RegisterProgramClasses();
        Core::CoreServices::Instance().ReplaceTimeService(std::make_unique<Core::RemoteTimeService>());
        Core::GetTimeService().SetTime(boost::posix_time::second_clock::local_time());
        Core::Meta::RegisterClasses(Domain::InstrumentsClasses());
        Core::Meta::RegisterClasses(Domain::ExecutionClasses());
        Core::Meta::RegisterClasses(Domain::AccountingClasses());
        Core::Meta::RegisterClasses(Domain::ExecStrategyClasses());
        static const Core::Meta::ClassRow program[] = {
            COLVANE_CLASS_ROW(BenchProcesses, DropOnStrategyProcessorPrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(BenchProcesses, DropOnStrategyPrc, Core::Meta::kReal, Core::Meta::kLate),
            COLVANE_CLASS_ROW(BenchProcesses, DragPrc, Core::Meta::kReal, Core::Meta::kLate)};
        Core::Meta::RegisterClasses(program);
        auto& factory = Core::Meta::BizObjFactory::Instance();
        factory.InitializeClasses();
        factory.LoadMetainfo(R"(<Metainfo><Object Class="DeletePrc"><Strings>)"
                             R"(<String name="Form">Common/MsgBoxQuestion.htm</String>)"
                             R"(</Strings></Object></Metainfo>)");
        factory.LoadMetainfo(std::string(Domain::ExecStrategyModule().metainfo));
        port->Call = [](const Remote::SessionCall&) {};
        port->CallAsync = [](const Remote::SessionCall&, Remote::AnswerHandler done) { done({}); };
        Domain::Services services = ServicesTest::AccountServices();
        services.Server = [this] { return port; };
        Domain::InstrumentsModule().install(session, services);
        Domain::AccountingModule().install(session, services);
        Domain::ExecutionModule().install(session, services);
        Domain::ExecStrategyModule().install(session, services);
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
        Remote::AddAccountResponse packet;
        packet.Account.Number = "A";
        packet.Account.AllowTransaction = true;
        packets.RunPacketHandler(packet);
        account = Exchange::MoneyProcessor::GetInstance()->FindAccount("A");
        // Fifty futures for the legs: F0 to F49.
        Remote::SecBoardsResponse boards;
        boards.Boards = {{4, "FORTS"}};
        packets.RunPacketHandler(boards);
        Remote::InitialInstrumentsResponse list;
        for (int i = 0; i < 50; ++i)
            list.Instruments.push_back(
                InstrumentsTest::FuturesRecord("F" + std::to_string(i), InstrumentsTest::InDays(90)));
        packets.RunPacketHandler(list);
    }

    // n views of strategies the server reports; started ones carry a start date.
    std::vector<Core::Uuid> List(int n, bool started)
    {
        auto processor = StrategyProcessor::GetInstance();
        processor->Strategies.Clear();
        processor->UpdateSelection();
        std::vector<Remote::StrategyData> strategies;
        std::vector<Core::Uuid> ids;
        for (int i = 0; i < n; ++i) {
            Remote::StrategyData data{"LimitExecStrategy", Core::Uuid::New(), {{"StgName", "L" + std::to_string(i)}}};
            if (started)
                data.Params["LastStartDate"] = "134418870151234560";
            ids.push_back(data.StrategyOID);
            strategies.push_back(std::move(data));
        }
        processor->AddServerStrategies(account, strategies);
        return ids;
    }
};

Desk& TheDesk()
{
    static Desk desk;
    return desk;
}

void BM_StrategyUpdate(benchmark::State& state)
{
    Desk& desk = TheDesk();
    const std::vector<Core::Uuid> ids = desk.List(static_cast<int>(state.range(0)), false);
    Remote::StrategyUpdateResponse packet;
    packet.StrategyId = ids[ids.size() / 2];
    packet.UpdateKind = 1000;
    int round = 0;
    for (auto _ : state) {
        const std::string n = std::to_string(++round % 100);
        packet.Values = {{"Price", n + ".5"},
                         {"StopPrice", n + ".25"},
                         {"Shares", n},
                         {"BasketSize", "1"},
                         {"SharesRest", n},
                         {"Comment", "c" + n},
                         {"MaxOrdersCount", n},
                         {"PosGroup", "g" + n},
                         {"CurrentStatusText", "t" + n},
                         {"EnablePriceCorridor", round % 2 ? "true" : "false"}};
        desk.packets.RunPacketHandler(packet);
    }
    StrategyProcessor::GetInstance()->Strategies.Clear();
}
BENCHMARK(BM_StrategyUpdate)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ArbitrageUpdate(benchmark::State& state)
{
    Desk& desk = TheDesk();
    const int legs = static_cast<int>(state.range(0));
    auto processor = StrategyProcessor::GetInstance();
    processor->Strategies.Clear();
    Remote::StrategyData data{"ArbitrageExecStrategy", Core::Uuid::New(), {}};
    for (int i = 0; i < legs; ++i) {
        const std::string t = "F" + std::to_string(i);
        data.Params[t + "|Ticker"] = t;
        data.Params[t + "|Shares"] = "1";
    }
    processor->AddServerStrategies(desk.account, {data});
    // Two updates taking turns, so that every value changes each time.
    std::vector<Remote::StrategyUpdateResponse> updates(2);
    for (int k = 0; k < 2; ++k) {
        Remote::StrategyUpdateResponse& packet = updates[k];
        packet.StrategyId = data.StrategyOID;
        packet.UpdateKind = 1000;
        const std::string n = std::to_string(k + 2);
        for (int i = 0; i < legs; ++i) {
            const std::string t = "F" + std::to_string(i) + "|";
            packet.Values[t + "Shares"] = n;
            packet.Values[t + "Coeff"] = n;
            packet.Values[t + "MaxOrderDepth"] = n;
            packet.Values[t + "EnableLimitEnter"] = k ? "true" : "false";
            packet.Values[t + "PossibleTarget"] = n + ".5";
        }
    }
    int round = 0;
    for (auto _ : state)
        desk.packets.RunPacketHandler(updates[++round % 2]);
    // Time per parameter: the inverse of this rate.
    state.SetItemsProcessed(state.iterations() * legs * 5);
    processor->Strategies.Clear();
}
BENCHMARK(BM_ArbitrageUpdate)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_UpdateSelection(benchmark::State& state)
{
    Desk& desk = TheDesk();
    desk.List(1000, false);
    auto processor = StrategyProcessor::GetInstance();
    int i = 0;
    for (const auto& view : processor->Strategies)
        view->Selected.Set(++i % 3 == 0);
    for (auto _ : state)
        processor->UpdateSelection();
    processor->Strategies.Clear();
}
BENCHMARK(BM_UpdateSelection)->Unit(benchmark::kMicrosecond);

// The 10,000 views of strategies the server no longer reports dropped at a
// login's completion, with a message each.
void BM_SettleReports(benchmark::State& state)
{
    Desk& desk = TheDesk();
    auto processor = StrategyProcessor::GetInstance();
    for (auto _ : state) {
        state.PauseTiming();
        desk.List(10000, true);
        processor->AwaitReports();
        state.ResumeTiming();
        processor->SettleReports();
    }
}
BENCHMARK(BM_SettleReports)->Unit(benchmark::kMillisecond);

// The statuses, then the deletions, that a server sends for every one of n
// listed strategies (a stop of all, then a clear of all), handed to the UI
// loop as the connection thread does: each poll's packets in hand-offs of
// at most one turn's share (40 ms), polls of `poll` packets (0: the whole
// flood in one poll). Counters: the longest piece of work the loop ran
// (a hand-off, or the deletions' pass at the end of one) and the time per
// packet. A packet's cost must not grow with n.
// Measured (Release, 8 shared cores): 100,000 statuses in one poll, longest
// 40 ms (the hand-off's share); 100,000 deletions in one poll, longest 40 ms
// (81 ms when every deleted view left in the pass after its hand-off, 270 ms
// with the whole poll in one hand-off); in polls of 1,000, 1.2 ms and 5 ms.
void BM_StatusAndDeletionFlood(benchmark::State& state)
{
    Desk& desk = TheDesk();
    static Platform::Ui::UiLoop loop;
    const int n = static_cast<int>(state.range(0));
    const bool deletion = state.range(1) != 0;
    const std::size_t poll = state.range(2) > 0 ? static_cast<std::size_t>(state.range(2)) : std::size_t(n);
    auto processor = StrategyProcessor::GetInstance();
    double longest = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Core::Uuid> ids = desk.List(n, false);
        for (const auto& view : processor->Strategies)
            view->Selected.Set(true);
        std::vector<Remote::PacketList> polls(1);
        for (const Core::Uuid& id : ids) {
            if (polls.back().size() == poll)
                polls.emplace_back();
            if (deletion) {
                auto packet = std::make_shared<Remote::StrategyDeletedResponse>();
                packet->StrategyId = id;
                polls.back().push_back(packet);
            } else {
                auto packet = std::make_shared<Remote::StrategyUpdateResponse>();
                packet->StrategyId = id;
                packet->UpdateKind = 3;
                polls.back().push_back(packet);
            }
        }
        state.ResumeTiming();
        for (const Remote::PacketList& packets : polls) {
            const BenchHandOff::Turns turns = BenchHandOff::HandOff(loop, desk.packets, packets);
            longest = std::max(longest, turns.longestMs);
            total += turns.totalMs;
        }
        state.PauseTiming();
        const bool wrong = processor->SelectedCount.Get() != (deletion ? 0 : n) ||
            processor->CanSelectedStop.Get() == deletion || (deletion && processor->Strategies.GetSize() != 0);
        processor->Strategies.Clear();
        processor->UpdateSelection();
        if (wrong) {
            state.SkipWithError("the selection summary or the list is wrong");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    state.counters["us_per_packet"] = total * 1000.0 / (double(n) * double(state.iterations()));
}
BENCHMARK(BM_StatusAndDeletionFlood)
    ->ArgNames({"listed", "deletion", "poll"})
    ->Args({100, 0, 0})
    ->Args({100000, 0, 1000})
    ->Args({100000, 0, 0})
    ->Args({100, 1, 0})
    ->Args({100000, 1, 1000})
    ->Args({100000, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LogAnswer(benchmark::State& state)
{
    TheDesk();
    auto processor = StrategyProcessor::GetInstance();
    const Core::Uuid strategy = Core::Uuid::New();
    Remote::StrategyLogRequestResponse packet;
    packet.StrategyId = strategy;
    for (int i = 0; i < 65535; ++i) {
        ExecStrategy::StrategyLogRow row;
        row.Ticker = "SIMCO";
        row.Moment = boost::posix_time::second_clock::local_time();
        row.Message = "Filled 1@" + std::to_string(100 + i % 50);
        row.Num = static_cast<std::uint16_t>(i);
        packet.Rows.push_back(row);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto viewer = ExecStrategy::StrategyLogViewer::Create();
        viewer->StrategyOID.Set(strategy);
        viewer->LogSize.Set(65535);
        state.ResumeTiming();
        processor->OnStrategyLogRequest(packet);
        benchmark::DoNotOptimize(viewer->StatusLog.GetSize());
        state.PauseTiming();
        viewer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogAnswer)->Unit(benchmark::kMillisecond);

// The selector of a drop: the kinds on offer and one row per instrument.
void BM_BuildSelector(benchmark::State& state)
{
    TheDesk();
    std::vector<std::shared_ptr<Exchange::Instrument>> instruments;
    for (int i = 0; i < state.range(0); ++i) {
        auto instrument = std::dynamic_pointer_cast<Exchange::Instrument>(
            Core::Meta::BizObjFactory::Instance().CreateObject("Futures", Core::Uuid::New()));
        instrument->Ticker.Set("F" + std::to_string(i));
        instrument->Last.Set(100.0 + i);
        instruments.push_back(instrument);
    }
    for (auto _ : state) {
        auto selector = ExecStrategy::StrategySelector::Build();
        for (std::size_t i = 0; i < instruments.size(); ++i)
            selector->AddDroppedItem(instruments[i], nullptr, static_cast<double>(i % 5), i % 2 ? 0.0 : 99.5);
        benchmark::DoNotOptimize(selector->DropItems.GetSize());
    }
}
BENCHMARK(BM_BuildSelector)->Arg(200)->Unit(benchmark::kMillisecond);

// 50 (or 1,000) running strategies of the six kinds that work one
// instrument (the limit has its own figures above), each reporting its
// values at every step of a market that steps ten times a second, an order
// and a position every fifth step. One iteration is a simulated second of
// their packets: its time is the share of the UI thread they take
// ("ui_pct"); the handlers' allocations a packet ("allocs_per_packet").
void BM_RunningStrategiesLoad(benchmark::State& state)
{
    Desk& desk = TheDesk();
    auto processor = StrategyProcessor::GetInstance();
    processor->Strategies.Clear();
    auto futures = std::dynamic_pointer_cast<Exchange::Instrument>(
        Core::Meta::BizObjFactory::Instance().CreateObject("Futures", Core::Uuid::New()));
    futures->Ticker.Set("SIMF");
    futures->Last.Set(100.0);
    struct Kind {
        const char* serverClass;
        std::vector<std::string> reported;
    };
    const Kind kinds[] = {
        {"VolatilityLimitExecStrategy",
         {"SharesRest", "TPrice", "BidVol", "AskVol", "LastVol", "ExpectedOrderPrice", "UseVolatility"}},
        {"SpeedTestExecStrategy",
         {"OrdersSend", "MinPending", "MaxPending", "AvgPending", "MinCanceled", "MaxCanceled", "AvgCanceled"}},
        {"MarketMakerExecStrategy",
         {"BuyPrice", "BuyShares", "SellPrice", "SellShares", "ReferenceValue", "UseVolatility"}},
        {"BuyFlexOptionExecStrategy",
         {"CurOptPrice", "CurOptDelta", "CurrentDelta", "BuyPrice", "SellPrice", "StrikeValue"}},
        {"SellFlexOptionExecStrategy",
         {"CurOptPrice", "CurOptDelta", "CurrentDelta", "BuyPrice", "SellPrice", "StrikeValue"}},
        {"HunterIVExecStrategy",
         {"SharesRest", "BidVol", "AskVol", "LastVol", "ExpectedOrderPrice", "UseVolatility", "if_Price"}},
    };
    const int strategyCount = static_cast<int>(state.range(0));
    std::vector<Remote::StrategyData> strategies;
    std::vector<const Kind*> kindOf;
    for (int i = 0; i < strategyCount; ++i) {
        const Kind& kind = kinds[i % std::size(kinds)];
        strategies.push_back({kind.serverClass, Core::Uuid::New(), {{"StgName", "S" + std::to_string(i)}}});
        kindOf.push_back(&kind);
    }
    processor->AddServerStrategies(desk.account, strategies);
    for (const auto& data : strategies) {
        auto view =
            std::dynamic_pointer_cast<ExecStrategy::OneInstrumentView>(processor->FindStrategy(data.StrategyOID));
        ExecStrategy::BlockUpdates block(view->Binder());
        view->Ticker.Set(futures);
        Remote::StrategyUpdateResponse running;
        running.StrategyId = data.StrategyOID;
        running.UpdateKind = 3;
        desk.packets.RunPacketHandler(running);
    }

    constexpr int kStepsPerSecond = 10;
    Remote::StrategyUpdateResponse packet;
    int step = 0;
    double busy = 0.0;
    // The allocations the handlers make, apart from the packets' own making.
    std::uint64_t handled = 0;
    std::uint64_t allocations = 0;
    const auto handle = [&] {
        const std::uint64_t before = Bench::Allocations();
        desk.packets.RunPacketHandler(packet);
        allocations += Bench::Allocations() - before;
        ++handled;
    };
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < kStepsPerSecond; ++s, ++step) {
            const std::string n = std::to_string(step % 97) + "." + std::to_string(step % 7 + 1);
            for (int i = 0; i < strategyCount; ++i) {
                packet.StrategyId = strategies[i].StrategyOID;
                packet.UpdateKind = 1000;
                packet.Values.clear();
                for (const std::string& name : kindOf[i]->reported)
                    packet.Values[name] = n;
                handle();
                if (step % 5 != i % 5)
                    continue;
                packet.UpdateKind = 101;
                packet.Values = {{"Ticker", "SIMF"}, {"ID", std::to_string(step)}, {"Price", n}, {"Shares", "1"}};
                handle();
                packet.UpdateKind = 100;
                packet.Values = {{"Ticker", "SIMF"}, {"OpenPrice", n}, {"OpenShares", std::to_string(step % 11)}};
                handle();
            }
        }
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ui_pct"] = 100.0 * busy / static_cast<double>(state.iterations());
    state.counters["allocs_per_packet"] = static_cast<double>(allocations) / static_cast<double>(handled);
    processor->Strategies.Clear();
}
BENCHMARK(BM_RunningStrategiesLoad)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(60);

// The account "A" holds a futures and n - 1 of its calls ("HF" with the
// calls "HFC<strike>"); a hedger in work covers them all.
std::shared_ptr<ExecStrategy::HedgingStrategyView> CoveringHedger(Desk& desk, int n)
{
    static bool listed = false;
    if (!listed) {
        listed = true;
        Remote::SecBoardsResponse boards;
        boards.Boards = {{4, "FORTS"}};
        desk.packets.RunPacketHandler(boards);
        Remote::InitialInstrumentsResponse list;
        auto futures = InstrumentsTest::FuturesRecord("HF", InstrumentsTest::InDays(90));
        std::vector<double> strikes;
        for (int k = 1; k < 1000; ++k)
            strikes.push_back(k);
        futures.Derived.push_back(InstrumentsTest::Group("HFC", InstrumentsTest::InDays(60), false, strikes));
        list.Instruments.push_back(futures);
        desk.packets.RunPacketHandler(list);
    }
    auto send = [&](const std::string& ticker, double shares) {
        Remote::PositionResponse packet;
        packet.Account = "A";
        packet.Position.Ticker = ticker;
        packet.Position.Shares = InstrumentsTest::Dec(shares);
        packet.Position.OpenPrice = InstrumentsTest::Dec(100);
        desk.packets.RunPacketHandler(packet);
    };
    // The positions are sent again only when another count was asked last.
    static int held = 0;
    if (held != n) {
        for (int k = 1; k < 1000; ++k)
            if (desk.account->FindPosition("HFC" + std::to_string(k)))
                send("HFC" + std::to_string(k), 0);
        send("HF", 1);
        for (int k = 1; k < n; ++k)
            send("HFC" + std::to_string(k), 1);
        held = n;
    }
    auto hedger = ExecStrategy::HedgingStrategyView::Create();
    hedger->Account.Set(desk.account);
    hedger->Ticker.Set(Exchange::FindInstrument("HF"));
    hedger->SetMode(Core::bomWork);
    return hedger;
}

void BM_RefreshPositions(benchmark::State& state)
{
    Desk& desk = TheDesk();
    const int n = static_cast<int>(state.range(0));
    auto hedger = CoveringHedger(desk, n);
    if (hedger->Positions.GetSize() != static_cast<std::size_t>(n))
        state.SkipWithError(
            ("the hedger covers " + std::to_string(hedger->Positions.GetSize()) + " positions").c_str());
    std::uint64_t notified = 0;
    Core::ConnectionGuard watch;
    Core::Subscribe(
        hedger->Positions, [&](const Core::IAttrChangedInfo&) { ++notified; }, watch.Get());
    hedger->RefreshPositions();
    const std::uint64_t before = Bench::Allocations();
    for (auto _ : state)
        hedger->RefreshPositions();
    state.counters["allocs/refresh"] =
        static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations());
    state.counters["notified"] = static_cast<double>(notified);
}
BENCHMARK(BM_RefreshPositions)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// 0 or 20 hedgers on one futures, 1,000 positions on its underlying, 1,000
// quotes: the UI thread's time for a second of ticks, with what the other
// listeners of the quotes take (0 hedgers) to tell apart.
void BM_HedgersOnATickingFutures(benchmark::State& state)
{
    Desk& desk = TheDesk();
    std::vector<std::shared_ptr<ExecStrategy::HedgingStrategyView>> hedgers;
    CoveringHedger(desk, 1000);
    for (int k = 0; k < state.range(0); ++k)
        hedgers.push_back(CoveringHedger(desk, 1000));
    auto futures = Exchange::FindInstrument("HF");
    const Exchange::QuoteChange change{};
    for (auto _ : state)
        for (int q = 0; q < 1000; ++q)
            futures->GetQuoteSignal()(*futures, change);
}
BENCHMARK(BM_HedgersOnATickingFutures)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
