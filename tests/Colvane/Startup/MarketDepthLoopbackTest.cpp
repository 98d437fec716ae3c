// The market depth view against SimServer, through the program's own
// start-up and session: the view the scripts open (ZODade.OpenMDView's
// service) fills its ladder from the streamed book; an order placed from its
// order line rests and shows as own volume in its level, in the level's
// volume too; the cancel question of its own-volume cell cancels it; a click
// on the best offer's volume proposes a buy that fills; after the connection
// drops and returns, the view's account is the new one and a click still
// places an order.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthOrder.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthOrderPrc.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "Colvane/DragDrop/DragPrc.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Script/ScriptServices.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TextUtils.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using Exchange::ClientOrderPtr;
using Exchange::MarketDepthView;
using Exchange::MarketDepthViewRecord;
using Exchange::OrderProcessor;

// The view's rows of one side, best first.
std::vector<std::shared_ptr<MarketDepthViewRecord>> Side(const MarketDepthView& view, bool bids)
{
    std::vector<std::shared_ptr<MarketDepthViewRecord>> rows;
    for (const auto& [id, row] : view.Records)
        if ((row->Status.Get() & (bids ? 1 : 2)) && row->Price.Get() > 0)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [bids](const auto& a, const auto& b) {
        return bids ? a->Price.Get() > b->Price.Get() : a->Price.Get() < b->Price.Get();
    });
    return rows;
}

std::shared_ptr<MarketDepthViewRecord> AtPrice(const MarketDepthView& view, double price)
{
    for (const auto& [id, row] : view.Records)
        if (std::abs(row->Price.Get() - price) < 1e-9)
            return row;
    return nullptr;
}

TEST(MarketDepthLoopback, TheLadderPlacesShowsCancelsAndHitsAgainstTheMatchingEngine)
{
    ASSERT_TRUE(ProgramStart::Started());
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(Colvane::GetFormsFolder());
    Colvane::ScopedProgramWiring wiring(loop, windows, engine);

    TestPki::Pki pki;
    SimServer::Options options;
    options.CertificateFile = pki.MakeServer().string();
    options.CaFile = pki.CaFile().string();
    options.Market = SimServer::Market::MarketOptions{};
    options.Market->Seed = 32;
    options.Market->Tick = std::chrono::milliseconds(50);
    options.Book = SimServer::Book::BookOptions{};
    SimServer::Server server(options);
    server.AddUser("trader", {.Rights = {"trader"}});
    server.Start();
    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(true);
    settings->ServerIP.Set("127.0.0.1");
    settings->ServerPort.Set(server.Port());
    auto client = Remote::Client::GetInstance();
    client->ListSource().Url.clear();
    client->Init(loop.Poster());
    client->Username.Set("trader");
    client->CertFile.Set(pki.MakeClient("trader").string());
    client->CertPassword.Set("");
    const auto runUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    };
    auto processor = OrderProcessor::GetInstance();
    auto money = Exchange::MoneyProcessor::GetInstance();
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(runUntil([&] { return client->Connected.Get() && money->GetDefaultAccount() != nullptr; }));

    // The view as the scripts open it, on a futures of the demo's first list.
    const std::string ticker = server.GetMarket()->GetUniverse().DefaultLists[0][0];
    const auto& create = Script::GetScriptServices().createMarketDepthView;
    ASSERT_TRUE(create);
    auto view = std::dynamic_pointer_cast<MarketDepthView>(create(ticker, 0, 0));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Account.Get()->Number.Get(), "SIM-01");
    ASSERT_TRUE(runUntil([&] { return Side(*view, true).size() == 10 && Side(*view, false).size() == 10; }));

    // From here the book moves only when the test steps it.
    auto& market = *server.GetMarket();
    market.SetPaused(true);
    loop.RunFor(std::chrono::milliseconds(200));
    const auto step = [&] {
        market.Step(1);
        loop.RunFor(std::chrono::milliseconds(150));
    };

    // A bid level dragged out offers a sell of its volume at its price.
    {
        auto bid = Side(*view, true)[0];
        auto drag = std::dynamic_pointer_cast<Visual::DragPrc>(
            Core::Meta::ClassInfo<MarketDepthViewRecord>::Instance().FindProcess("BeginDrag", true));
        ASSERT_TRUE(drag);
        Core::ProcessCall call("MarketDepthViewRecord", {bid}, view, 0);
        std::vector<std::string> none;
        ASSERT_TRUE(drag->Run(call, bid, none));
        const std::string item =
            fmt::format(R"(<Item Ticker="{}" Shares="{}" Price="{}" Account=""/>)", ticker,
                        Core::FormatDouble(-bid->BuyVolume.Get()), Core::FormatDouble(bid->Price.Get()));
        EXPECT_NE(drag->DragData.Get().find(item), std::string::npos) << drag->DragData.Get();
    }

    // The order line: a buy of 2 at the fifth bid rests, and its level shows
    // it as own volume and as part of its volume.
    const double price = Side(*view, true)[4]->Price.Get();
    view->Price = price;
    view->Shares = 2.0;
    view->SetOrder = true;
    ASSERT_TRUE(runUntil([&] {
        auto row = AtPrice(*view, price);
        return row && row->SelfBuyVolume.Get() == 2;
    }));
    // The next step of the market streams the level with the order in it
    // (one step moves the book less than the four levels above it).
    step();
    auto level = AtPrice(*view, price);
    ASSERT_TRUE(level);
    EXPECT_GE(level->BuyVolume.Get(), 2);
    EXPECT_EQ(level->SelfBuyVolume.Get(), 2);
    ClientOrderPtr placed;
    for (const ClientOrderPtr& o : processor->ActiveOrders)
        if (o->Comment.Get() == MarketDepthView::kComment)
            placed = o;
    ASSERT_TRUE(placed);

    // A click on the own volume asks to cancel it; yes cancels it.
    auto process = std::dynamic_pointer_cast<Exchange::MarketDepthOrderPrc>(
        Core::Meta::ClassInfo<MarketDepthViewRecord>::Instance().FindProcess("DoOrderJob", true));
    ASSERT_TRUE(process);
    const auto click = [&](const std::shared_ptr<MarketDepthViewRecord>& row, const std::string& column) {
        auto call =
            std::make_shared<Core::ProcessCall>("MarketDepthViewRecord", std::vector<Core::IBizObjPtr>{row}, view, 0);
        call->text = column;
        return std::make_pair(call, process->GetTargetObject(*call));
    };
    auto [cancelCall, question] = click(AtPrice(*view, price), "SelfBuyVolume");
    auto list = std::dynamic_pointer_cast<Core::MessageList>(question);
    ASSERT_TRUE(list);
    // Every buy of the instrument that can be canceled, at any price (the
    // demo's own resting buys among them).
    const std::vector<std::string> lines = list->GetLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), placed->ToString()), lines.end());
    for (const std::string& line : lines)
        EXPECT_NE(line.find(ticker + ":"), std::string::npos) << line;
    std::vector<std::string> messages;
    EXPECT_TRUE(process->Run(*cancelCall, question, messages));
    ASSERT_TRUE(runUntil([&] {
        auto row = AtPrice(*view, price);
        return processor->OldOrders.Find(placed->GetOID()) != nullptr && (!row || row->SelfBuyVolume.Get() == 0);
    }));
    EXPECT_EQ(placed->StatusName.Get(), "canceled");

    // A click on the best offer's volume proposes a buy of it; one lot fills.
    const std::size_t tradesBefore = processor->Trades.GetSize();
    auto offer = Side(*view, false)[0];
    auto [buyCall, target] = click(offer, "SellVolume");
    auto order = std::dynamic_pointer_cast<Exchange::MarketDepthOrder>(target);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->Shares.Get(), offer->SellVolume.Get());
    EXPECT_EQ(order->Price.Get(), offer->Price.Get());
    order->Shares = 1.0;
    EXPECT_TRUE(process->Run(*buyCall, order, messages));
    ASSERT_TRUE(runUntil([&] { return processor->Trades.GetSize() > tradesBefore; }));
    bool atOffer = false;
    for (const Exchange::TradePtr& t : processor->Trades)
        atOffer |= t->Price.Get().ToDouble() == offer->Price.Get() && t->Comment.Get() == MarketDepthView::kComment;
    EXPECT_TRUE(atOffer);

    // The connection drops and returns: the accounts are new objects, the
    // view's account the new SIM-01, and its order line still places.
    auto oldAccount = view->Account.Get();
    server.DropAllConnections();
    ASSERT_TRUE(runUntil([&] { return !client->Connected.Get(); }));
    ASSERT_TRUE(runUntil([&] { return client->Connected.Get() && money->FindAccount("SIM-01") != nullptr; }));
    loop.RunFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(view->Account.Get());
    EXPECT_NE(view->Account.Get(), oldAccount);
    EXPECT_EQ(view->Account.Get(), money->FindAccount("SIM-01"));
    view->Price = Side(*view, true).back()->Price.Get();
    view->Shares = 1.0;
    const std::size_t active = processor->ActiveOrders.GetSize();
    view->SetOrder = true;
    ASSERT_TRUE(runUntil([&] { return processor->ActiveOrders.GetSize() > active; }));

    view.reset();
    market.SetPaused(false);
    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
}

// A ladder restored with the layout before login keeps only its ticker (the
// catalogue is empty until the login): no rows, then the login's
// instruments and the streamed book fill it.
TEST(MarketDepthLoopback, ALadderRestoredBeforeLoginFillsAfterLogin)
{
    ASSERT_TRUE(ProgramStart::Started());
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(Colvane::GetFormsFolder());
    Colvane::ScopedProgramWiring wiring(loop, windows, engine);

    TestPki::Pki pki;
    SimServer::Options options;
    options.CertificateFile = pki.MakeServer().string();
    options.CaFile = pki.CaFile().string();
    options.Market = SimServer::Market::MarketOptions{};
    options.Market->Seed = 32;
    options.Market->Tick = std::chrono::milliseconds(50);
    options.Book = SimServer::Book::BookOptions{};
    SimServer::Server server(options);
    server.AddUser("trader", {.Rights = {"trader"}});
    server.Start();
    const std::string ticker = server.GetMarket()->GetUniverse().DefaultLists[0][0];

    // As the pane's saved image gives it back: the ticker only, working.
    auto view = MarketDepthView::Create();
    Core::Persistent::SimpleXMLMapper::SetLinkKey(view->Ticker, ticker);
    view->SetMode(Core::bomWork);
    loop.RunFor(std::chrono::milliseconds(100));
    EXPECT_EQ(view->Records.GetSize(), 0u);

    auto settings = Core::Settings::GetInstance();
    settings->SetMode(Core::bomWork);
    settings->UseServerOverride.Set(true);
    settings->ServerIP.Set("127.0.0.1");
    settings->ServerPort.Set(server.Port());
    auto client = Remote::Client::GetInstance();
    client->ListSource().Url.clear();
    client->Init(loop.Poster());
    client->Username.Set("trader");
    client->CertFile.Set(pki.MakeClient("trader").string());
    client->CertPassword.Set("");
    const auto runUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.RunFor(std::chrono::milliseconds(5));
        return done();
    };
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(runUntil([&] { return Side(*view, true).size() == 10 && Side(*view, false).size() == 10; }));
    EXPECT_EQ(view->Ticker.Get()->Ticker.Get(), ticker);

    view.reset();
    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
}

}  // namespace
