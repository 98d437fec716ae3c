// The execution strategies of the program against SimServer's strategy desk
// on loopback: the toolbar's "Exec strategies" opens the list, the demo's
// strategies arrive with their account, each edit is exactly one change on
// the server (none on a status or an echo), a start runs, a refused
// placement lists nothing, a disconnection keeps the list marked and a
// reconnection brings it up to date with each strategy listed once, a
// withdrawal and a deletion take the views away, and the log arrives.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/LimitStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyLogViewer.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "Colvane/Docking/MainToolbar.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Protocol/Session/ServerPort.h"
#include "tests/Colvane/Startup/LoopbackSession.h"

namespace {

using namespace std::chrono_literals;
using ExecStrategy::IClientViewPtr;
using ExecStrategy::LimitStrategyView;
using ExecStrategy::StrategyProcessor;

TEST(ExecStrategyComposition, TheToolbarsExecStrategiesOpensTheStrategyList)
{
    ASSERT_TRUE(ColvaneTest::ProgramStart::Started());
    const auto& commands = Visual::MainToolbar::Commands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [](const auto& c) { return std::string(c.id) == "execStrategies"; });
    ASSERT_NE(command, commands.end());
    EXPECT_TRUE(Visual::MainToolbar::IsAvailable(*command));
    // What the toolbar runs for it.
    auto& host = Visual::GetHeadlessUiHost();
    host.Reset();
    Core::ProcessCall call(command->className, {}, nullptr, 0);
    call.Run(command->process);
    ASSERT_EQ(host.views.size(), 1u);
    EXPECT_EQ(host.views[0].form, "Execution/StrategyProcessor.htm");
    EXPECT_EQ(host.views[0].object, StrategyProcessor::GetInstance());
    EXPECT_TRUE(host.messageBoxes.empty());
    // The strategies' packets and the accounts' hand-over reach the list.
    EXPECT_TRUE(Exchange::StrategyHandOver::Instance().AddStrategies);
    EXPECT_TRUE(Exchange::StrategyHandOver::Instance().RemoveAccountStrategies);
    host.Reset();
}

class ExecStrategyLoopback : public ColvaneTest::LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(SimServer::Market::MarketOptions{.Seed = 54, .Tick = 100ms},
                                 SimServer::Book::BookOptions{.Seed = 54, .DemoOwners = {"trader"}}));
        // The demo's strategies of every kind (two limits among them).
        seeded = server->GetStrategies()->Ids("SIM-01").size();
        ASSERT_TRUE(RunUntil([&] { return Processor()->Strategies.GetSize() == seeded; }));
    }
    void TearDown() override
    {
        Visual::GetHeadlessUiHost().Reset();
        LoopbackSession::TearDown();
        Processor()->Strategies.Clear();
        Processor()->SelectedStrategy.Set(nullptr);
    }
    static std::shared_ptr<StrategyProcessor> Processor() { return StrategyProcessor::GetInstance(); }
    // The demo's limit strategy of that status.
    static std::shared_ptr<LimitStrategyView> WithStatus(int status)
    {
        for (const IClientViewPtr& view : Processor()->Strategies)
            if (auto limit = std::dynamic_pointer_cast<LimitStrategyView>(view);
                limit && view->CurrentStatus.Get() == status)
                return limit;
        return nullptr;
    }
    std::size_t seeded = 0;
    // The changes the server received, as "name=value".
    std::vector<std::string> Changes() const
    {
        std::vector<std::string> changes;
        for (const auto& call : server->CallsOf(Remote::Calls::ChangeExecStrategy::MethodId))
            if (const auto* c = call.As<Remote::Calls::ChangeExecStrategy>())
                changes.push_back(c->Name + "=" + c->Value);
        return changes;
    }
    // Lets the server's answers (echoes, statuses) arrive.
    void Settle()
    {
        RunUntil([] { return false; }, 600ms);
    }
};

TEST_F(ExecStrategyLoopback, EachEditIsExactlyOneChangeOnTheServerAndEchoesSendNothing)
{
    auto view = WithStatus(0);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->StatusText.Get(), "New");
    Settle();
    server->ClearCalls();
    view->Shares.Set(-7);
    view->Price.Set(12345.67);
    EXPECT_EQ(view->BasketSize.Get(), 7);
    ASSERT_TRUE(server->WaitForCalls(3, 5s));
    Settle();
    EXPECT_EQ(Changes(), (std::vector<std::string>{"BasketSize=7", "Shares=-7", "Price=12345.67"}));
    const auto held = server->GetStrategies()->Find(view->GetOID());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Params.at("Price"), "12345.67");
    EXPECT_EQ(held->Params.at("Shares"), "-7");
    EXPECT_EQ(view->Price.Get(), 12345.67);
}

TEST_F(ExecStrategyLoopback, AStartRunsTheStrategyAndLocksItsParametersButAutoReStart)
{
    auto view = WithStatus(0);
    ASSERT_TRUE(view);
    Settle();
    server->ClearCalls();
    view->Start();
    EXPECT_EQ(view->StatusText.Get(), "Starting\u2026");
    ASSERT_TRUE(RunUntil([&] { return view->CurrentStatus.Get() == 3; }));
    EXPECT_EQ(view->StatusText.Get(), "Running");
    for (Core::IAttr* attr : view->Binder().Bound())
        EXPECT_EQ(attr->IsReadOnly(), attr != &view->AutoReStart);
    Settle();
    EXPECT_TRUE(Changes().empty());
    // Stop, then delete: the row goes when the server says so.
    view->Stop();
    ASSERT_TRUE(RunUntil([&] { return view->CurrentStatus.Get() == 4; }));
    view->Delete();
    ASSERT_TRUE(RunUntil([&] { return !Processor()->FindStrategy(view->GetOID()); }));
}

TEST_F(ExecStrategyLoopback, AWorkingOrderHasItsGuarantyAndAMarketableOneFills)
{
    auto view = WithStatus(0);
    ASSERT_TRUE(view);
    const double seeded = view->Price.Get();  // just under the settlement
    Settle();
    // A sale above the market, at once: its order rests and takes guaranty.
    view->Shares.Set(-7);
    view->StopPrice.Set(0.0);
    view->Price.Set(std::ceil(seeded * 1.05));
    Settle();
    view->Start();
    ASSERT_TRUE(RunUntil([&] { return view->OrderShares.Get() == -7; }));
    EXPECT_EQ(view->OrderPrice.Get(), std::ceil(seeded * 1.05));
    ASSERT_TRUE(RunUntil([&] { return view->OrderGM.Get() > 0; }));
    EXPECT_EQ(view->OpenShares.Get(), 0);

    // Stopped, priced under the market (within the day's limits) and started
    // again: it sells, and the position and the rest show it.
    view->Stop();
    ASSERT_TRUE(RunUntil([&] { return view->CurrentStatus.Get() == 4; }));
    view->Price.Set(std::ceil(seeded * 0.92));
    Settle();
    view->Start();
    ASSERT_TRUE(RunUntil([&] { return view->SharesRest.Get() == 0; }));
    EXPECT_EQ(view->OpenShares.Get(), -7);
    ASSERT_TRUE(RunUntil([&] { return view->CurrentStatus.Get() == 5; }));
    EXPECT_EQ(view->StatusText.Get(), "Done");
}

TEST_F(ExecStrategyLoopback, ARefusedPlacementListsNothingAndAnAcceptedOneIsSelected)
{
    auto account = Exchange::MoneyProcessor::GetInstance()->FindAccount("SIM-01");
    ASSERT_TRUE(account);
    auto instrument = Exchange::FindInstrument("SIMCO");
    ASSERT_TRUE(instrument);
    auto refused = LimitStrategyView::Create();
    refused->Account.Set(account);
    ASSERT_TRUE(refused->InitFromDrop(instrument, 2, 10.0));
    server->GetStrategies()->RefusePlacement("Not today");
    std::vector<std::string> reasons;
    bool answered = false;
    Processor()->AddStrategy(refused, [&](const ExecStrategy::Placement& placement) {
        answered = true;
        EXPECT_EQ(placement.Result, ExecStrategy::Placement::Outcome::Refused);
        reasons = placement.Reasons;
    });
    ASSERT_TRUE(RunUntil([&] { return answered; }));
    EXPECT_EQ(reasons, (std::vector<std::string>{"Not today"}));
    EXPECT_FALSE(Processor()->FindStrategy(refused->GetOID()));
    EXPECT_EQ(Processor()->Strategies.GetSize(), seeded);

    auto placed = LimitStrategyView::Create();
    placed->Account.Set(account);
    ASSERT_TRUE(placed->InitFromDrop(instrument, 2, 10.0));
    Processor()->AddStrategy(placed);
    ASSERT_TRUE(RunUntil([&] { return Processor()->SelectedStrategy.Get() == placed; }));
    ASSERT_TRUE(RunUntil([&] { return placed->StgName.Get().rfind("Limit-", 0) == 0; }));
    EXPECT_EQ(Processor()->Strategies.GetSize(), seeded + 1);
}

TEST_F(ExecStrategyLoopback, AReconnectionListsEachStrategyOnce)
{
    client->StopSession();
    ASSERT_TRUE(RunUntil([&] { return !client->IsThreadAlive(); }));
    loop.RunPending();
    // Every strategy stays, marked as not known to be current.
    EXPECT_EQ(Processor()->Strategies.GetSize(), seeded);
    for (const auto& view : Processor()->Strategies)
        EXPECT_NE(view->StatusText.Get().find("(disconnected)"), std::string::npos) << view->StatusText.Get();
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(RunUntil([&] { return client->Connected.Get(); }));
    Settle();
    EXPECT_EQ(Processor()->Strategies.GetSize(), seeded);
    // The login's report brought every one up to date.
    for (const auto& view : Processor()->Strategies)
        EXPECT_EQ(view->StatusText.Get().find("(disconnected)"), std::string::npos) << view->StatusText.Get();
}

TEST_F(ExecStrategyLoopback, TheLogViewerShowsTheRowsItAskedFor)
{
    auto view = WithStatus(3);
    ASSERT_TRUE(view);
    for (int i = 0; i < 60; ++i)
        server->GetStrategies()->AddRow(view->GetOID(), "row " + std::to_string(i));
    auto viewer = ExecStrategy::StrategyLogViewer::Create();
    viewer->StrategyOID.Set(view->GetOID());
    viewer->SetMode(Core::bomWork);
    ASSERT_TRUE(RunUntil([&] { return viewer->StatusLog.GetSize() == 50; }));
    viewer->LogSize.Set(5);
    ASSERT_TRUE(RunUntil([&] { return viewer->StatusLog.GetSize() == 5; }));
    Settle();
    EXPECT_EQ(viewer->StatusLog.GetSize(), 5u);
    EXPECT_EQ(view->CurrentStatusText.Get(), "row 59");
}

}  // namespace
