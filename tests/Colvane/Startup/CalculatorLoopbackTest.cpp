// The custom option calculator in the program against SimServer on
// loopback: options dropped on it through the program's "Drop", priced as
// the market moves, and its margin requests as they travel and as their
// answers come back late, out of order or after the calculator is gone.
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Calculators/CustomOptionCalculator.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/LoopbackSession.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;
using Calculators::CustomOptionCalcItem;
using Calculators::CustomOptionCalculator;

constexpr int kCalcGM = 8;  // the method's number on the wire

class CalculatorLoopback : public LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(
            SimServer::Market::MarketOptions{.Seed = 35, .Tick = 100ms},
            SimServer::Book::BookOptions{.Seed = 35, .DemoOwners = {"trader"}, .MarginAnswerDelay = 200ms}));
        auto mp = Exchange::MoneyProcessor::GetInstance();
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && mp->Accounts.GetSize() > 0; }));
        ASSERT_TRUE(RunUntil([&] { return FindCallAndPut(); }));
    }

    void TearDown() override
    {
        calculator.reset();
        LoopbackSession::TearDown();
    }

    // The calculator as the program makes it, with options dropped through
    // its class's "Drop".
    void Open()
    {
        auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo("CustomOptionCalculator", true);
        calculator = std::dynamic_pointer_cast<CustomOptionCalculator>(info->CreateObject(Core::Uuid{}));
        calculator->SetMode(Core::bomWork);
        auto drop = info->FindProcess("Drop", true);
        drop->GetAttr("DragData")
            .SetString("<DragData><Item Ticker=\"" + call->Ticker.Get() + "\"/><Item Ticker=\"" + put->Ticker.Get() +
                       "\"/></DragData>");
        Core::ProcessCall run =
            Core::ProcessCall::ProcessCallForObject("CustomOptionCalculator", calculator, calculator, 0);
        ASSERT_TRUE(run.Execute(drop));
        ASSERT_EQ(calculator->CalcItem.GetCount(), 2u);
    }
    std::shared_ptr<CustomOptionCalcItem> Row(std::size_t i)
    {
        return std::static_pointer_cast<CustomOptionCalcItem>(calculator->CalcItem.GetObjectAt(i));
    }
    bool CalcGM()
    {
        std::vector<std::string> messages;
        return calculator->CalcGM(messages);
    }

    std::shared_ptr<CustomOptionCalculator> calculator;
};

TEST_F(CalculatorLoopback, DroppedOptionsArePricedAsTheMarketMoves)
{
    Open();
    auto row = Row(0);
    EXPECT_EQ(row->Symbol.Get(), call);
    EXPECT_EQ(Row(1)->Symbol.Get(), put);
    ASSERT_TRUE(RunUntil([&] { return row->TheorPrice.Get() > 0 && Row(1)->TheorPrice.Get() > 0; }));
    const double first = row->FuturesLast.Get();
    EXPECT_TRUE(RunUntil([&] { return row->FuturesLast.Get() != first; }));
    EXPECT_EQ(Row(1)->FuturesLast.Get(), row->FuturesLast.Get());
    EXPECT_TRUE(calculator->OnLine.Get());

    // A drop on another class is refused with its name.
    auto info = Core::Meta::BizObjFactory::Instance().FindClassInfo("CustomOptionCalculator", true);
    std::vector<std::string> messages;
    Core::ProcessCall wrong = Core::ProcessCall::ProcessCallForObject("CustomOptionCalcItem", row, row, 0);
    try {
        info->FindProcess("Drop", true)->Run(wrong, row, messages);
        ADD_FAILURE() << "a drop on a row was taken";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Wrong object provided - CustomOptionCalcItem"), std::string::npos);
    }
}

TEST_F(CalculatorLoopback, TheMarginRequestOnTheWireAndItsAnswers)
{
    Open();
    Row(1)->Shares = -2;
    Row(1)->GMasPosition = false;
    Row(1)->OpenPrice = 3.5;
    server->ClearCalls();
    ASSERT_TRUE(CalcGM());
    ASSERT_TRUE(RunUntil([&] { return server->CallsOf(kCalcGM).size() >= 1; }));
    auto sent = server->CallsOf(kCalcGM);
    ASSERT_EQ(sent.size(), 1u);
    const auto* request = sent[0].As<Remote::Calls::CalcGM>();
    EXPECT_EQ(request->Account, "SIM-01");
    ASSERT_EQ(request->Positions.size(), 2u);
    const Exchange::GMRequest& a = request->Positions[0];
    EXPECT_EQ(a.Ticker, call->Ticker.Get());
    EXPECT_EQ(a.InstrumentType, Exchange::InstrumentType::Option);
    EXPECT_EQ(a.Shares.Count(), 1'000'000);
    EXPECT_EQ(a.Price.Count(), 0);
    EXPECT_TRUE(a.AsPosition);
    const Exchange::GMRequest& b = request->Positions[1];
    EXPECT_EQ(b.Ticker, put->Ticker.Get());
    EXPECT_EQ(b.Shares.Count(), -2'000'000);
    EXPECT_EQ(b.Price.Count(), 3'500'000);
    EXPECT_FALSE(b.AsPosition);
    // The answer comes after the server's delay.
    const double margin = *server->GetBook()->Margin(request->Positions);
    ASSERT_GT(margin, 0);
    EXPECT_EQ(calculator->GM.Get(), 0);
    ASSERT_TRUE(RunUntil([&] { return calculator->GM.Get() != 0; }));
    // The server prices the answer when it sends it, and its market ticks
    // every 100 ms meanwhile (a slow build sees a few steps between the two:
    // 2 % was seen).
    EXPECT_NEAR(calculator->GM.Get(), margin, margin * 0.1);

    // +3 and -3 of the same option, the put left out: nothing is sent, GM 0.
    Row(0)->Shares = 3;
    Row(1)->EnabledInCalcGM = false;
    calculator->AddOption(call)->Shares = -3;
    server->ClearCalls();
    ASSERT_TRUE(CalcGM());
    EXPECT_EQ(calculator->GM.Get(), 0);
    RunUntil([] { return false; }, 500ms);
    EXPECT_TRUE(server->CallsOf(kCalcGM).empty());
}

TEST_F(CalculatorLoopback, AnOlderAnswerAfterANewerOneIsIgnored)
{
    Open();
    Row(1)->EnabledInCalcGM = false;
    // The first answer is held back until the second's has gone out.
    server->GetBook()->ScriptMarginAnswer(SimServer::Book::MarginFault::OutOfOrder);
    server->ClearCalls();
    ASSERT_TRUE(CalcGM());
    Row(0)->Shares = 4;
    ASSERT_TRUE(CalcGM());
    ASSERT_TRUE(RunUntil([&] { return server->CallsOf(kCalcGM).size() >= 2; }));
    auto sent = server->CallsOf(kCalcGM);
    ASSERT_EQ(sent.size(), 2u);
    const double older = *server->GetBook()->Margin(sent[0].As<Remote::Calls::CalcGM>()->Positions);
    const double newer = *server->GetBook()->Margin(sent[1].As<Remote::Calls::CalcGM>()->Positions);
    ASSERT_NE(older, newer);
    ASSERT_TRUE(RunUntil([] { return Remote::RemoteDataFeed::Instance().PendingGMCount() == 0; }));
    // (Priced when sent: the market may have ticked since, 2 % was seen; the
    // two answers are for 1 and 4 shares, far apart.)
    EXPECT_NEAR(calculator->GM.Get(), newer, newer * 0.1);
    EXPECT_GT(std::abs(calculator->GM.Get() - older), older * 0.5);
}

TEST_F(CalculatorLoopback, ALateAnswerAfterCloseIsDroppedAndNoAnswerLeavesGM)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Row(0)->TheorPrice.Get() > 0; }));
    server->GetBook()->ScriptMarginAnswer(SimServer::Book::MarginFault::NoAnswer);
    ASSERT_TRUE(CalcGM());
    RunUntil([] { return false; }, 600ms);
    EXPECT_EQ(calculator->GM.Get(), 0);

    server->GetBook()->ScriptMarginAnswer(SimServer::Book::MarginFault::Late, 800ms);
    const std::size_t pending = Remote::RemoteDataFeed::Instance().PendingGMCount();
    ASSERT_TRUE(CalcGM());
    std::weak_ptr<CustomOptionCalculator> weak = calculator;
    calculator.reset();
    ASSERT_TRUE(weak.expired());
    // The answer arrives and reaches nobody.
    EXPECT_TRUE(RunUntil([&] { return Remote::RemoteDataFeed::Instance().PendingGMCount() == pending; }));
}

// A disconnect with an answer still due: nothing waits for it any more, a
// request while disconnected fails saying so, and after a new login the rows
// follow the market again and the next request is answered.
TEST_F(CalculatorLoopback, ADisconnectWithAnAnswerDueThenANewLogin)
{
    Open();
    Row(1)->EnabledInCalcGM = false;
    server->GetBook()->ScriptMarginAnswer(SimServer::Book::MarginFault::Late, 1500ms);
    ASSERT_TRUE(CalcGM());
    client->StopSession();
    ASSERT_TRUE(RunUntil([&] { return !client->IsThreadAlive(); }));
    loop.RunPending();
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().PendingGMCount(), 0u);
    std::vector<std::string> messages;
    EXPECT_FALSE(calculator->CalcGM(messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("CalcGM failed"), std::string::npos) << messages[0];
    EXPECT_EQ(Remote::RemoteDataFeed::Instance().PendingGMCount(), 0u);

    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(RunUntil([&] { return client->Connected.Get(); }));
    const double theor = Row(0)->TheorPrice.Get();
    ASSERT_TRUE(RunUntil([&] { return Row(0)->TheorPrice.Get() != theor; }));
    ASSERT_TRUE(CalcGM());
    EXPECT_TRUE(RunUntil([&] { return calculator->GM.Get() > 0; }));
    EXPECT_EQ(calculator->CalcItem.GetCount(), 2u);
}

}  // namespace
