#pragma once
// What the order tests share: the catalogue with the Execution module's
// classes, the feed and an order processor of their own wired to a session
// of their own, a server port of their own recording every call, and
// records of orders and trades.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"
#include "tests/ClientBizObjLib/Support/ProcessServices.h"

namespace OrdersTest {

using namespace InstrumentsTest;
using Exchange::ClientOrder;
using Exchange::FullOrderData;
using Exchange::OrderProcessor;
using Exchange::OrderStatusType;
using Exchange::Trade;
using Exchange::TradeData;

inline void RegisterExecutionClasses()
{
    static const bool done = [] {
        RegisterClasses();
        Core::Meta::RegisterClasses(Domain::ExecutionClasses());
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        return true;
    }();
    (void)done;
}

// An instrument of the catalogue (a futures of that ticker).
inline std::shared_ptr<Exchange::Instrument> Listed(const std::string& ticker)
{
    Exchange::InstrumentProvider::GetInstance()->ApplyInstrumentList({FuturesRecord(ticker, InDays(90))});
    return Exchange::FindInstrument(ticker);
}

inline FullOrderData Order(const std::string& ticker, OrderStatusType::Enum status, double price = 100,
                           double shares = 2, const std::string& account = "SIM-01")
{
    FullOrderData r;
    r.OrderId = Core::Uuid::New();
    r.Ticker = ticker;
    r.Account = account;
    r.Price = Dec(price);
    r.Shares = Dec(shares);
    r.SharesRest = Dec(shares);
    r.Status = status;
    r.ID = status == OrderStatusType::Pending || status == OrderStatusType::PartFilled ? 1000 : 0;
    r.CreationDate = InDays(0);
    return r;
}

inline TradeData TradeRecord(std::int64_t id, const std::string& ticker = "ORDF", double price = 100, double shares = 1)
{
    TradeData t;
    t.ID = id;
    t.Ticker = ticker;
    t.Price = Dec(price);
    t.Shares = Dec(shares);
    t.Time = InDays(0);
    t.OrderID = 1000 + id;
    t.Comment = "fill";
    return t;
}

// The module installed with a session, an order processor and a server
// port of its own, the calls sent to the server recorded.
class OrdersFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterExecutionClasses(); }

    void SetUp() override
    {
        port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
        const Domain::Services services = ServicesTest::OrderServices(port, processor);
        Domain::InstrumentsModule().install(session, services);
        Domain::ExecutionModule().install(session, services);
        for (const auto& registerHandlers : session.RegisterPacketHandlers)
            registerHandlers(packets);
        for (const auto& reset : session.ResetForLogin)
            reset();
        calls.clear();
    }

    void Handle(const Remote::IPacket& packet) { packets.RunPacketHandler(packet); }
    void Packet11(const FullOrderData& record)
    {
        Remote::AddOrderResponse p;
        p.Order = record;
        Handle(p);
    }
    void Packet12(const Core::Uuid& oid, OrderStatusType::Enum status, std::int64_t id = 0, double rest = 0,
                  const std::string& message = "")
    {
        Remote::UpdateOrderResponse p;
        p.OrderId = oid;
        p.Status = static_cast<std::uint8_t>(status);
        p.ID = id;
        p.SharesRest = Dec(rest);
        p.Comment = message;
        Handle(p);
    }
    void Packet10(const std::string& account, const TradeData& trade)
    {
        Remote::AddTradeResponse p;
        p.Account = account;
        p.Trade = trade;
        Handle(p);
    }

    template <class Call>
    std::vector<Call> CallsOf() const
    {
        std::vector<Call> found;
        for (const Remote::SessionCall& call : calls)
            if (const auto* c = std::get_if<Call>(&call))
                found.push_back(*c);
        return found;
    }

    std::vector<Remote::SessionCall> calls;
    std::shared_ptr<Remote::ServerPort> port = ServicesTest::OwnPort();
    std::shared_ptr<OrderProcessor> processor = ServicesTest::OwnOrders();
    Remote::SessionServices session;
    Remote::PacketHandlerRegistry packets;
};

}  // namespace OrdersTest
