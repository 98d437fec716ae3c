// The modules use the services they are installed with: a session given an
// order processor, a data feed, a price model and a server port of its own
// hands its packets, its calendar and its calls to them, and the process's
// own stay as they were. A port that has gone leaves them as without a
// session.
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Execution/Orders.h"

namespace {

using namespace OrdersTest;

class OwnServices : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterExecutionClasses(); }

    void SetUp() override
    {
        port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
        Domain::Services services;
        services.Instruments = [] { return Exchange::InstrumentProvider::GetInstance(); };
        services.Feed = [this]() -> Remote::RemoteDataFeed& { return feed; };
        services.Orders = [this] { return orders; };
        services.Prices = [this]() -> Exchange::PriceModel& { return prices; };
        services.Server = [this] { return port; };
        Domain::InstrumentsModule().install(session, services);
        Domain::ExecutionModule().install(session, services);
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
    }

    void Login()
    {
        for (const auto& step : session.ResetForLogin)
            step();
        for (const auto& step : session.LoginCompleted)
            step();
        for (const auto& step : session.Resubscribe)
            step();
    }

    std::shared_ptr<OrderProcessor> orders = Core::Meta::ClassInfo<OrderProcessor>::MakeObject();
    Exchange::PriceModel prices;
    std::shared_ptr<Remote::ServerPort> port = std::make_shared<Remote::ServerPort>();
    Remote::RemoteDataFeed feed;
    std::vector<Remote::SessionCall> calls;
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
};

TEST_F(OwnServices, OrderPacketsReachTheGivenProcessorAndALoginEmptiesItAlone)
{
    ASSERT_NE(orders, OrderProcessor::GetInstance());
    auto processWide = OrderProcessor::GetInstance();
    processWide->Clear();
    Remote::AddOrderResponse packet;
    packet.Order = Order("OWNUNLISTED", OrderStatusType::Pending);
    packets.RunPacketHandler(packet);
    EXPECT_NE(orders->ActiveOrders.Find(packet.Order.OrderId), nullptr);
    EXPECT_EQ(processWide->ActiveOrders.GetCount(), 0u);

    // The process's processor keeps its order over the session's login.
    processWide->AddOrder(Order("OWNUNLISTED", OrderStatusType::Pending));
    Login();
    EXPECT_EQ(orders->ActiveOrders.GetCount(), 0u);
    EXPECT_EQ(processWide->ActiveOrders.GetCount(), 1u);
    processWide->Clear();
}

TEST_F(OwnServices, TheFeedKeepsTheCalendarInTheGivenModelAndCallsThroughTheGivenPort)
{
    // The feed installs the option model in the given holder, and the
    // server's calendar goes there.
    EXPECT_NE(prices.GetModel(), nullptr);
    const std::uint32_t processMinutes = Exchange::PriceModel::Instance().GetTradeCalendar().MinutesPerYear;
    Remote::TradeCalendarResponse calendar;
    calendar.Calendar.YearMinutes = processMinutes + 1234;
    packets.RunPacketHandler(calendar);
    EXPECT_EQ(prices.GetTradeCalendar().MinutesPerYear, processMinutes + 1234);
    EXPECT_EQ(Exchange::PriceModel::Instance().GetTradeCalendar().MinutesPerYear, processMinutes);

    // Its subscriptions go through the given port, at once and again after
    // a login; the process's port is not asked.
    auto instrument = Listed("OWNQ");
    ASSERT_NE(instrument, nullptr);
    feed.SubscribeQuotes({instrument});
    Login();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        ASSERT_TRUE(std::holds_alternative<Remote::Calls::ManageQuoteFeed>(call));
        EXPECT_EQ(std::get<Remote::Calls::ManageQuoteFeed>(call).Ticker, "OWNQ");
    }
    EXPECT_FALSE(Remote::ServerPort::Instance().Call);
}

TEST_F(OwnServices, AnOrderCancelsThroughItsProcessorAndAGonePortIsAsNoSession)
{
    Listed("OWNC");
    Remote::AddOrderResponse packet;
    packet.Order = Order("OWNC", OrderStatusType::Pending);
    packets.RunPacketHandler(packet);
    const auto order = orders->ActiveOrders.Find(packet.Order.OrderId);
    ASSERT_NE(order, nullptr);
    calls.clear();
    order->Cancel();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<Remote::Calls::CancelOrder>(calls.at(0)).OrderId, packet.Order.ID);
    EXPECT_FALSE(order->CanCancel.Get());

    // The port gone, the processor and the feed are as without a session;
    // an order whose processor has gone stays cancelable.
    port.reset();
    for (const auto& call :
         {std::function<void()>([this] { orders->CancelOrder("SIM-01", 1); }), std::function<void()>([this] {
              sigslot::signal<double> margin;
              feed.CalcGM(1, "SIM-01", {}, margin);
          })}) {
        try {
            call();
            ADD_FAILURE() << "sent";
        } catch (const Core::QVExcept& e) {
            EXPECT_NE(std::string(e.what()).find("Not connected to the server"), std::string::npos) << e.what();
        }
    }
    const auto orphan = ClientOrder::Create(Order("OWNC", OrderStatusType::Pending), {});
    orphan->Cancel();  // logged
    EXPECT_TRUE(orphan->CanCancel.Get());
    EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
