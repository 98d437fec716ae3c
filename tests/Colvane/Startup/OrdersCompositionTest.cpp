// The orders' side of the program, started as the program starts it: the
// toolbar's "Orders & trades" shows the order processor, the server's order
// and trade packets reach it through the program's session, its calls reach
// the server, and a new login empties it.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Process/BuildObjectPrc.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "Protocol/Packets/Packets.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using Exchange::OrderStatusType;

Remote::Decimal Dec(double v)
{
    return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw);
}

Exchange::FullOrderData Order(const std::string& ticker, OrderStatusType::Enum status, double price)
{
    Exchange::FullOrderData r;
    r.OrderId = Core::Uuid::New();
    r.Ticker = ticker;
    r.Account = "SIM-01";
    r.Price = Dec(price);
    r.Shares = Dec(3);
    r.SharesRest = Dec(3);
    r.Status = status;
    r.ID = 500;
    return r;
}

TEST(OrdersComposition, TheOrderPacketsReachTheOrderProcessorAndItsCallsTheServer)
{
    ASSERT_TRUE(ProgramStart::Started());
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(Colvane::GetFormsFolder());
    Colvane::ScopedProgramWiring wiring(loop, windows, engine);

    // The toolbar's "Orders & trades" has its class and process, and the
    // process shows the one order processor.
    const auto& commands = Visual::MainToolbar::Commands();
    const auto command =
        std::find_if(commands.begin(), commands.end(), [](const auto& c) { return std::string(c.id) == "orders"; });
    ASSERT_NE(command, commands.end());
    EXPECT_TRUE(Visual::MainToolbar::IsAvailable(*command));
    auto* processorClass = Core::Meta::BizObjFactory::Instance().FindClassInfo("OrderProcessor", true);
    auto show = std::dynamic_pointer_cast<Core::BuildObjectPrc>(processorClass->FindProcess(command->process, true));
    ASSERT_NE(show, nullptr);
    const auto processor = Exchange::OrderProcessor::GetInstance();
    EXPECT_EQ(show->BuildObject(nullptr), processor);

    TestPki::Pki pki;
    SimServer::Options options;
    options.CertificateFile = pki.MakeServer().string();
    options.CaFile = pki.CaFile().string();
    SimServer::Server server(options);
    server.AddUser("dora", {.Rights = {"trader"}});
    server.Start();
    auto boards = std::make_shared<Remote::SecBoardsResponse>();
    boards->Boards = {{4, "FORTS"}};
    auto list = std::make_shared<Remote::InitialInstrumentsResponse>();
    Exchange::InstrumentDataEx futures;
    futures.Type = Exchange::InstrumentType::Futures;
    futures.Ticker = "ORDC";
    futures.BoardCode = "4";
    futures.PriceStep = Dec(1);
    list->Instruments.push_back(futures);
    // A working order, one on an instrument the catalogue no longer has,
    // and a trade.
    const Exchange::FullOrderData working = Order("ORDC", OrderStatusType::Received, 120);
    auto placed = std::make_shared<Remote::AddOrderResponse>();
    placed->Order = working;
    auto expired = std::make_shared<Remote::AddOrderResponse>();
    expired->Order = Order("ORDC-EXPIRED", OrderStatusType::Pending, 99);
    auto trade = std::make_shared<Remote::AddTradeResponse>();
    trade->Account = "SIM-01";
    trade->Trade.ID = 1;
    trade->Trade.Ticker = "ORDC";
    trade->Trade.Price = Dec(120);
    trade->Trade.Shares = Dec(1);
    server.QueuePackets({boards, list, placed, expired, trade}, "dora");

    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(true);
    settings->ServerIP.Set("127.0.0.1");
    settings->ServerPort.Set(server.Port());
    auto client = Remote::Client::GetInstance();
    client->ListSource().Url.clear();
    client->Init(loop.Poster());
    client->Username.Set("dora");
    client->CertFile.Set(pki.MakeClient("dora").string());
    client->CertPassword.Set("");
    const auto runUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    };
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(runUntil([&] { return processor->Trades.GetSize() == 1 && processor->ActiveOrders.GetSize() == 2; }));
    EXPECT_EQ(processor->ActiveOrders.At(0)->Symbol.Get(), Exchange::FindInstrument("ORDC"));
    EXPECT_EQ(processor->ActiveOrders.At(1)->GetTicker(), "ORDC-EXPIRED");

    // A trade dragged out (as a form starts it) carries its ticker, shares
    // and price.
    const Core::IBizObjPtr traded = processor->Trades.At(0);
    auto drag = traded->GetClassInfo().FindProcess("BeginDrag", true);
    Core::ProcessCall dragCall("Trade", {traded}, traded, 0);
    ASSERT_TRUE(dragCall.Execute(drag));
    EXPECT_NE(drag->GetAttr("DragData")
                  .GetString()
                  .find("<DragData><Item Ticker=\"ORDC\" Shares=\"1.0\" Price=\"120.0\" Account=\"\"/></DragData>"),
              std::string::npos)
        << drag->GetAttr("DragData").GetString();

    // Packet 12: pending with its number, then filled.
    auto pending = std::make_shared<Remote::UpdateOrderResponse>();
    pending->OrderId = working.OrderId;
    pending->Status = OrderStatusType::Pending;
    pending->ID = 7001;
    auto filled = std::make_shared<Remote::UpdateOrderResponse>();
    filled->OrderId = working.OrderId;
    filled->Status = OrderStatusType::Filled;
    server.QueuePackets({pending, filled}, "dora");
    ASSERT_TRUE(runUntil([&] { return processor->OldOrders.GetSize() == 1; }));
    EXPECT_EQ(processor->OldOrders.At(0)->ID.Get(), 7001);
    EXPECT_EQ(processor->OldOrders.At(0)->StatusName.Get(), "filled");
    EXPECT_EQ(processor->ActiveOrders.GetSize(), 1u);

    // Placing and canceling reach the server through the program's port.
    server.ClearCalls();
    processor->PlaceOrder("SIM-01", "ORDC", "g1", "from test", 121, -2);
    processor->CancelTickerOrders("ORDC-EXPIRED", "test");
    ASSERT_TRUE(runUntil([&] { return server.CallsOf(6).size() == 1 && server.CallsOf(7).size() == 1; }));
    const auto placeCalls = server.CallsOf(6);
    const auto* place = placeCalls[0].As<Remote::Calls::PlaceOrder>();
    EXPECT_EQ(place->Shares.Count(), -2'000'000);
    EXPECT_EQ(place->Group, "g1");
    const auto cancelCalls = server.CallsOf(7);
    EXPECT_EQ(cancelCalls[0].As<Remote::Calls::CancelOrder>()->OrderId, 500);

    // A new login empties the lists before the server refills them.
    server.DropAllConnections();
    EXPECT_TRUE(runUntil([&] {
        return processor->ActiveOrders.GetSize() + processor->OldOrders.GetSize() + processor->Trades.GetSize() == 0;
    }));

    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
}

}  // namespace
