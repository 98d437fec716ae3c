// Strategy calls whose answers SimServer holds, through the program's own
// processes on loopback: while a placement's answer is held the dialog says
// what it awaits, the UI loop runs posted work and the polls go on (the
// instrument's quotes keep arriving); the answer lists the strategy once,
// with the server's updates of it that came before the answer. An answer
// held past the remote-call time-out loses the connection: the client logs
// in again (the lost session may still stand on the server at first) and
// lists the strategy from the server's report, placed once; the dialog's row
// is gone, nothing to place twice.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/Colvane/Startup/LoopbackSession.h"

namespace {

using namespace std::chrono_literals;
using ExecStrategy::StrategyProcessor;
using ExecStrategy::StrategySelector;

class HeldAnswerLoopback : public ColvaneTest::LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(SimServer::Market::MarketOptions{.Seed = 56, .Tick = 100ms},
                                 SimServer::Book::BookOptions{.Seed = 56, .DemoOwners = {"trader"}}));
        seeded = server->GetStrategies()->Ids("SIM-01").size();
        ASSERT_TRUE(RunUntil([&] { return Processor()->Strategies.GetSize() == seeded; }));
    }
    void TearDown() override
    {
        LoopbackSession::TearDown();
        Processor()->Strategies.Clear();
        Processor()->SelectedStrategy.Set(nullptr);
    }
    static std::shared_ptr<StrategyProcessor> Processor() { return StrategyProcessor::GetInstance(); }
    static std::shared_ptr<StrategySelector> Drop(const std::string& items)
    {
        Core::IProcessPtr drop = Processor()->GetClassInfo().FindProcess("Drop", true);
        drop->GetAttr("DragData")
            .SetString("<?xml version=\"1.0\" encoding=\"utf-8\"?><DragData>" + items + "</DragData>");
        Core::ProcessCall call =
            Core::ProcessCall::ProcessCallForObject("StrategyProcessor", Processor(), Processor(), 0);
        return std::dynamic_pointer_cast<StrategySelector>(drop->GetTargetObject(call));
    }
    static bool StartLimit(const StrategySelector& selector, std::vector<std::string>& messages)
    {
        auto item = selector.Strategies.At(0);
        Core::ProcessCall call("StrategyItem", {item}, item, 0);
        return item->GetClassInfo().FindProcess("Start strategy", true)->Run(call, item, messages);
    }
    std::vector<Core::Uuid> Placed() const
    {
        std::vector<Core::Uuid> ids;
        for (const auto& call : server->CallsOf(Remote::Calls::PlaceExecStrategy::MethodId))
            ids.push_back(call.As<Remote::Calls::PlaceExecStrategy>()->Strategy.StrategyOID);
        return ids;
    }
    void HoldPlacement(std::chrono::milliseconds hold)
    {
        server->InjectFault({.Kind = SimServer::FaultKind::Stall,
                             .MethodId = Remote::Calls::PlaceExecStrategy::MethodId,
                             .StallFor = hold});
    }
    std::size_t seeded = 0;
};

TEST_F(HeldAnswerLoopback, TheLoopRunsWhileAPlacementsAnswerIsHeldAndTheAnswerListsItOnce)
{
    // The instrument's quotes, counted while the server holds the answer
    // (once it has the placement, until the answer is taken).
    const std::shared_ptr<Exchange::Instrument> simco = Exchange::FindInstrument("SIMCO");
    ASSERT_TRUE(simco);
    std::optional<Core::Uuid> held;
    int quotesWhileHeld = 0;
    sigslot::scoped_connection quotes =
        simco->GetQuoteSignal().connect([&](const Exchange::Instrument&, const Exchange::QuoteChange& change) {
            if (held && !change.Empty() && Processor()->IsPlacing(*held))
                ++quotesWhileHeld;
        });
    simco->SubscribeQuotes();
    ASSERT_TRUE(RunUntil([&] { return simco->Bid.Get() > 0; }));

    HoldPlacement(4000ms);
    auto selector = Drop(R"(<Item Ticker="SIMCO" Shares="2.0" Price="251.37"/>)");
    server->ClearCalls();
    std::vector<std::string> messages;
    EXPECT_FALSE(StartLimit(*selector, messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(selector->Placing.Get());
    EXPECT_EQ(selector->Status.Get(), "Placing Limit on SIMCO\u2026");
    ASSERT_TRUE(RunUntil([&] { return Placed().size() == 1u; }, 1s));
    held = Placed()[0];
    // The polls go on beside the held call: quotes arrive while it waits.
    ASSERT_TRUE(RunUntil([&] { return quotesWhileHeld >= 3; }, 3500ms)) << quotesWhileHeld << " quotes";
    EXPECT_TRUE(Processor()->IsPlacing(*held));
    // Posted work runs while the server holds the answer.
    bool ran = false;
    bool placingThen = false;
    loop.Poster().Post([&] {
        ran = true;
        placingThen = Processor()->IsPlacing(Placed()[0]);
    });
    ASSERT_TRUE(RunUntil([&] { return ran; }, 1s));
    EXPECT_TRUE(placingThen);
    ASSERT_TRUE(RunUntil([&] { return !selector->Placing.Get(); }));
    EXPECT_EQ(selector->Status.Get(), "");
    EXPECT_FALSE(selector->StatusIsError.Get());
    EXPECT_TRUE(selector->DropItems.IsEmpty());
    EXPECT_EQ(Processor()->Strategies.GetSize(), seeded + 1);
    ASSERT_TRUE(Processor()->FindStrategy(Placed()[0]));
    // The server's word on it that came while the answer was held (its
    // name among it) is not lost.
    EXPECT_THAT(Processor()->FindStrategy(Placed()[0])->StgName.Get(), ::testing::MatchesRegex("Limit-[0-9]+"));
}

TEST_F(HeldAnswerLoopback, AnAnswerHeldPastTheTimeOutIsSettledByTheServersReportAfterALoginAgain)
{
    // A short remote-call time-out for this session.
    client->Disconnect();
    ASSERT_TRUE(RunUntil([&] { return !client->Connected.Get() && !client->IsThreadAlive(); }));
    loop.RunFor(100ms);
    Core::Settings::GetInstance()->RemoteCallTimeoutMs.Set(1000);
    client->RetryPause = 300ms;
    client->CertFile.Set(pki.MakeClient("trader").string());
    client->CertPassword.Set("");
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(RunUntil([&] { return client->Connected.Get(); }));
    const std::size_t logins = server->LoginCount();

    HoldPlacement(2500ms);
    auto selector = Drop(R"(<Item Ticker="SIMCO" Shares="2.0" Price="251.37"/>)");
    server->ClearCalls();
    std::vector<std::string> messages;
    EXPECT_FALSE(StartLimit(*selector, messages));
    ASSERT_TRUE(RunUntil([&] { return !selector->Placing.Get(); }, 30s)) << selector->Status.Get();
    EXPECT_EQ(selector->Status.Get(), "");
    EXPECT_GT(server->LoginCount(), logins);
    ASSERT_EQ(Placed().size(), 1u);
    EXPECT_EQ(server->GetStrategies()->Ids("SIM-01").size(), seeded + 1);
    EXPECT_TRUE(Processor()->FindStrategy(Placed()[0]));
    EXPECT_EQ(Processor()->Strategies.GetSize(), seeded + 1);
    EXPECT_TRUE(selector->DropItems.IsEmpty());
    Core::Settings::GetInstance()->RemoteCallTimeoutMs.Set(100000);
}

}  // namespace
