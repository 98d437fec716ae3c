// The confirming commands of the strategy list (start, stop and delete of
// the selected strategies after a question) and the copy and reverse of
// strategy views: which strategies each lists and acts on, what a refusal
// or a failure shows, the list changing under a walk, and what a copy
// takes of its source.
#include <gmock/gmock.h>

#include "ClientBizObjLib/ExecStrategy/BuildCopyStgPrc.h"
#include "ClientBizObjLib/ExecStrategy/BuildReverseStgPrc.h"
#include "ClientBizObjLib/ExecStrategy/DeleteStrategyPrc.h"
#include "ClientBizObjLib/ExecStrategy/StartStrategyPrc.h"
#include "ClientBizObjLib/ExecStrategy/StopStrategyPrc.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {

// A kind with members, as the multi-instrument kinds have: what a copy
// makes of a collection.
class TestLeg final : public Core::BizObjImpl<TestLeg, Core::BizObj> {
public:
    Core::StringAttr<TestLeg, 0> Label;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Label); }
};

class TestLegged final : public Core::BizObjImpl<TestLegged, Core::BizObj> {
public:
    Core::One2ManyAssocAttr<TestLegged, TestLeg, 0> Legs;
    Core::StringAttr<TestLegged, 1> Note;
    Core::StringAttr<TestLegged, 2> Scratch;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Legs);
        COLVANE_ATTR(d, Note);
        COLVANE_ATTR(d, Scratch, Core::Meta::NotStored);
    }
};

namespace {

using ::testing::ElementsAre;

class CommandsTest : public ExecStrategyFixture {
protected:
    static void SetUpTestSuite()
    {
        ExecStrategyFixture::SetUpTestSuite();
        static const bool registered = [] {
            static const Core::Meta::ClassRow rows[] = {
                COLVANE_CLASS_ROW(ExecStrategyTest, TestLeg, Core::Meta::kReal, Core::Meta::kLate).Own(),
                COLVANE_CLASS_ROW(ExecStrategyTest, TestLegged, Core::Meta::kReal, Core::Meta::kLate).Own()};
            Core::Meta::RegisterClasses(rows);
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
    }

    // A listed, selected limit view in the status, described as given.
    std::shared_ptr<LimitStrategyView> Selected(int status, const std::string& description)
    {
        auto view = Listed({{"Description", description}, {"Ticker", "FUT"}, {"Price", "100.0"}});
        Update(view->GetOID(), static_cast<std::uint16_t>(status));
        view->Selected.Set(true);
        return view;
    }
    template <class Prc>
    static std::vector<std::string> Question()
    {
        Core::ProcessCall call("StrategyProcessor", {}, Processor(), 0);
        auto list = std::dynamic_pointer_cast<Core::MessageList>(Prc::Create()->GetTargetObject(call));
        std::vector<std::string> lines{list->Title.Get()};
        for (const std::string& line : list->GetLines())
            lines.push_back(line);
        return lines;
    }
    template <class Prc>
    static bool RunBatch(std::vector<std::string>& messages)
    {
        Core::ProcessCall call("StrategyProcessor", {}, Processor(), 0);
        return Prc::Create()->Run(call, nullptr, messages);
    }
    template <class Prc>
    static bool Available()
    {
        return Prc::Create()->IsAvailable(Processor(), {});
    }
    template <class Prc>
    static bool RunOn(const std::vector<Core::IBizObjPtr>& views, std::vector<std::string>& messages)
    {
        // Run from the list's grid: the list is the call's target.
        Core::ProcessCall call("LimitStrategyView", views, Processor(), 0);
        return Prc::Create()->Run(call, nullptr, messages);
    }
    template <class Call>
    std::vector<Core::Uuid> Targets() const
    {
        std::vector<Core::Uuid> ids;
        for (const auto& call : Sent<Call>())
            ids.push_back(call.StrategyId);
        return ids;
    }
};

TEST_F(CommandsTest, EachCommandListsAndActsOnTheSameSelectedStrategies)
{
    auto fresh = Selected(0, "fresh");
    auto running = Selected(3, "running");
    auto stopped = Selected(4, "stopped");
    auto starting = Selected(1, "starting");
    auto unselected = Selected(0, "unselected");
    unselected->Selected.Set(false);
    calls.clear();

    EXPECT_THAT(Question<ExecStrategy::StartStrategyPrc>(),
                ElementsAre("Start this strategies?", "Limit:fresh", "Limit:stopped"));
    EXPECT_THAT(Question<ExecStrategy::StopStrategyPrc>(), ElementsAre("Stop this strategies?", "Limit:running"));
    EXPECT_THAT(Question<ExecStrategy::DeleteStrategyPrc>(),
                ElementsAre("Delete this strategies?", "Limit:fresh", "Limit:stopped"));

    std::vector<std::string> messages;
    EXPECT_TRUE(RunBatch<ExecStrategy::DeleteStrategyPrc>(messages));
    EXPECT_THAT(Targets<Remote::Calls::DeleteExecStrategy>(), ElementsAre(fresh->GetOID(), stopped->GetOID()));
    calls.clear();
    EXPECT_TRUE(RunBatch<ExecStrategy::StopStrategyPrc>(messages));
    EXPECT_THAT(Targets<Remote::Calls::StopExecStrategy>(), ElementsAre(running->GetOID()));
    calls.clear();
    EXPECT_TRUE(RunBatch<ExecStrategy::StartStrategyPrc>(messages));
    EXPECT_THAT(Targets<Remote::Calls::StartExecStrategy>(), ElementsAre(fresh->GetOID(), stopped->GetOID()));
    EXPECT_TRUE(messages.empty());
}

TEST_F(CommandsTest, AfterAQuestionACommandActsOnlyOnTheStrategiesItListed)
{
    auto stopped = Selected(4, "stopped");
    auto running = Selected(3, "running");
    auto fresh = Selected(0, "fresh");
    calls.clear();
    // While the trader reads the question, the running strategy ends (now
    // deletable and startable), the stopped one starts running, the fresh
    // one is taken out of the choice.
    Core::ProcessCall call("StrategyProcessor", {}, Processor(), 0);
    auto deleting = ExecStrategy::DeleteStrategyPrc::Create();
    auto starting = ExecStrategy::StartStrategyPrc::Create();
    const Core::IBizObjPtr deleteQuestion = deleting->GetTargetObject(call);
    const Core::IBizObjPtr startQuestion = starting->GetTargetObject(call);
    Update(running->GetOID(), 5);
    Update(stopped->GetOID(), 3);
    fresh->Selected.Set(false);
    std::vector<std::string> messages;
    EXPECT_TRUE(deleting->Run(call, deleteQuestion, messages));
    EXPECT_TRUE(starting->Run(call, startQuestion, messages));
    // Listed and still eligible: none of the delete's; the fresh one, taken
    // out of the choice, is left too.
    EXPECT_TRUE(Sent<Remote::Calls::DeleteExecStrategy>().empty());
    EXPECT_TRUE(Sent<Remote::Calls::StartExecStrategy>().empty());
    EXPECT_TRUE(messages.empty());
    // Asked again, the ended one is listed and acted on.
    EXPECT_TRUE(deleting->Run(call, deleting->GetTargetObject(call), messages));
    EXPECT_THAT(Targets<Remote::Calls::DeleteExecStrategy>(), ElementsAre(running->GetOID()));
}

TEST_F(CommandsTest, TheCommandsAreOfferedOnlyWithSomethingToActOn)
{
    EXPECT_FALSE(Available<ExecStrategy::StartStrategyPrc>());
    EXPECT_FALSE(Available<ExecStrategy::StopStrategyPrc>());
    EXPECT_FALSE(Available<ExecStrategy::DeleteStrategyPrc>());
    Selected(1, "starting");
    EXPECT_FALSE(Available<ExecStrategy::DeleteStrategyPrc>());
    Selected(3, "running");
    EXPECT_FALSE(Available<ExecStrategy::StartStrategyPrc>());
    EXPECT_TRUE(Available<ExecStrategy::StopStrategyPrc>());
    EXPECT_FALSE(Available<ExecStrategy::DeleteStrategyPrc>());
    Selected(5, "done");
    EXPECT_TRUE(Available<ExecStrategy::StartStrategyPrc>());
    EXPECT_TRUE(Available<ExecStrategy::DeleteStrategyPrc>());
}

TEST_F(CommandsTest, ACommandActsOnTheListItRunsOnAndOnNothingWithoutOne)
{
    auto done = Selected(5, "done");
    calls.clear();
    // Run on a strategy rather than on a list: nothing is offered, asked or sent.
    EXPECT_FALSE(ExecStrategy::StartStrategyPrc::Create()->IsAvailable(done, {}));
    Core::ProcessCall call("LimitStrategyView", {done}, done, 0);
    auto starting = ExecStrategy::StartStrategyPrc::Create();
    auto question = std::dynamic_pointer_cast<Core::MessageList>(starting->GetTargetObject(call));
    EXPECT_TRUE(question->GetLines().empty());
    std::vector<std::string> messages;
    EXPECT_FALSE(starting->Run(call, question, messages));
    EXPECT_THAT(messages, ElementsAre("No strategy list to act on"));
    messages.clear();
    EXPECT_FALSE(ExecStrategy::BuildCopyStgPrc::Create()->Run(call, nullptr, messages));
    EXPECT_THAT(messages, ElementsAre("No strategy list to place the new strategies in"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Processor()->Strategies.GetSize(), 1u);
}

TEST_F(CommandsTest, ARefusedStartIsShownUnderItsStrategyAndAFailureEndsTheWalkAsTheResult)
{
    auto first = Selected(0, "first");
    auto second = Selected(0, "second");
    auto third = Selected(0, "third");
    answer = [&](const Remote::SessionCall& call) -> Remote::TextList {
        const auto* start = std::get_if<Remote::Calls::StartExecStrategy>(&call);
        if (start && start->StrategyId == first->GetOID())
            return {"Shares is 0"};
        return {};
    };
    unsendable = [&](const Remote::SessionCall& call) {
        const auto* start = std::get_if<Remote::Calls::StartExecStrategy>(&call);
        return start && start->StrategyId == second->GetOID();
    };
    calls.clear();
    std::vector<std::string> messages;
    EXPECT_FALSE(RunBatch<ExecStrategy::StartStrategyPrc>(messages));
    EXPECT_THAT(messages, ElementsAre("Limit:second: Not connected to the server"));
    EXPECT_THAT(ErrorBoxes(), ElementsAre("Limit:first: Shares is 0\n"));
    EXPECT_THAT(Targets<Remote::Calls::StartExecStrategy>(), ElementsAre(first->GetOID()));  // the second never left
    EXPECT_EQ(third->CurrentStatus.Get(), 0);
}

TEST_F(CommandsTest, AStrategyDeletedWhileTheWalkWaitsIsPassedOver)
{
    auto first = Selected(0, "first");
    auto second = Selected(0, "second");
    // The server's deletion of the second arrives while the first start waits
    // (or its refusal box is open).
    answer = [&](const Remote::SessionCall& call) -> Remote::TextList {
        if (std::holds_alternative<Remote::Calls::StartExecStrategy>(call) &&
            Processor()->FindStrategy(second->GetOID())) {
            Remote::StrategyDeletedResponse deleted;
            deleted.StrategyId = second->GetOID();
            Handle(deleted);
            return {"Refused"};
        }
        return {};
    };
    calls.clear();
    std::vector<std::string> messages;
    EXPECT_TRUE(RunBatch<ExecStrategy::StartStrategyPrc>(messages));
    EXPECT_THAT(Targets<Remote::Calls::StartExecStrategy>(), ElementsAre(first->GetOID()));
}

TEST_F(CommandsTest, ACopyTakesTheStoredSettingsUnderANewIdAndSendsThemOnlyInItsPlacement)
{
    auto source = Selected(3, "source");
    source->Comment.Set("keep", true);
    source->MaxOrdersCount.Set(9, true);
    source->EnablePriceCorridor.Set(false, true);
    source->PosGroup.Set("G1", true);
    Update(source->GetOID(), 1000,
           {{"Shares", "-7"},
            {"BasketSize", "3"},
            {"Price", "12345.0"},
            {"StopPrice", "99.5"},
            {"AutoReStart", "true"},
            {"SharesRest", "4"}});
    ASSERT_EQ(source->BasketSize.Get(), 3);
    calls.clear();
    std::vector<std::string> messages;
    ASSERT_TRUE(RunOn<ExecStrategy::BuildCopyStgPrc>({source}, messages)) << ::testing::PrintToString(messages);
    ASSERT_EQ(calls.size(), 1u);
    const auto placed = Sent<Remote::Calls::PlaceExecStrategy>();
    ASSERT_EQ(placed.size(), 1u);
    auto copy = std::dynamic_pointer_cast<LimitStrategyView>(Processor()->FindStrategy(placed[0].Strategy.StrategyOID));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->GetOID(), source->GetOID());
    EXPECT_EQ(copy->Account.Get(), source->Account.Get());
    EXPECT_EQ(copy->Ticker.Get(), Instr("FUT"));
    EXPECT_EQ(copy->Comment.Get(), "keep");
    EXPECT_EQ(copy->MaxOrdersCount.Get(), 9);
    EXPECT_FALSE(copy->EnablePriceCorridor.Get());
    EXPECT_EQ(copy->PosGroup.Get(), "G1");
    EXPECT_EQ(copy->Shares.Get(), -7);
    EXPECT_EQ(copy->BasketSize.Get(), 3);  // after Shares, which moves it
    EXPECT_EQ(copy->Price.Get(), 12345.0);
    EXPECT_EQ(copy->StopPrice.Get(), 99.5);
    // Not stored: not copied.
    EXPECT_FALSE(copy->AutoReStart.Get());
    EXPECT_EQ(copy->SharesRest.Get(), 0);
    EXPECT_EQ(copy->CurrentStatus.Get(), 0);
    EXPECT_FALSE(copy->Selected.Get());
    EXPECT_EQ(Processor()->SelectedStrategy.Get(), copy);
    EXPECT_EQ(placed[0].Strategy.Params.at("BasketSize"), "3");
    EXPECT_EQ(placed[0].Strategy.Params.at("Price"), "12345.0");
}

TEST_F(CommandsTest, ACopysMembersAreNewObjects)
{
    auto source = TestLegged::Create();
    source->Note.Set("n");
    source->Scratch.Set("s");
    for (const char* label : {"a", "b"}) {
        auto leg = TestLeg::Create(Core::Uuid::New());
        leg->Label.Set(label);
        leg->SetMode(Core::bomWork);
        source->Legs.AddObject(leg);
    }
    auto copy = TestLegged::Create(Core::Uuid::New());
    ExecStrategy::BuildCopyStgPrc::CopyPersistentAttrs(*source, *copy);
    EXPECT_EQ(copy->Note.Get(), "n");
    EXPECT_EQ(copy->Scratch.Get(), "");
    ASSERT_EQ(copy->Legs.GetSize(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy->Legs.At(i)->GetOID(), source->Legs.At(i)->GetOID());
        EXPECT_NE(copy->Legs.At(i), source->Legs.At(i));
        EXPECT_EQ(copy->Legs.At(i)->Label.Get(), source->Legs.At(i)->Label.Get());
        EXPECT_EQ(copy->Legs.At(i)->GetMode(), Core::bomWork);
    }
}

TEST_F(CommandsTest, AReverseTurnsTheDirectionAtTheOtherSideOfTheBook)
{
    Instr("FUT")->Bid = 104.0;
    Instr("FUT")->Ask = 106.0;
    auto source = Selected(4, "source");
    Update(source->GetOID(), 1000, {{"Shares", "-7"}, {"BasketSize", "3"}, {"Price", "99.0"}});
    calls.clear();
    std::vector<std::string> messages;
    ASSERT_TRUE(RunOn<ExecStrategy::BuildReverseStgPrc>({source}, messages));
    auto reverse = std::dynamic_pointer_cast<LimitStrategyView>(Processor()->SelectedStrategy.Get());
    ASSERT_TRUE(reverse);
    EXPECT_NE(reverse->GetOID(), source->GetOID());
    EXPECT_EQ(reverse->Shares.Get(), 7);
    EXPECT_EQ(reverse->BasketSize.Get(), 3);
    EXPECT_EQ(reverse->Price.Get(), 106.0);
    EXPECT_EQ(calls.size(), 1u);
}

// A copy is sent and the walk goes on; the server's refusal comes later, to
// the error box under its source's line. One that cannot be sent ends the
// walk as its result.
TEST_F(CommandsTest, ARefusedCopyIsShownUnderItsSourceAndListsNothing)
{
    auto first = Selected(0, "first");
    auto second = Selected(0, "second");
    answer = [](const Remote::SessionCall& call) -> Remote::TextList {
        if (std::holds_alternative<Remote::Calls::PlaceExecStrategy>(call))
            throw Core::QVExcept(__FILE__, __LINE__, "Strategy limit reached");
        return {};
    };
    std::vector<std::string> messages;
    EXPECT_TRUE(RunOn<ExecStrategy::BuildCopyStgPrc>({first, second}, messages));
    EXPECT_THAT(ErrorBoxes(),
                ElementsAre("Limit:first: Strategy limit reached\n", "Limit:second: Strategy limit reached\n"));
    EXPECT_EQ(Processor()->Strategies.GetSize(), 2u);
    EXPECT_EQ(Sent<Remote::Calls::PlaceExecStrategy>().size(), 2u);
    calls.clear();
    unsendable = [](const Remote::SessionCall&) { return true; };
    EXPECT_FALSE(RunOn<ExecStrategy::BuildCopyStgPrc>({first, second}, messages));
    EXPECT_THAT(messages, ElementsAre("Limit:first: Not connected to the server"));
    unsendable = nullptr;
    // A source no longer listed is passed over.
    answer = nullptr;
    Remote::StrategyDeletedResponse deleted;
    deleted.StrategyId = first->GetOID();
    Handle(deleted);
    calls.clear();
    messages.clear();
    EXPECT_TRUE(RunOn<ExecStrategy::BuildCopyStgPrc>({first, second}, messages));
    EXPECT_EQ(Sent<Remote::Calls::PlaceExecStrategy>().size(), 1u);
}

}  // namespace
}  // namespace ExecStrategyTest
