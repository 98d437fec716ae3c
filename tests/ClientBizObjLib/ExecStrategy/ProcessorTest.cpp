// The strategy list: the strategies the server reports with an account,
// placing a strategy the trader built, the packets that update and delete
// the views, the selection summary, the commands and what a login, a
// disconnection or a withdrawn account leave.
#include <gmock/gmock.h>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

class ProcessorTest : public ExecStrategyFixture {
protected:
    std::shared_ptr<LimitStrategyView> Built(const std::string& account = "A")
    {
        auto view = LimitStrategyView::Create();
        view->Account.Set(mp->FindAccount(account));
        view->InitFromDrop(Instr("FUT"), 3, 101.0);
        return view;
    }
    // Runs one of the list's commands, as its form does.
    void RunCommand(const char* name)
    {
        std::vector<std::string> messages;
        Core::ProcessCall call("StrategyProcessor", {}, Processor(), 0);
        auto process = Processor()->GetClassInfo().FindProcess(name);
        ASSERT_TRUE(process) << name;
        EXPECT_TRUE(process->Run(call, Processor(), messages)) << name;
    }
    template <class Call>
    std::vector<Core::Uuid> SentTo() const
    {
        std::vector<Core::Uuid> to;
        for (const auto& call : Sent<Call>())
            to.push_back(call.StrategyId);
        return to;
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& view : Processor()->Strategies)
            names.push_back(view->StgName.Get());
        return names;
    }
};

TEST_F(ProcessorTest, AnAccountsStrategiesAreListedOnceInWorkWithTheirValues)
{
    const Core::Uuid oid = Core::Uuid::New();
    Report("A",
           {LimitData(oid, {{"StgName", "L1"}, {"Ticker", "FUT"}, {"Price", "100.0"}}),
            {"NoSuchExecStrategy", Core::Uuid::New(), {}}});
    ASSERT_EQ(Processor()->Strategies.GetSize(), 1u);
    auto view = std::dynamic_pointer_cast<LimitStrategyView>(Processor()->FindStrategy(oid));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetMode(), Core::bomWork);
    EXPECT_EQ(view->Account.Get(), mp->FindAccount("A"));
    EXPECT_EQ(view->Ticker.Get(), Instr("FUT"));
    EXPECT_TRUE(view->IsFollowingQuotes());
    // The same account's packet again (a reconnection): one view, the new values.
    Report("A", {LimitData(oid, {{"StgName", "L1"}, {"Price", "105.0"}})});
    EXPECT_EQ(Processor()->Strategies.GetSize(), 1u);
    EXPECT_EQ(Processor()->FindStrategy(oid), view);
    EXPECT_EQ(view->Price.Get(), 105.0);
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(Sent<Remote::Calls::PlaceExecStrategy>().empty());
}

TEST_F(ProcessorTest, AWithdrawnAccountTakesItsViewsAndTheSelectionIsRecounted)
{
    auto a1 = Listed({{"StgName", "a1"}}, "A");
    auto b = Listed({{"StgName", "b"}}, "B");
    auto a2 = Listed({{"StgName", "a2"}}, "A");
    b->Selected.Set(true);
    a1->Selected.Set(true);
    Processor()->SelectedStrategy.Set(b);
    EXPECT_EQ(Processor()->SelectedCount.Get(), 2);
    Remote::DeleteAccountResponse withdrawn;
    withdrawn.Account = "A";
    Handle(withdrawn);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(Processor()->SelectedStrategy.Get());
    EXPECT_EQ(Processor()->SelectedCount.Get(), 1);
}

TEST_F(ProcessorTest, APlacedStrategyIsListedAndSelectedOnlyOnceTheServerTookIt)
{
    auto view = Built();
    std::vector<bool> selectedChanges;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        Processor()->SelectedStrategy,
        [&](const Core::IAttrChangedInfo&) {
            selectedChanges.push_back(Processor()->SelectedStrategy.Get() != nullptr);
        },
        guard.Get());
    Processor()->AddStrategy(view);
    const auto placed = Sent<Remote::Calls::PlaceExecStrategy>();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Account, "A");
    EXPECT_EQ(placed[0].Strategy.SrvClassName, "LimitExecStrategy");
    EXPECT_EQ(placed[0].Strategy.StrategyOID, view->GetOID());
    EXPECT_EQ(placed[0].Strategy.Params,
              (ExecStrategy::ParamMap{{"Comment", ""},
                                      {"AutoReStart", "false"},
                                      {"MaxOrdersCount", "0"},
                                      {"EnablePriceCorridor", "true"},
                                      {"PosGroup", ""},
                                      {"Ticker", "FUT"},
                                      {"Price", "101.0"},
                                      {"StopPrice", "0.0"},
                                      {"Shares", "3"},
                                      {"BasketSize", "3"}}));
    EXPECT_EQ(Processor()->FindStrategy(view->GetOID()), view);
    EXPECT_EQ(view->GetMode(), Core::bomWork);
    EXPECT_EQ(Processor()->SelectedStrategy.Get(), view);
    EXPECT_EQ(selectedChanges, (std::vector<bool>{false, true}));
    // Placed: the trader's edits go to the server now.
    calls.clear();
    view->StopPrice.Set(99.5);
    EXPECT_EQ(Changes(), (std::vector<std::string>{"StopPrice=99.5"}));
}

TEST_F(ProcessorTest, ARefusedOrFailedPlacementListsNothing)
{
    auto refused = Built();
    answer = [](const Remote::SessionCall&) -> Remote::TextList {
        throw Core::QVExcept(__FILE__, __LINE__, "Bad value 'x' for 'Price'\nUnknown instrument 'Q'");
    };
    std::vector<ExecStrategy::Placement> outcomes;
    Processor()->AddStrategy(refused, [&](const ExecStrategy::Placement& p) { outcomes.push_back(p); });
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].Result, ExecStrategy::Placement::Outcome::Refused);
    EXPECT_THAT(outcomes[0].Reasons,
                ::testing::ElementsAre(::testing::HasSubstr("Bad value 'x' for 'Price'"), "Unknown instrument 'Q'"));
    auto accountless = LimitStrategyView::Create();
    try {
        Processor()->AddStrategy(accountless);
        FAIL();
    } catch (const Core::QVExcept& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Empty assoc called in attribute"));
    }
    EXPECT_EQ(Processor()->Strategies.GetSize(), 0u);
    EXPECT_FALSE(Processor()->SelectedStrategy.Get());
    EXPECT_NE(refused->GetMode(), Core::bomWork);
    EXPECT_EQ(Sent<Remote::Calls::PlaceExecStrategy>().size(), 1u);  // none for the view without account
    refused->Price.Set(1.0);
    EXPECT_TRUE(Sent<Remote::Calls::ChangeExecStrategy>().empty());
}

TEST_F(ProcessorTest, PacketsForUnknownStrategiesChangeNothing)
{
    auto view = Listed({{"StgName", "L"}});
    int changes = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        Processor()->Strategies, [&](const Core::IAttrChangedInfo&) { ++changes; }, guard.Get());
    const Core::Uuid other = Core::Uuid::New();
    Update(other, 3);
    Remote::StrategyDeletedResponse deleted;
    deleted.StrategyId = other;
    Handle(deleted);
    Remote::StrategyLogResponse row;
    row.StrategyId = other;
    row.Row.Message = "x";
    Handle(row);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(view->CurrentStatus.Get(), 0);
    EXPECT_EQ(view->CurrentStatusText.Get(), "");
}

// A reported strategy without an id would be listed under an id of the
// client's making, again at each report.
TEST_F(ProcessorTest, AReportedStrategyWithoutAnIdIsNotListed)
{
    Report("A", {LimitData(Core::Uuid{})});
    Report("A", {LimitData(Core::Uuid{})});
    EXPECT_EQ(Processor()->Strategies.GetSize(), 0u);
}

TEST_F(ProcessorTest, TheSelectionSummaryFollowsTheSelectedViews)
{
    auto startable = Listed();
    auto running = Listed();
    Update(running->GetOID(), 3);
    auto p = Processor();
    startable->Selected.Set(true);
    running->Selected.Set(true);
    EXPECT_EQ(p->SelectedCount.Get(), 2);
    EXPECT_TRUE(p->CanSelectedStart.Get());
    EXPECT_TRUE(p->CanSelectedStop.Get());
    int notified = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        p->SelectedCount, [&](const Core::IAttrChangedInfo&) { ++notified; }, guard.Get());
    p->UpdateSelection();
    EXPECT_EQ(notified, 0);
    startable->Selected.Set(false);
    running->Selected.Set(false);
    EXPECT_EQ(p->SelectedCount.Get(), 0);
    EXPECT_FALSE(p->CanSelectedStart.Get());
    EXPECT_FALSE(p->CanSelectedStop.Get());
    EXPECT_EQ(notified, 2);
}

TEST_F(ProcessorTest, ADeletionPacketRemovesTheViewAndEmptiesTheSelectionThatLinkedIt)
{
    auto kept = Listed({{"StgName", "kept"}});
    auto gone = Listed({{"StgName", "gone"}});
    gone->Selected.Set(true);
    Processor()->SelectedStrategy.Set(gone);
    Remote::StrategyDeletedResponse deleted;
    deleted.StrategyId = gone->GetOID();
    Handle(deleted);
    EXPECT_EQ(Names(), (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(Processor()->SelectedStrategy.Get());
    EXPECT_EQ(Processor()->SelectedCount.Get(), 0);
}

// A flood of deletions in one turn: the views are out of the counts and
// not found at once, and leave the list over the next turns, a bounded
// number in each, one notification a turn.
TEST_F(ProcessorTest, AFloodOfDeletionsLeavesTheListOverSeveralTurnsABoundedNumberEach)
{
    Platform::Ui::UiLoop loop;
    auto p = Processor();
    p->LeavingPerTurn = 8;
    std::vector<Core::Uuid> ids;
    for (int i = 0; i < 30; ++i) {
        auto view = Listed({{"StgName", "S" + std::to_string(i)}});
        view->Selected.Set(true);
        ids.push_back(view->GetOID());
    }
    auto kept = Listed({{"StgName", "kept"}});
    std::vector<std::size_t> sizes;  // the list's length after each piece of work
    loop.SetChangeWatcher([&] { sizes.push_back(p->Strategies.GetSize()); });
    loop.Post([&] {
        for (const Core::Uuid& id : ids) {
            Remote::StrategyDeletedResponse deleted;
            deleted.StrategyId = id;
            Handle(deleted);
            ASSERT_FALSE(p->FindStrategy(id));
        }
        EXPECT_EQ(p->SelectedCount.Get(), 0);
        EXPECT_EQ(p->Strategies.GetSize(), 31u);
    });
    loop.RunPending();
    loop.SetChangeWatcher(nullptr);
    p->LeavingPerTurn = 10000;
    // 30 deleted: 8, 8, then the last 14 one by one.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{31, 23, 15, 1}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"kept"}));

    // Deletions still due when the list is cleared are done with: nothing
    // is left to run in the later turns.
    p->LeavingPerTurn = 8;
    ids.clear();
    for (int i = 0; i < 20; ++i)
        ids.push_back(Listed({{"StgName", "T" + std::to_string(i)}})->GetOID());
    loop.Post([&] {
        for (const Core::Uuid& id : ids) {
            Remote::StrategyDeletedResponse deleted;
            deleted.StrategyId = id;
            Handle(deleted);
        }
    });
    loop.Post([&] { p->Strategies.Clear(); });
    std::size_t turns = 0;
    loop.SetChangeWatcher([&] { ++turns; });
    loop.RunFor(std::chrono::milliseconds(200));
    loop.SetChangeWatcher(nullptr);
    EXPECT_LE(turns, 3u);
    p->LeavingPerTurn = 10000;
}

// A view that left the list may still be held (by the panel that showed
// it); an edit of it goes nowhere, whichever way it left.
TEST_F(ProcessorTest, AViewThatLeftTheListSendsNothingMore)
{
    const std::function<void(const LimitStrategyView&)> removals[] = {
        [this](const LimitStrategyView& view) {
            Remote::StrategyDeletedResponse deleted;
            deleted.StrategyId = view.GetOID();
            Handle(deleted);
        },
        [this](const LimitStrategyView&) {
            Remote::DeleteAccountResponse withdrawn;
            withdrawn.Account = "A";
            Handle(withdrawn);
        },
        [this](const LimitStrategyView& view) {
            // A login whose reports name the kept strategy (of B) only.
            Disconnect();
            NewLogin();
            std::vector<Remote::StrategyData> reported;
            for (const auto& listed : Processor()->Strategies)
                if (listed->GetOID() != view.GetOID())
                    reported.push_back(LimitData(listed->GetOID(), {{"StgName", "kept"}}));
            Report("B", reported);
            LoginCompleted();
            posted.clear();
        },
    };
    for (std::size_t i = 0; i < std::size(removals); ++i) {
        SCOPED_TRACE(i);
        auto kept = Listed({{"StgName", "kept"}}, "B");
        auto gone = Listed({{"StgName", "gone"}, {"LastStartDate", "134418870151234560"}});
        removals[i](*gone);
        ASSERT_FALSE(Processor()->FindStrategy(gone->GetOID()));
        calls.clear();
        gone->Price.Set(12345.67);
        gone->Shares.Set(-7);
        kept->Price.Set(5.5);
        EXPECT_THAT(Changes(), ::testing::ElementsAre("Price=5.5"));
        EXPECT_THAT(posted, ::testing::IsEmpty());
        Processor()->Strategies.Clear();
    }
}

TEST_F(ProcessorTest, ADisconnectionKeepsTheListMarkedAndTheNextLoginBringsItUpToDate)
{
    auto a = Listed({{"StgName", "A"}, {"LastStartDate", "134418870151234560"}});
    auto b = Listed({{"StgName", "B"}});
    auto c = Listed({{"StgName", "C"}});
    Update(a->GetOID(), 3);
    a->Selected.Set(true);
    b->Selected.Set(true);
    Processor()->SelectedStrategy.Set(a);
    Disconnect();
    // The running strategy is still there to be seen, known not to be current.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(a->StatusText.Get(), "Running (disconnected)");
    EXPECT_EQ(c->StatusText.Get(), "New (disconnected)");
    NewLogin();
    Report("A", {LimitData(a->GetOID(), {{"StgName", "A"}}), LimitData(c->GetOID(), {{"StgName", "C"}})});
    EXPECT_EQ(a->StatusText.Get(), "Running");
    EXPECT_TRUE(posted.empty());
    LoginCompleted();
    // What the server no longer reports goes, and the trader is told.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(posted, (std::vector<std::string>{"Colvane: B is not on the server any more"}));
    EXPECT_EQ(Processor()->SelectedStrategy.Get(), a);
    EXPECT_EQ(Processor()->SelectedCount.Get(), 1);
    EXPECT_EQ(c->StatusText.Get(), "New");
}

TEST_F(ProcessorTest, StartIsTwoWayAndSetsStartSentOrShowsTheServersReasons)
{
    auto view = Listed();
    view->Start();
    EXPECT_EQ(Sent<Remote::Calls::StartExecStrategy>().size(), 1u);
    EXPECT_EQ(view->CurrentStatus.Get(), 2);
    EXPECT_FALSE(view->CanStart.Get());
    view->Start();  // not possible now
    EXPECT_EQ(Sent<Remote::Calls::StartExecStrategy>().size(), 1u);

    auto refused = Listed();
    answer = [](const Remote::SessionCall&) { return Remote::TextList{"Shares is 0", "Not tradable"}; };
    refused->Start();
    EXPECT_EQ(refused->CurrentStatus.Get(), 0);
    EXPECT_EQ(ErrorBoxes(), (std::vector<std::string>{"Start: Shares is 0\nNot tradable\n"}));
}

TEST_F(ProcessorTest, AFailingCommandOfTheViewOpensTheErrorBox)
{
    auto view = Listed();
    Update(view->GetOID(), 3);
    answer = [](const Remote::SessionCall&) -> Remote::TextList {
        throw Core::QVExcept(__FILE__, __LINE__, "Not connected to the server");
    };
    std::vector<std::string> messages;
    Core::ProcessCall call("LimitStrategyView", {}, view, 0);
    auto stop = view->GetClassInfo().FindProcess("Stop");
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->Run(call, view, messages));
    ASSERT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_THAT(ErrorBoxes()[0], ::testing::HasSubstr("Not connected to the server"));
    EXPECT_TRUE(view->CanStop.Get());
}

TEST_F(ProcessorTest, StopDeleteAndRefreshKeepToTheirStatuses)
{
    auto view = Listed();
    view->Stop();  // not running
    EXPECT_TRUE(Sent<Remote::Calls::StopExecStrategy>().empty());
    Update(view->GetOID(), 3);
    view->Delete();
    view->Refresh();
    EXPECT_TRUE(calls.empty());
    view->Stop();
    EXPECT_EQ(Sent<Remote::Calls::StopExecStrategy>().size(), 1u);
    EXPECT_FALSE(view->CanStop.Get());
    EXPECT_EQ(view->CurrentStatus.Get(), 3);
    Update(view->GetOID(), 4);
    calls.clear();
    view->Delete();
    view->Refresh();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(Sent<Remote::Calls::DeleteExecStrategy>()[0].StrategyId, view->GetOID());
    EXPECT_EQ(Changes(), (std::vector<std::string>{"="}));
    EXPECT_EQ(Processor()->FindStrategy(view->GetOID()), view);  // until packet 14
}

TEST_F(ProcessorTest, ALogLineIsTheStatusTextAndAnErrorLineGoesToTheMessageCentre)
{
    auto view = Listed();
    Remote::StrategyLogResponse row;
    row.StrategyId = view->GetOID();
    row.Row.Message = "Order 1 3@101.25";
    Handle(row);
    EXPECT_EQ(view->CurrentStatusText.Get(), "Order 1 3@101.25");
    EXPECT_TRUE(posted.empty());
    row.Row.Message = "Rejected";
    row.Row.IsError = true;
    Handle(row);
    EXPECT_EQ(posted, (std::vector<std::string>{"Server: Rejected"}));
}

TEST_F(ProcessorTest, TheBulkCommandsTakeTheirViewsAndLeaveTheListToThePackets)
{
    auto idle = Listed();
    auto running = Listed();
    Update(running->GetOID(), 3);
    idle->Selected.Set(true);
    std::vector<std::string> messages;
    Core::ProcessCall call("StrategyProcessor", {}, Processor(), 0);
    auto run = [&](const char* name) {
        auto process = Processor()->GetClassInfo().FindProcess(name);
        ASSERT_TRUE(process) << name;
        EXPECT_TRUE(process->Run(call, Processor(), messages));
    };
    run("StartSelected");
    run("StopAll");
    run("RefreshStrategies");
    run("ClearAll");
    EXPECT_EQ(Sent<Remote::Calls::StartExecStrategy>().size(), 1u);
    EXPECT_EQ(Sent<Remote::Calls::StopExecStrategy>().size(), 1u);
    EXPECT_TRUE(Sent<Remote::Calls::ChangeExecStrategy>().empty());  // both are busy now
    EXPECT_TRUE(Sent<Remote::Calls::DeleteExecStrategy>().empty());
    EXPECT_EQ(Processor()->Strategies.GetSize(), 2u);
}

// A strategy the server reports failed (status 6) is idle: chosen in the
// list, it is deleted and started again as a stopped one is; a running
// one chosen beside it is neither.
TEST_F(ProcessorTest, AChosenStrategyThatFailedIsDeletedOrStartedFromTheList)
{
    auto failed = Listed();
    auto running = Listed();
    Update(failed->GetOID(), 3);
    Update(running->GetOID(), 3);
    Update(failed->GetOID(), 6);
    failed->Selected.Set(true);
    running->Selected.Set(true);
    EXPECT_EQ(failed->StatusText.Get(), "Failed");
    EXPECT_TRUE(Processor()->CanSelectedStart.Get());
    RunCommand("ClearSelected");
    EXPECT_EQ(SentTo<Remote::Calls::DeleteExecStrategy>(), (std::vector<Core::Uuid>{failed->GetOID()}));
    RunCommand("StartSelected");
    EXPECT_EQ(SentTo<Remote::Calls::StartExecStrategy>(), (std::vector<Core::Uuid>{failed->GetOID()}));
    EXPECT_EQ(failed->CurrentStatus.Get(), 2);
    EXPECT_EQ(running->CurrentStatus.Get(), 3);
}

// Refresh asks the server again for the whole map of every strategy that
// may be started (new, stopped, done or failed), chosen or not; a running
// or starting one is left to its own updates.
TEST_F(ProcessorTest, RefreshAsksForTheMapOfEveryStartableStrategy)
{
    std::vector<Core::Uuid> startable;
    for (const std::uint16_t status : {0, 4, 5, 6, 3, 2, 1}) {
        auto view = Listed();
        if (status != 0)
            Update(view->GetOID(), status);
        if (view->CanStart.Get())
            startable.push_back(view->GetOID());
    }
    ASSERT_EQ(startable.size(), 4u);
    RunCommand("RefreshStrategies");
    EXPECT_EQ(SentTo<Remote::Calls::ChangeExecStrategy>(), startable);
    EXPECT_EQ(Changes(), std::vector<std::string>(4, "="));
}

}  // namespace
}  // namespace ExecStrategyTest
