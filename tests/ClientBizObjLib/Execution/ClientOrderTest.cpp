// A client order: built from the server's record (also when the catalogue
// does not hold its instrument), its status with the cancel flag, the cancel
// action and its one-line text.
#include <tuple>

#include "ClientBizObjLib/Execution/Trade.h"
#include "CoreObjLib/Decimal6.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Execution/Orders.h"

namespace {

using namespace OrdersTest;

class ClientOrderTest : public OrdersFixture {
protected:
    std::size_t QuoteCalls(const std::string& ticker) const
    {
        std::size_t n = 0;
        for (const auto& call : CallsOf<Remote::Calls::ManageQuoteFeed>())
            n += call.Ticker == ticker && call.On;
        return n;
    }
};

TEST_F(ClientOrderTest, TheRecordsValuesAreTakenAsTheServerSentThem)
{
    Listed("COF1");
    FullOrderData r = Order("COF1", OrderStatusType::Pending, 1.5, -2);
    r.SharesRest = Dec(-1);
    r.Comment = "from MarketDepth";
    r.ID = 17;
    const auto order = ClientOrder::Create(r, processor);
    EXPECT_EQ(order->GetOID(), r.OrderId);
    EXPECT_EQ(order->Account.Get(), "SIM-01");
    EXPECT_EQ(order->Price.Get(), 1.5);
    EXPECT_EQ(order->Shares.Get(), -2);
    EXPECT_EQ(order->SharesRest.Get(), -1);
    EXPECT_EQ(order->ID.Get(), 17);
    EXPECT_EQ(order->CreationDate.Get(), r.CreationDate);
    EXPECT_EQ(order->Comment.Get(), "from MarketDepth");
    EXPECT_EQ(order->Status.Get(), 3);
    EXPECT_EQ(order->StatusName.Get(), "pending");
    ASSERT_NE(order->Symbol.Get(), nullptr);
    EXPECT_EQ(order->Symbol.Get()->Ticker.Get(), "COF1");
}

// Per status: the name, whether the order can be canceled, whether its
// instrument's quotes are started.
// An order's price and the price of its fill are one price: each is the
// server's decimal, and the order's comes back to it exactly, so the two
// compare without any tolerance, down to the last place and at the ends of
// the range.
TEST_F(ClientOrderTest, TheOrdersPriceAndItsFillsPriceAreTheSameDecimal)
{
    Listed("COF1");
    const std::int64_t counts[] = {1, -1, 101'123'457, -3'500'000, 99'999'999'999'999, -999'999'999'999'999};
    for (std::int64_t count : counts) {
        FullOrderData r = Order("COF1", OrderStatusType::Pending);
        r.Price = Remote::Decimal::FromCount(count);
        const auto order = ClientOrder::Create(r, processor);
        TradeData fill = TradeRecord(1, "COF1");
        fill.Price = r.Price;
        const auto trade = Trade::Create("SIM-01", fill);
        EXPECT_EQ(Core::Decimal6::OnGrid(order->Price.Get()), trade->Price.Get()) << count;
        EXPECT_EQ(Remote::ToWire(order->Price.Get()), r.Price) << count;
        // One millionth off is another price.
        EXPECT_NE(Core::Decimal6::OnGrid(order->Price.Get()), Remote::Decimal::FromCount(count + 1)) << count;
    }
}

TEST_F(ClientOrderTest, EachStatusGivesItsNameCancelFlagAndQuoteFeed)
{
    const std::tuple<OrderStatusType::Enum, const char*, bool, bool> cases[] = {
        {OrderStatusType::None, "none", false, false},
        {OrderStatusType::Sending, "sending", false, true},
        {OrderStatusType::Received, "received", false, true},
        {OrderStatusType::Pending, "pending", true, true},
        {OrderStatusType::Canceling, "canceling", false, true},
        {OrderStatusType::Canceled, "canceled", false, false},
        {OrderStatusType::PartFilled, "part filled", true, true},
        {OrderStatusType::Filled, "filled", false, false},
        {OrderStatusType::Rejected, "rejected", false, false},
        {OrderStatusType::CancelFailed, "cancel failed", false, false},
    };
    for (const auto& [status, name, cancelable, quotes] : cases) {
        SCOPED_TRACE(name);
        const std::string ticker = "CQS" + std::to_string(static_cast<int>(status));
        Listed(ticker);
        const auto order = ClientOrder::Create(Order(ticker, status), processor);
        EXPECT_EQ(order->StatusName.Get(), name);
        EXPECT_EQ(order->CanCancel.Get(), cancelable);
        EXPECT_EQ(QuoteCalls(ticker), quotes ? 1u : 0u);
    }
}

TEST_F(ClientOrderTest, CanCancelFollowsTheStatusBothWays)
{
    Listed("COF2");
    const auto order = ClientOrder::Create(Order("COF2", OrderStatusType::Received), processor);
    const std::pair<OrderStatusType::Enum, bool> steps[] = {
        {OrderStatusType::Pending, true},   {OrderStatusType::Canceling, false},    {OrderStatusType::PartFilled, true},
        {OrderStatusType::Filled, false},   {OrderStatusType::CancelFailed, false}, {OrderStatusType::Pending, true},
        {OrderStatusType::Canceled, false},
    };
    for (const auto& [status, cancelable] : steps) {
        order->SetStatus(status);
        EXPECT_EQ(order->CanCancel.Get(), cancelable) << order->StatusName.Get();
    }
}

TEST_F(ClientOrderTest, AnOrderOnATickerTheCatalogueDoesNotHoldIsKeptWithItsTicker)
{
    const auto order = ClientOrder::Create(Order("GONE-EXPIRED", OrderStatusType::Pending), processor);
    EXPECT_EQ(order->GetTicker(), "GONE-EXPIRED");
    EXPECT_EQ(order->Symbol.Get(), nullptr);
    EXPECT_EQ(QuoteCalls("GONE-EXPIRED"), 0u);
    EXPECT_EQ(order->ToString(), "SIM-01 GONE-EXPIRED:2.0(rest=2.0) by 100.0 - pending(ID=1000)");
    // The instrument listed later: the link finds it.
    auto instrument = Listed("GONE-EXPIRED");
    EXPECT_EQ(order->Symbol.Get(), instrument);
}

TEST_F(ClientOrderTest, AStatusOutsideTheEnumerationIsRefused)
{
    Listed("COF3");
    FullOrderData r = Order("COF3", OrderStatusType::Pending);
    r.Status = static_cast<OrderStatusType::Enum>(10);
    try {
        ClientOrder::Create(r, processor);
        ADD_FAILURE() << "created";
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(e.message.find("OrderStatusType=10 not implemented"), std::string::npos) << e.message;
    }
    // A status update out of range: Status takes it, the rest stays.
    const auto order = ClientOrder::Create(Order("COF3", OrderStatusType::Pending), processor);
    EXPECT_THROW(order->SetStatus(-1), Core::QVExcept);
    EXPECT_EQ(order->Status.Get(), -1);
    EXPECT_EQ(order->StatusName.Get(), "pending");
    EXPECT_TRUE(order->CanCancel.Get());
}

TEST_F(ClientOrderTest, CancelAsksTheServerOnlyForAPendingOrPartFilledOrder)
{
    Listed("COF4");
    for (auto status : {OrderStatusType::Received, OrderStatusType::Canceling, OrderStatusType::CancelFailed,
                        OrderStatusType::Filled}) {
        const auto order = ClientOrder::Create(Order("COF4", status), processor);
        order->Cancel();
    }
    // Nor for one the server gave no ID: it could not tell which to cancel.
    FullOrderData noId = Order("COF4", OrderStatusType::Pending);
    noId.ID = 0;
    const auto unnamed = ClientOrder::Create(noId, processor);
    unnamed->Cancel();
    EXPECT_TRUE(unnamed->CanCancel.Get());
    EXPECT_TRUE(CallsOf<Remote::Calls::CancelOrder>().empty());

    FullOrderData r = Order("COF4", OrderStatusType::PartFilled, 100, 2, "SIM-02");
    r.ID = 77;
    const auto order = ClientOrder::Create(r, processor);
    // Through the class's hidden process "Cancel", as a form runs it.
    auto process = order->GetClassInfo().FindProcess("Cancel", true);
    EXPECT_TRUE(process->IsHidden.Get());
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("ClientOrder", order, order, 0);
    call.Execute(process);
    const auto cancels = CallsOf<Remote::Calls::CancelOrder>();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].Account, "SIM-02");
    EXPECT_EQ(cancels[0].OrderId, 77);
    EXPECT_FALSE(order->CanCancel.Get());  // until the server answers
}

TEST_F(ClientOrderTest, ACancelThatCannotBeSentLeavesTheOrderCancelable)
{
    Listed("COF5");
    const auto order = ClientOrder::Create(Order("COF5", OrderStatusType::Pending), processor);
    port->Call = nullptr;
    order->Cancel();  // logged
    EXPECT_TRUE(order->CanCancel.Get());
    EXPECT_EQ(order->Status.Get(), OrderStatusType::Pending);
}

TEST_F(ClientOrderTest, TheOneLineText)
{
    Listed("COF6");
    FullOrderData r = Order("COF6", OrderStatusType::Received, 99.5, -3);
    r.SharesRest = Dec(-1);
    const auto plain = ClientOrder::Create(r, processor);
    EXPECT_EQ(plain->ToString(), "SIM-01 COF6:-3.0(rest=-1.0) by 99.5 - received");
    r.ID = 17;
    r.Comment = "x";
    r.OrderId = Core::Uuid::New();
    EXPECT_EQ(ClientOrder::Create(r, processor)->ToString(),
              "SIM-01 COF6:-3.0(rest=-1.0) by 99.5 - received(ID=17)(comment='x')");
    const auto external = ClientOrder::Create(r, processor);
    external->ExtID = 5;
    EXPECT_EQ(external->ToString(), "SIM-01 COF6:-3.0(rest=-1.0) by 99.5 - received(ID=17)(extID=5)(comment='x')");
}

TEST_F(ClientOrderTest, TheServersTextsCannotBreakTheLogLine)
{
    Listed("COF6");
    struct Case {
        std::string comment, shown;
    };
    const Case cases[] = {
        {"refused\n2026-12-14 10:00:00 [info] forged", "refused\\n2026-12-14 10:00:00 [info] forged"},
        {"a\r\tb", "a\\r\\tb"},
        {std::string("nul\0esc\x1b[31mdel\x7f", 16), "nul\\x00esc\\x1b[31mdel\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"prix d\u00e9pass\u00e9", "prix d\u00e9pass\u00e9"},
    };
    for (const Case& c : cases) {
        FullOrderData r = Order("COF6", OrderStatusType::Rejected, 99.5, 1);
        r.Comment = c.comment;
        r.Account = "SIM-01\n";
        const std::string text = ClientOrder::Create(r, processor)->ToString();
        EXPECT_EQ(text, "SIM-01\\n COF6:1.0(rest=1.0) by 99.5 - rejected(comment='" + c.shown + "')") << c.shown;
        EXPECT_EQ(text.find_first_of("\n\r"), std::string::npos);
    }
}

}  // namespace
