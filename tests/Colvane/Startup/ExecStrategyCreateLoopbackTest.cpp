// Strategies made by the trader, through the program's own processes against
// SimServer's strategy desk on loopback: a drop on the list builds the
// selector with the default account and the dropped rows, "Start strategy"
// places a limit strategy with its whole map and nothing sent for it
// before; a refused placement lists nothing; a run cut by a refusal places
// only the rest when run again; copies are new strategies; a batch start
// sends every start without waiting and shows a refusal when it comes.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/ExecStrategy/LimitStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/ProcessCall.h"
#include "Protocol/Packets/Packets.h"
#include "tests/Colvane/Startup/LoopbackSession.h"

namespace {

using namespace std::chrono_literals;
using ExecStrategy::IClientViewPtr;
using ExecStrategy::LimitStrategyView;
using ExecStrategy::StrategyProcessor;
using ExecStrategy::StrategySelector;

// A host whose message boxes are modal as the program's are: the loop runs
// (packets arrive) until the test's condition holds, then the box closes.
class ModalBoxHost final : public Visual::IUiHost {
public:
    std::function<void()> whileBoxOpen;
    std::vector<std::string> boxes;

    int ShowModalForm(const std::string&, const Core::IBizObjPtr&, const std::string&, int, int, std::int32_t) override
    {
        return 0;
    }
    void ShowView(const std::string&, const Core::IBizObjPtr&) override {}
    void ShowMessageBox(const std::string&, const std::shared_ptr<Core::MessageList>& messages, std::int32_t) override
    {
        for (const std::string& line : messages->GetLines())
            boxes.push_back(messages->Title.Get() + ": " + line);
        if (whileBoxOpen)
            whileBoxOpen();
    }
    void SetWaitCursor(bool) override {}
    bool CloseDialogOf(const Core::IBizObjPtr&) override { return false; }
    void CloseWindow(std::int32_t) override {}
};

class ExecStrategyCreateLoopback : public ColvaneTest::LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(SimServer::Market::MarketOptions{.Seed = 55, .Tick = 100ms},
                                 SimServer::Book::BookOptions{.Seed = 55, .DemoOwners = {"trader"}}));
        // The demo's strategies of every kind (two limits among them).
        seeded = server->GetStrategies()->Ids("SIM-01").size();
        ASSERT_TRUE(RunUntil([&] { return Processor()->Strategies.GetSize() == seeded; }));
        RunUntil([] { return false; }, 300ms);
    }
    void TearDown() override
    {
        if (previousHost)
            Visual::SetUiHost(previousHost);
        LoopbackSession::TearDown();
        Processor()->Strategies.Clear();
        Processor()->SelectedStrategy.Set(nullptr);
    }
    static std::shared_ptr<StrategyProcessor> Processor() { return StrategyProcessor::GetInstance(); }

    // The selector the program's "Drop" on the list builds from the payload.
    static std::shared_ptr<StrategySelector> Drop(const std::string& items)
    {
        Core::IProcessPtr drop = Processor()->GetClassInfo().FindProcess("Drop", true);
        drop->GetAttr("DragData")
            .SetString("<?xml version=\"1.0\" encoding=\"utf-8\"?><DragData>" + items + "</DragData>");
        Core::ProcessCall call =
            Core::ProcessCall::ProcessCallForObject("StrategyProcessor", Processor(), Processor(), 0);
        return std::dynamic_pointer_cast<StrategySelector>(drop->GetTargetObject(call));
    }
    // The demo's limit strategies.
    static std::vector<std::shared_ptr<LimitStrategyView>> Limits()
    {
        std::vector<std::shared_ptr<LimitStrategyView>> limits;
        for (const IClientViewPtr& view : Processor()->Strategies)
            if (auto limit = std::dynamic_pointer_cast<LimitStrategyView>(view))
                limits.push_back(limit);
        return limits;
    }
    std::size_t seeded = 0;
    // "Start strategy" of the selector's limit kind.
    static bool StartLimit(const StrategySelector& selector, std::vector<std::string>& messages)
    {
        auto item = selector.Strategies.At(0);
        EXPECT_EQ(item->Name.Get(), "Limit");
        Core::ProcessCall call("StrategyItem", {item}, item, 0);
        return item->GetClassInfo().FindProcess("Start strategy", true)->Run(call, item, messages);
    }
    // "Start strategy" of the limit kind and the server's answers, as the
    // dialog sees them: true once every row is placed, else false with the
    // dialog's status (or the process's messages) in messages.
    bool PlaceLimit(const StrategySelector& selector, std::vector<std::string>& messages)
    {
        if (StartLimit(selector, messages))
            return true;
        if (!messages.empty())
            return false;
        EXPECT_TRUE(RunUntil([&] { return !selector.Placing.Get(); }));
        if (!selector.StatusIsError.Get())
            return true;
        messages.push_back(selector.Status.Get());
        return false;
    }
    IClientViewPtr NewestListed(std::size_t before) const
    {
        return Processor()->Strategies.GetSize() > before ? Processor()->Strategies.At(before) : nullptr;
    }
    std::vector<Core::Uuid> Placed() const
    {
        std::vector<Core::Uuid> ids;
        for (const auto& call : server->CallsOf(Remote::Calls::PlaceExecStrategy::MethodId))
            ids.push_back(call.As<Remote::Calls::PlaceExecStrategy>()->Strategy.StrategyOID);
        return ids;
    }
    void UseHost(ModalBoxHost& host)
    {
        previousHost = &Visual::GetUiHost();
        Visual::SetUiHost(&host);
    }

    Visual::IUiHost* previousHost = nullptr;
};

TEST_F(ExecStrategyCreateLoopback, ADropPlacesALimitStrategyWithItsWholeMapAndNothingBefore)
{
    auto selector = Drop(R"(<Item Ticker="SIMCO" Shares="2.0" Price="251.37"/><Item Ticker="SIMCO" Shares="3.0"/>)");
    ASSERT_TRUE(selector);
    ASSERT_TRUE(selector->Account.Get());
    EXPECT_EQ(selector->Account.Get()->Number.Get(), "SIM-01");
    ASSERT_EQ(selector->DropItems.GetSize(), 2u);
    EXPECT_EQ(selector->DropItems.At(0)->Shares.Get(), 2.0);
    EXPECT_EQ(selector->DropItems.At(0)->Price.Get(), 251.37);
    EXPECT_EQ(selector->DropItems.At(1)->Price.Get(), Exchange::FindInstrument("SIMCO")->Last.Get());
    selector->DropItems.At(1)->Use.Set(false);
    server->ClearCalls();
    std::vector<std::string> messages;
    ASSERT_TRUE(PlaceLimit(*selector, messages)) << ::testing::PrintToString(messages);
    ASSERT_EQ(Processor()->Strategies.GetSize(), seeded + 1);
    const IClientViewPtr view = Processor()->SelectedStrategy.Get();
    ASSERT_TRUE(view);
    const auto places = server->CallsOf(Remote::Calls::PlaceExecStrategy::MethodId);
    ASSERT_EQ(places.size(), 1u);
    const auto& place = *places[0].As<Remote::Calls::PlaceExecStrategy>();
    EXPECT_EQ(place.Account, "SIM-01");
    EXPECT_EQ(place.Strategy.StrategyOID, view->GetOID());
    EXPECT_EQ(place.Strategy.Params.at("Price"), "251.37");
    EXPECT_EQ(place.Strategy.Params.at("Shares"), "2");
    EXPECT_EQ(place.Strategy.Params.at("BasketSize"), "2");
    EXPECT_EQ(place.Strategy.Params.at("Ticker"), "SIMCO");
    EXPECT_TRUE(server->CallsBeforePlacement(view->GetOID()).empty());
    ASSERT_TRUE(server->GetStrategies()->Find(view->GetOID()));
}

TEST_F(ExecStrategyCreateLoopback, AnUnknownTickerRefusesTheDropAndAnIndexTheKind)
{
    EXPECT_THROW(Drop(R"(<Item Ticker="SIMCO"/><Item Ticker="NOPE"/>)"), std::exception);
    auto selector = Drop(R"(<Item Ticker="SIMCO"/><Item Ticker="SXI"/>)");
    std::vector<std::string> messages;
    EXPECT_FALSE(StartLimit(*selector, messages));
    EXPECT_EQ(messages, (std::vector<std::string>{"Can't set instrument 'SXI' to strategy 'Limit'"}));
    EXPECT_TRUE(Placed().empty());
}

TEST_F(ExecStrategyCreateLoopback, ADropOnAStrategyIsAllOrNothing)
{
    // The program's drop on a strategy view, on the demo's new and running ones.
    std::shared_ptr<LimitStrategyView> fresh, running;
    for (const auto& view : Limits())
        (view->CurrentStatus.Get() == 0 ? fresh : running) = view;
    ASSERT_TRUE(fresh && running);
    auto drop = std::dynamic_pointer_cast<Core::IProcess>(
        Core::Meta::BizObjFactory::Instance().CreateObject("DropOnStrategyPrc", Core::Uuid::New()));
    ASSERT_TRUE(drop);
    auto dropOn = [&](const IClientViewPtr& target, const std::string& items) {
        drop->GetAttr("DragData").SetString("<DragData>" + items + "</DragData>");
        Core::ProcessCall call("LimitStrategyView", {target}, target, 0);
        std::vector<std::string> messages;
        return drop->Run(call, target, messages);
    };
    const double price = fresh->Price.Get();
    const double runningPrice = running->Price.Get();
    // An index, a quantity no count holds, a running target: nothing applied.
    EXPECT_THROW(dropOn(fresh, R"(<Item Ticker="SIMCO" Shares="3.0" Price="7.5"/><Item Ticker="SXI"/>)"),
                 std::exception);
    EXPECT_THROW(dropOn(fresh, R"(<Item Ticker="SIMCO" Shares="3e9" Price="7.5"/>)"), std::exception);
    EXPECT_THROW(dropOn(running, R"(<Item Ticker="SIMCO" Shares="3.0" Price="7.5"/>)"), std::exception);
    EXPECT_EQ(fresh->Price.Get(), price);
    EXPECT_EQ(running->Price.Get(), runningPrice);
    EXPECT_TRUE(dropOn(fresh, R"(<Item Ticker="SIMCO" Shares="3.0" Price="7.5"/>)"));
    EXPECT_EQ(fresh->Price.Get(), 7.5);
    EXPECT_EQ(fresh->Shares.Get(), 3);
    // The list refuses a quantity no count holds before any selector.
    EXPECT_THROW(Drop(R"(<Item Ticker="SIMCO" Shares="-3e9"/>)"), std::exception);
}

TEST_F(ExecStrategyCreateLoopback, ARefusedPlacementListsNothingAndARerunPlacesOnlyTheRest)
{
    auto selector = Drop(R"(<Item Ticker="SIMCO" Shares="1.0"/><Item Ticker="SIMCO" Shares="2.0"/>)");
    server->ClearCalls();
    server->GetStrategies()->RefusePlacement(std::vector<std::string>{"Market closed", "No money"}, 1);
    std::vector<std::string> messages;
    EXPECT_FALSE(PlaceLimit(*selector, messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Market closed"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("No money"), std::string::npos) << messages[0];
    EXPECT_TRUE(messages[0].ends_with("\nPlaced: SIMCO\nNot placed: SIMCO")) << messages[0];
    EXPECT_EQ(Processor()->Strategies.GetSize(), seeded + 1);
    ASSERT_EQ(selector->DropItems.GetSize(), 1u);
    EXPECT_EQ(selector->DropItems.At(0)->Shares.Get(), 2.0);
    // Pressed again: only the rest.
    messages.clear();
    ASSERT_TRUE(PlaceLimit(*selector, messages)) << ::testing::PrintToString(messages);
    EXPECT_EQ(Processor()->Strategies.GetSize(), seeded + 2);
    EXPECT_EQ(Placed().size(), 3u);  // the accepted, the refused, the rest
}

TEST_F(ExecStrategyCreateLoopback, CopiesAreNewStrategiesWithNothingSentBeforeTheirPlacement)
{
    const auto limits = Limits();
    std::vector<Core::IBizObjPtr> sources(limits.begin(), limits.end());
    server->ClearCalls();
    // Run from the list's grid: the list is the call's target.
    Core::ProcessCall call("LimitStrategyView", sources, Processor(), 0);
    std::vector<std::string> messages;
    ASSERT_TRUE(sources.front()->GetClassInfo().FindProcess("Build copy", true)->Run(call, nullptr, messages))
        << ::testing::PrintToString(messages);
    ASSERT_TRUE(RunUntil([&] { return Processor()->Strategies.GetSize() == seeded + 2; }));
    const auto placed = Placed();
    ASSERT_EQ(placed.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto source = std::dynamic_pointer_cast<LimitStrategyView>(sources[i]);
        const auto copy = std::dynamic_pointer_cast<LimitStrategyView>(Processor()->FindStrategy(placed[i]));
        ASSERT_TRUE(copy);
        EXPECT_NE(copy->GetOID(), source->GetOID());
        EXPECT_EQ(copy->Price.Get(), source->Price.Get());
        EXPECT_EQ(copy->Shares.Get(), source->Shares.Get());
        EXPECT_EQ(copy->Ticker.Get(), source->Ticker.Get());
        EXPECT_TRUE(server->CallsBeforePlacement(placed[i]).empty());
    }
    ASSERT_TRUE(RunUntil([&] { return Processor()->FindStrategy(placed[1])->StatusText.Get() == "New"; }));
    EXPECT_EQ(Processor()->SelectedStrategy.Get()->GetOID(), placed[1]);
}

// A batch start sends every start without waiting for an answer: a refusal
// comes to its box afterwards, and a strategy the server deletes meanwhile
// leaves the list.
TEST_F(ExecStrategyCreateLoopback, ABatchStartSendsEveryStartAndARefusalComesToItsBox)
{
    // Two new strategies beside the demo's, all three new ones ticked.
    auto selector = Drop(R"(<Item Ticker="SIMCO" Shares="1.0"/><Item Ticker="SIMCO" Shares="2.0"/>)");
    std::vector<std::string> messages;
    ASSERT_TRUE(PlaceLimit(*selector, messages));
    std::vector<IClientViewPtr> fresh;
    for (const IClientViewPtr& view : Processor()->Strategies)
        if (view->CurrentStatus.Get() == 0) {
            view->Selected.Set(true);
            fresh.push_back(view);
        }
    ASSERT_EQ(fresh.size(), 3u);
    // The first start is refused; while its box is open the server deletes
    // the second.
    server->ScriptStrategyAnswer({"Not now"});
    ModalBoxHost host;
    host.whileBoxOpen = [&] {
        auto deleted = std::make_shared<Remote::StrategyDeletedResponse>();
        deleted->StrategyId = fresh[1]->GetOID();
        server->QueuePacket(deleted, "trader");
        RunUntil([&] { return !Processor()->FindStrategy(fresh[1]->GetOID()); });
    };
    UseHost(host);
    server->ClearCalls();
    Core::ProcessCall call("StrategyProcessor", {}, Processor(), 0);
    messages.clear();
    ASSERT_TRUE(Processor()->GetClassInfo().FindProcess("StartStrategies", true)->Run(call, nullptr, messages))
        << ::testing::PrintToString(messages);
    ASSERT_TRUE(RunUntil([&] { return host.boxes.size() == 1u; }));
    EXPECT_FALSE(Processor()->FindStrategy(fresh[1]->GetOID()));
    EXPECT_NE(host.boxes[0].find("Not now"), std::string::npos) << host.boxes[0];
    EXPECT_NE(host.boxes[0].find("Limit:"), std::string::npos) << host.boxes[0];
    // Every start left before the first answer came; the last may still be
    // on its way to the server when the refusal's box has been shown.
    ASSERT_TRUE(RunUntil([&] { return server->CallsOf(Remote::Calls::StartExecStrategy::MethodId).size() >= 3u; }));
    std::vector<Core::Uuid> started;
    for (const auto& c : server->CallsOf(Remote::Calls::StartExecStrategy::MethodId))
        started.push_back(c.As<Remote::Calls::StartExecStrategy>()->StrategyId);
    EXPECT_EQ(started, (std::vector<Core::Uuid>{fresh[0]->GetOID(), fresh[1]->GetOID(), fresh[2]->GetOID()}));
}

}  // namespace
