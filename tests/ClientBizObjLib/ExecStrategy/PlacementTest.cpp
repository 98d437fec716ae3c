// Placing, starting and stopping without waiting for the server: the answer
// comes as an event (listed once taken, refused with reasons); an answer
// lost to a time-out is settled by the next login's report, so that a
// strategy the server holds is listed and never placed twice; the list's
// selection summary follows each view's change; deletions of one loop turn
// leave together.
#include <random>

#include <gmock/gmock.h>

#include "Platform/Ui/UiLoop.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

using ExecStrategy::Placement;

class PlacementTest : public ExecStrategyFixture {
protected:
    std::shared_ptr<LimitStrategyView> Built()
    {
        auto view = LimitStrategyView::Create();
        view->Account.Set(mp->FindAccount("A"));
        view->InitFromDrop(Instr("FUT"), 3, 101);
        return view;
    }
    void Place(const std::shared_ptr<LimitStrategyView>& view)
    {
        Processor()->AddStrategy(view, [this](const Placement& p) { outcomes.push_back(p.Result); });
    }
    void GiveHeld()
    {
        for (const auto& give : std::exchange(held, {}))
            give();
    }
    std::vector<Placement::Outcome> outcomes;
};

TEST_F(PlacementTest, APlacementReturnsAtOnceAndIsListedWhenTheAnswerComes)
{
    holdAnswers = true;
    auto view = Built();
    Place(view);
    ASSERT_EQ(Sent<Remote::Calls::PlaceExecStrategy>().size(), 1u);
    EXPECT_TRUE(Processor()->IsPlacing(view->GetOID()));
    EXPECT_FALSE(Processor()->FindStrategy(view->GetOID()));
    EXPECT_TRUE(outcomes.empty());
    // The same strategy is not sent twice while its answer is awaited.
    EXPECT_THROW(Place(view), Core::QVExcept);
    GiveHeld();
    EXPECT_EQ(outcomes, (std::vector{Placement::Outcome::Placed}));
    EXPECT_EQ(Processor()->FindStrategy(view->GetOID()), view);
    EXPECT_EQ(Processor()->SelectedStrategy.Get(), view);
    EXPECT_EQ(Sent<Remote::Calls::PlaceExecStrategy>().size(), 1u);
}

TEST_F(PlacementTest, ALostAnswerIsSettledByTheNextLoginsReport)
{
    struct Case {
        bool reported;
        Placement::Outcome expected;
    };
    for (const Case c : {Case{true, Placement::Outcome::Placed}, Case{false, Placement::Outcome::NotPlaced}}) {
        SCOPED_TRACE(c.reported);
        outcomes.clear();
        loseAnswers = true;
        auto view = Built();
        Place(view);
        // Not known either way: nothing listed, nothing said yet.
        EXPECT_TRUE(outcomes.empty());
        EXPECT_TRUE(Processor()->IsPlacing(view->GetOID()));
        loseAnswers = false;
        Disconnect();
        NewLogin();
        if (c.reported)
            Report("A", {LimitData(view->GetOID(), {{"StgName", "L"}, {"Ticker", "FUT"}})});
        LoginCompleted();
        EXPECT_EQ(outcomes, (std::vector{c.expected}));
        EXPECT_EQ(Processor()->Strategies.GetSize(), c.reported ? 1u : 0u);
        EXPECT_FALSE(Processor()->IsPlacing(view->GetOID()));
        EXPECT_EQ(Sent<Remote::Calls::PlaceExecStrategy>().size(), 1u);
        Processor()->Strategies.Clear();
        calls.clear();
    }
}

TEST_F(PlacementTest, StartAndStopShowWhatTheyAwaitAndSendOnceUntilAnswered)
{
    auto view = Listed({{"StgName", "L"}});
    holdAnswers = true;
    view->Start();
    view->Start();
    EXPECT_EQ(Sent<Remote::Calls::StartExecStrategy>().size(), 1u);
    EXPECT_EQ(view->StatusText.Get(), "Starting\u2026");
    EXPECT_EQ(view->CurrentStatus.Get(), 0);
    GiveHeld();
    EXPECT_EQ(view->CurrentStatus.Get(), 2);
    EXPECT_EQ(view->StatusText.Get(), "Start sent");
    Update(view->GetOID(), 3);
    answer = [](const Remote::SessionCall&) { return Remote::TextList{"Busy"}; };
    view->Stop();
    EXPECT_EQ(view->StatusText.Get(), "Stopping\u2026");
    GiveHeld();
    EXPECT_EQ(view->StatusText.Get(), "Running");
    EXPECT_EQ(ErrorBoxes(), (std::vector<std::string>{"Stop: Busy\n"}));
}

TEST_F(PlacementTest, AStatusTheServerSentBeforeTheStartsAnswerStands)
{
    auto view = Listed({{"StgName", "L"}});
    holdAnswers = true;
    view->Start();
    Update(view->GetOID(), 3);
    GiveHeld();
    EXPECT_EQ(view->CurrentStatus.Get(), 3);
}

// A model of the summary against random selections, statuses and deletions.
// A strategy deleted by the server and placed again before its deletion's
// loop turn ends: the deletion takes the old listing, the placement's
// answer lists it once, and it stays.
TEST_F(PlacementTest, AStrategyDeletedAndPlacedAgainInOneTurnStaysListedOnce)
{
    Platform::Ui::UiLoop loop;
    auto view = Built();
    Place(view);
    ASSERT_EQ(Processor()->FindStrategy(view->GetOID()), view);
    holdAnswers = true;
    loop.Post([&] {
        Remote::StrategyDeletedResponse deleted;
        deleted.StrategyId = view->GetOID();
        Handle(deleted);
        Place(view);
        GiveHeld();
    });
    loop.RunPending();
    EXPECT_EQ(outcomes, (std::vector{Placement::Outcome::Placed, Placement::Outcome::Placed}));
    EXPECT_EQ(Processor()->FindStrategy(view->GetOID()), view);
    EXPECT_EQ(Processor()->Strategies.GetSize(), 1u);
}

TEST_F(PlacementTest, TheSelectionSummaryFollowsEveryViewsChange)
{
    std::vector<std::shared_ptr<LimitStrategyView>> views;
    for (int i = 0; i < 12; ++i)
        views.push_back(Listed({{"StgName", "S" + std::to_string(i)}}));
    std::mt19937 random(7);
    for (int step = 0; step < 400; ++step) {
        const auto& view = views[random() % views.size()];
        switch (random() % 4) {
        case 0: view->Selected.Set(!view->Selected.Get()); break;
        case 1: Update(view->GetOID(), static_cast<std::uint16_t>(random() % 7)); break;
        case 2: {
            Remote::StrategyDeletedResponse deleted;
            deleted.StrategyId = view->GetOID();
            Handle(deleted);
            break;
        }
        default: Report("A", {LimitData(view->GetOID(), {{"StgName", "again"}})}); break;
        }
        int selected = 0;
        bool canStart = false;
        bool canStop = false;
        for (const auto& listed : Processor()->Strategies) {
            if (listed->leaving || !listed->Selected.Get())
                continue;
            ++selected;
            canStart = canStart || listed->CanStart.Get();
            canStop = canStop || listed->CanStop.Get();
        }
        ASSERT_EQ(Processor()->SelectedCount.Get(), selected) << step;
        ASSERT_EQ(Processor()->CanSelectedStart.Get(), canStart) << step;
        ASSERT_EQ(Processor()->CanSelectedStop.Get(), canStop) << step;
    }
}

}  // namespace
}  // namespace ExecStrategyTest
