// The strategies of several instruments through the program's own processes
// against SimServer's strategy desk on loopback: two futures dropped on the
// list become one arbitrage strategy with two legs, placed with every leg's
// settings and nothing before; the trader's leg changes, a third leg dropped
// on the placed strategy and "Delete instrument" reach the server as single
// changes, and the server's answers come back without an echo; started,
// the strategy executes its lots and each leg shows its position.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/TimeService.h"
#include "CoreObjLib/ProcessCall.h"
#include "Protocol/Packets/Packets.h"
#include "tests/Colvane/Startup/LoopbackSession.h"

namespace {

using namespace std::chrono_literals;
using ExecStrategy::ArbitrageStrategyView;
using ExecStrategy::StrategyProcessor;
using ExecStrategy::StrategySelector;

class ArbitrageLoopback : public ColvaneTest::LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(SimServer::Market::MarketOptions{.Seed = 58, .Tick = 100ms},
                                 SimServer::Book::BookOptions{.Seed = 58, .DemoOwners = {"trader"}}));
        const std::size_t demo = server->GetStrategies()->Ids("SIM-01").size();
        ASSERT_TRUE(RunUntil([&] { return Processor()->Strategies.GetSize() == demo; }));
        for (const auto& i : server->GetMarket()->GetUniverse().Instruments)
            if (i.Type == Exchange::InstrumentType::Futures && i.Ticker.rfind("SXI", 0) == 0)
                futures.push_back(i.Ticker);
        ASSERT_EQ(futures.size(), 2u);
        ASSERT_TRUE(RunUntil([&] { return Exchange::FindInstrument(futures[1]) != nullptr; }));
        // A third futures the program knows, of another underlying.
        for (const auto& i : server->GetMarket()->GetUniverse().Instruments)
            if (i.Type == Exchange::InstrumentType::Futures && i.Ticker.rfind("SXI", 0) != 0 && third.empty() &&
                Exchange::FindInstrument(i.Ticker) &&
                Exchange::FindInstrument(i.Ticker)->GetTypeCode() == Exchange::InstrumentType::Futures &&
                !Exchange::FindInstrument(i.Ticker)->IsExpired(Core::GetTimeService().Now()))
                third = i.Ticker;
        ASSERT_FALSE(third.empty());
    }
    void TearDown() override
    {
        Visual::GetHeadlessUiHost().Reset();
        LoopbackSession::TearDown();
        Processor()->Strategies.Clear();
        Processor()->SelectedStrategy.Set(nullptr);
    }
    static std::shared_ptr<StrategyProcessor> Processor() { return StrategyProcessor::GetInstance(); }
    static std::string Payload(const std::vector<std::string>& tickers)
    {
        std::string items;
        for (const std::string& t : tickers)
            items += "<Item Ticker=\"" + t + "\"/>";
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><DragData>" + items + "</DragData>";
    }
    // The program's "Drop" of the object's class, run on it.
    static Core::IBizObjPtr Drop(const Core::IBizObjPtr& target, const std::vector<std::string>& tickers)
    {
        Core::IProcessPtr drop = target->GetClassInfo().FindProcess("Drop", true);
        drop->GetAttr("DragData").SetString(Payload(tickers));
        Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject(target->GetClassName(), target, target, 0);
        Core::IBizObjPtr made = drop->GetTargetObject(call);
        std::vector<std::string> messages;
        if (!made) {
            try {
                drop->Run(call, target, messages);
            } catch (const std::exception&) {
                // refused as a whole
            }
        }
        return made;
    }
    std::vector<std::string> Changes(const Core::Uuid& id) const
    {
        std::vector<std::string> changes;
        for (const auto& call : server->CallsOf(Remote::Calls::ChangeExecStrategy::MethodId))
            if (const auto* c = call.As<Remote::Calls::ChangeExecStrategy>(); c && c->StrategyId == id)
                changes.push_back(c->Name + "=" + c->Value);
        return changes;
    }
    void Settle()
    {
        RunUntil([] { return false; }, 600ms);
    }

    std::vector<std::string> futures;
    std::string third;
};

TEST_F(ArbitrageLoopback, DroppedFuturesBecomeOneStrategyWhoseLegsTheTraderAndTheServerChange)
{
    const std::string a = futures[0], b = futures[1];
    auto selector = std::dynamic_pointer_cast<StrategySelector>(Drop(Processor(), {a, b}));
    ASSERT_TRUE(selector);
    std::shared_ptr<ExecStrategy::StrategyItem> kind;
    for (const auto& item : selector->Strategies)
        if (item->Name.Get() == "Arbitrage strategy")
            kind = item;
    ASSERT_TRUE(kind);
    server->ClearCalls();
    std::vector<std::string> messages;
    Core::ProcessCall start("StrategyItem", {kind}, kind, 0);
    // Sent: the dialog waits for the server's answer, then the strategy is
    // listed and selected.
    kind->GetClassInfo().FindProcess("Start strategy", true)->Run(start, kind, messages);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    ASSERT_TRUE(RunUntil([&] { return !selector->Placing.Get(); }));
    EXPECT_EQ(selector->Status.Get(), "");
    auto view = std::dynamic_pointer_cast<ArbitrageStrategyView>(Processor()->SelectedStrategy.Get());
    ASSERT_TRUE(view);
    const Core::Uuid id = view->GetOID();
    EXPECT_TRUE(server->CallsBeforePlacement(id).empty());
    ASSERT_TRUE(RunUntil([&] { return view->StgName.Get().rfind("Arbitrage-", 0) == 0; }));
    auto held = server->GetStrategies()->Find(id);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Params.at(a + "|Ticker"), a);
    EXPECT_EQ(held->Params.at(b + "|Shares"), "1");
    EXPECT_EQ(view->FindLeg(b, true)->InstrumentType.Get(), "Futures");

    // The trader's leg changes, one each; the echo sends nothing back.
    auto legB = view->FindLeg(b, true);
    legB->Shares.Set(-1);
    legB->Coeff.Set(2);
    Settle();
    EXPECT_EQ(Changes(id), (std::vector<std::string>{b + "|Shares=-1", b + "|Coeff=2"}));
    EXPECT_EQ(server->GetStrategies()->Find(id)->Params.at(b + "|Coeff"), "2");

    // A third leg dropped on the placed strategy: announced ticker first; a
    // leg again adds nothing.
    server->ClearCalls();
    // The same instrument twice in one drop: refused as a whole, nothing sent.
    Drop(view, {third, third});
    Settle();
    EXPECT_FALSE(view->FindLeg(third, false));
    EXPECT_TRUE(Changes(id).empty());
    Drop(view, {third});
    Drop(view, {a});
    Settle();
    const std::vector<std::string> announced = Changes(id);
    ASSERT_EQ(announced.size(), 5u);
    EXPECT_EQ(announced[0], third + "|Ticker=" + third);
    EXPECT_EQ(view->Tickers.GetSize(), 3u);
    EXPECT_EQ(server->GetStrategies()->Find(id)->Params.at(third + "|Shares"), "1");

    // "Delete instrument": asked, gone when the server answers.
    server->ClearCalls();
    auto legC = view->FindLeg(third, true);
    auto remove = legC->GetClassInfo().FindProcess("Delete ticker", true);
    Core::ProcessCall call("ArbitrageInstrumentView", {legC}, view, 0);
    ASSERT_TRUE(remove->IsAvailable(view, {legC}));
    std::vector<std::string> none;
    ASSERT_TRUE(remove->Run(call, legC, none));
    ASSERT_TRUE(RunUntil([&] { return Changes(id) == std::vector<std::string>{"DeleteTicker=" + third}; }));
    ASSERT_TRUE(RunUntil([&] { return view->Tickers.GetSize() == 2; }));
    EXPECT_EQ(server->GetStrategies()->Find(id)->Params.count(third + "|Ticker"), 0u);

    // Started with a target every lot pays: the lots execute, each leg
    // shows its position; a drop on the running strategy does nothing.
    view->TargetProfit.Set(1000000.0);
    view->LotCount.Set(2);
    legB->Coeff.Set(1);
    Settle();
    view->Start();
    ASSERT_TRUE(RunUntil([&] { return view->CurrentStatus.Get() == 3; }));
    EXPECT_EQ(Drop(view, {third}), nullptr);
    EXPECT_EQ(view->Tickers.GetSize(), 2u);
    ASSERT_TRUE(RunUntil([&] { return view->CurrentStatus.Get() == 5; }, 30s));
    ASSERT_TRUE(RunUntil([&] { return view->FindLeg(a, true)->OpenShares.Get() == 2; }));
    EXPECT_EQ(view->FindLeg(b, true)->OpenShares.Get(), -2);
    EXPECT_EQ(view->ExecLot.Get(), 2);
    EXPECT_NE(view->MarketTarget.Get(), 0.0);
    EXPECT_FALSE(view->FindLeg(a, true)->Status.Get().empty());
}

}  // namespace
