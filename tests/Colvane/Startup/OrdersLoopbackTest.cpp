// The program's orders against SimServer's matching engine, through the
// program's own start-up and session: the accounts' orders and trades at
// login, an order that rests and is canceled, one that fills, one that is
// refused, a cancel of a finished order, and a reconnection that rebuilds
// the lists without doubles.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace ColvaneTest;
using Exchange::ClientOrder;
using Exchange::ClientOrderPtr;
using Exchange::OrderProcessor;

// The status names every order of the processor goes through from the
// moment it is listed, each change once.
class StatusLog {
public:
    explicit StatusLog(OrderProcessor& processor) : processor_(processor)
    {
        processor.ActiveOrders.Subscribe(
            Core::AttrSlot([this](const Core::IAttrChangedInfo&) { Follow(); }).Track(guard_.Get()));
        Follow();
    }
    const std::vector<std::string>& Of(const Core::Uuid& oid) { return seen_[oid]; }

private:
    void Follow()
    {
        for (const ClientOrderPtr& order : processor_.ActiveOrders) {
            if (!followed_.insert(order->GetOID()).second)
                continue;
            std::vector<std::string>& seen = seen_[order->GetOID()];
            seen.push_back(order->StatusName.Get());
            ClientOrder* raw = order.get();
            order->StatusName.Subscribe(Core::AttrSlot([raw, &seen](const Core::IAttrChangedInfo&) {
                                            seen.push_back(raw->StatusName.Get());
                                        }).Track(guard_.Get()));
        }
    }

    OrderProcessor& processor_;
    Core::ConnectionGuard guard_;
    std::set<Core::Uuid> followed_;
    std::map<Core::Uuid, std::vector<std::string>> seen_;
};

TEST(OrdersLoopback, OrdersRestFillAreRefusedAndCanceledAgainstTheMatchingEngine)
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
    options.Market->Seed = 31;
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
    processor->Clear();
    ASSERT_TRUE(client->Connect());
    // SIM-01 trades: its resting orders, finished orders and trades arrive
    // with it; SIM-02 does not, so nothing of it is listed.
    ASSERT_TRUE(runUntil([&] {
        return client->Connected.Get() && processor->ActiveOrders.GetSize() > 0 && processor->OldOrders.GetSize() > 0 &&
            processor->Trades.GetSize() > 0;
    }));
    loop.RunFor(std::chrono::milliseconds(100));
    const std::size_t resting = processor->ActiveOrders.GetSize();
    const std::size_t finished = processor->OldOrders.GetSize();
    const std::size_t trades = processor->Trades.GetSize();
    for (const ClientOrderPtr& order : processor->ActiveOrders) {
        EXPECT_EQ(order->Account.Get(), "SIM-01");
        EXPECT_TRUE(order->CanCancel.Get()) << order->ToString();
    }

    // A futures of the catalogue with its limits.
    std::shared_ptr<Exchange::Instrument> futures;
    for (const ClientOrderPtr& order : processor->ActiveOrders)
        if (auto instrument = order->Symbol.Get();
            !futures && instrument && instrument->GetTypeCode() == 3 && instrument->LimitDown.Get() > 0)
            futures = instrument;
    ASSERT_NE(futures, nullptr);
    const double step = futures->PriceStep.Get();
    const std::string ticker = futures->Ticker.Get();
    StatusLog log(*processor);

    // Far below the market: it rests, pending with its number.
    processor->PlaceOrder("SIM-01", ticker, "", "loopback",
                          futures->RoundToPriceStep(futures->LimitDown.Get() + 2 * step), 1);
    ClientOrderPtr rests;
    ASSERT_TRUE(runUntil([&] {
        for (const ClientOrderPtr& o : processor->ActiveOrders)
            if (o->Comment.Get() == "loopback" && o->ID.Get() != 0)
                rests = o;
        return rests != nullptr;
    }));
    EXPECT_EQ(log.Of(rests->GetOID()), (std::vector<std::string>{"received", "pending"}));
    EXPECT_TRUE(rests->CanCancel.Get());
    // Canceled: canceling, then canceled, among the finished orders.
    rests->Cancel();
    ASSERT_TRUE(runUntil([&] { return processor->OldOrders.Find(rests->GetOID()) != nullptr; }));
    EXPECT_EQ(log.Of(rests->GetOID()), (std::vector<std::string>{"received", "pending", "canceling", "canceled"}));
    EXPECT_FALSE(rests->CanCancel.Get());

    // Through the market: filled, with its trades.
    processor->PlaceOrder("SIM-01", ticker, "", "crossing",
                          futures->RoundToPriceStep(futures->LimitUp.Get() - 2 * step), 2);
    ClientOrderPtr fills;
    ASSERT_TRUE(runUntil([&] {
        for (const ClientOrderPtr& o : processor->OldOrders)
            if (o->Comment.Get() == "crossing")
                fills = o;
        return fills != nullptr;
    }));
    const std::vector<std::string>& steps = log.Of(fills->GetOID());
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), "received");
    EXPECT_EQ(steps[1], "pending");
    EXPECT_EQ(steps.back(), "filled");
    for (std::size_t i = 2; i + 1 < steps.size(); ++i)
        EXPECT_EQ(steps[i], "part filled");
    EXPECT_EQ(fills->SharesRest.Get(), 0);
    double traded = 0;
    for (const Exchange::TradePtr& t : processor->Trades)
        if (t->OrderID.Get() == fills->ID.Get())
            traded += t->Shares.Get().ToDouble();
    EXPECT_EQ(traded, 2);

    // Off the price step: refused with the server's reason.
    processor->PlaceOrder("SIM-01", ticker, "", "off step",
                          futures->RoundToPriceStep(futures->LimitDown.Get() + 2 * step) + step / 2, 1);
    ClientOrderPtr refused;
    ASSERT_TRUE(runUntil([&] {
        for (const ClientOrderPtr& o : processor->OldOrders)
            if (o->StatusName.Get() == "rejected" && !log.Of(o->GetOID()).empty())
                refused = o;
        return refused != nullptr;
    }));
    EXPECT_EQ(log.Of(refused->GetOID()), (std::vector<std::string>{"received", "rejected"}));
    EXPECT_FALSE(refused->Comment.Get().empty());

    // Through an order entry: off the step, 0 and 1,000,001 shares are
    // refused before sending, and the server files nothing of them (a
    // refusal of its own would be a finished order with its reason); one
    // above the upper limit goes, and its refusal reaches the entry.
    const auto serverRefusals = [&] {
        std::size_t n = 0;
        for (const ClientOrderPtr& o : processor->OldOrders)
            n += o->Comment.Get().find("price step") != std::string::npos ||
                o->Comment.Get().find("Shares must be") != std::string::npos;
        return n;
    };
    const std::size_t refusedBefore = serverRefusals();
    const double onStep = futures->RoundToPriceStep(futures->LimitDown.Get() + 2 * step);
    for (const auto& [price, shares] :
         {std::pair{onStep + step / 2, 1.0}, std::pair{onStep, 0.0}, std::pair{onStep, 1'000'001.0}})
        EXPECT_THROW(processor->PlaceOrder("SIM-01", *futures, "", "entry", price, shares), Exchange::OrderRefused);
    std::string heard;
    processor->PlaceOrder("SIM-01", *futures, "", "entry",
                          futures->RoundToPriceStep(futures->LimitUp.Get() + 10 * step), 1,
                          [&heard](const std::string& reason) { heard = reason; });
    ASSERT_TRUE(runUntil([&] { return !heard.empty(); }));
    EXPECT_NE(heard.find("above the upper limit"), std::string::npos) << heard;
    EXPECT_EQ(serverRefusals(), refusedBefore);

    // A cancel of the filled order: the server's refusal changes nothing.
    processor->CancelOrder("SIM-01", fills->ID.Get());
    loop.RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(fills->StatusName.Get(), "filled");

    // The connection dropped and back: the lists rebuilt, nothing twice.
    const std::size_t active = processor->ActiveOrders.GetSize();
    server.DropAllConnections();
    ASSERT_TRUE(runUntil([&] { return !client->Connected.Get(); }));
    ASSERT_TRUE(runUntil([&] { return client->Connected.Get() && processor->ActiveOrders.GetSize() == active; }));
    loop.RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(processor->ActiveOrders.GetSize(), active);
    EXPECT_EQ(active, resting);
    std::set<std::pair<std::string, std::int64_t>> tradeKeys;
    for (const Exchange::TradePtr& t : processor->Trades)
        EXPECT_TRUE(tradeKeys.emplace(t->Account.Get(), t->ID.Get()).second) << "trade " << t->ID.Get() << " twice";
    EXPECT_GT(processor->Trades.GetSize(), trades);
    EXPECT_GT(processor->OldOrders.GetSize(), finished);

    client->StopSession();
    runUntil([&] { return !client->IsThreadAlive(); });
    loop.RunPending();
    client->Shutdown();
}

}  // namespace
