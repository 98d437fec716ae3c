// What the client judges of a trader's order before sending it: the price
// above 0 and on the instrument's price step, the quantity from 1 to
// 1,000,000 either way; a refused order sends nothing, and the server's
// refusal of one sent reaches whoever placed it.
#include <tuple>

#include "ClientBizObjLib/Execution/OrderCheck.h"
#include "CoreObjLib/Decimal6.h"
#include "tests/ClientBizObjLib/Execution/Orders.h"

namespace {

using namespace OrdersTest;
using Exchange::CheckOrder;
using Field = Exchange::OrderRefusal::Field;

TEST(OrderCheckTest, RefusesWhatTheServerWouldWithTheTradersReason)
{
    const std::tuple<double, double, double, Field, const char*> cases[] = {
        {151505, 1, 10, Field::Price, "Price 151505 is not a multiple of the price step 10"},
        {-5, 1, 10, Field::Price, "Price must be above 0, not -5"},
        {0, 1, 10, Field::Price, "Price must be above 0, not 0"},
        {1.235, 1, 0.01, Field::Price, "Price 1.235 is not a multiple of the price step 0.01"},
        {151500, 0, 10, Field::Shares, "Quantity must be from 1 to 1,000,000"},
        {151500, 1'000'001, 10, Field::Shares, "Quantity must be from 1 to 1,000,000"},
        {151500, -1'000'001, 10, Field::Shares, "Quantity must be from 1 to 1,000,000"},
        // Both wrong: the quantity first.
        {-5, 0, 10, Field::Shares, "Quantity must be from 1 to 1,000,000"},
        // Accepted: the bounds either way, a step that floating point cannot
        // hold exactly, an unknown step.
        {151500, 1, 10, Field::None, ""},
        {151500, 1'000'000, 10, Field::None, ""},
        {151500, -1'000'000, 10, Field::None, ""},
        {1.23, 1, 0.01, Field::None, ""},
        {0.3, 7, 0.1, Field::None, ""},
        {102.37, -3, 0, Field::None, ""},
    };
    for (const auto& [price, shares, step, field, text] : cases) {
        SCOPED_TRACE(testing::Message() << price << " x " << shares << " step " << step);
        const Exchange::OrderRefusal refusal = CheckOrder(price, shares, step);
        EXPECT_EQ(refusal.field, field);
        EXPECT_EQ(refusal.text, text);
    }
}

class OrderEntryTest : public OrdersFixture {
protected:
    static void SetUpTestSuite()
    {
        OrdersFixture::SetUpTestSuite();
        Listed("ORDE")->PriceStep = 10.0;
    }
    static const Exchange::Instrument& Instrument() { return *Exchange::FindInstrument("ORDE"); }
};

TEST_F(OrderEntryTest, AnOrderTheClientRefusesIsNotSent)
{
    const std::tuple<double, double, Field> cases[] = {{151505, 1, Field::Price},
                                                       {-10, 1, Field::Price},
                                                       {151500, 0, Field::Shares},
                                                       {151500, 1'000'001, Field::Shares}};
    for (const auto& [price, shares, field] : cases) {
        try {
            processor->PlaceOrder("SIM-01", Instrument(), "", "entry", price, shares);
            ADD_FAILURE() << "sent " << price << " x " << shares;
        } catch (const Exchange::OrderRefused& e) {
            EXPECT_EQ(e.field, field) << e.what();
        }
    }
    EXPECT_TRUE(calls.empty());
    processor->PlaceOrder("SIM-01", Instrument(), "g", "entry", 151500, -1'000'000);
    const auto placed = CallsOf<Remote::Calls::PlaceOrder>();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Price.Count(), 151500 * Core::Decimal6::kScale);
    EXPECT_EQ(placed[0].Shares.Count(), -1'000'000 * Core::Decimal6::kScale);
}

TEST_F(OrderEntryTest, TheServersRefusalReachesTheEntryThatPlacedTheOrder)
{
    std::vector<std::string> heard;
    const auto listen = [&heard](const char* who) {
        return [&heard, who](const std::string& reason) { heard.push_back(std::string(who) + ": " + reason); };
    };
    processor->PlaceOrder("SIM-01", Instrument(), "", "line", 151500, 2, listen("line"));
    processor->PlaceOrder("SIM-01", Instrument(), "", "form", 151500, 2, listen("form"));
    processor->PlaceOrder("SIM-01", Instrument(), "", "filled", 151510, 1, listen("filled"));
    // Filed back as the server received them, the form's first.
    FullOrderData form = Order("ORDE", OrderStatusType::Received, 151500, 2);
    form.Comment = "form";
    FullOrderData line = Order("ORDE", OrderStatusType::Received, 151500, 2);
    line.Comment = "line";
    FullOrderData filled = Order("ORDE", OrderStatusType::Received, 151510, 1);
    filled.Comment = "filled";
    Packet11(form);
    Packet11(line);
    Packet11(filled);
    Packet12(filled.OrderId, OrderStatusType::Filled);
    Packet12(line.OrderId, OrderStatusType::Rejected, 0, 0, "Price 151500 is above the upper limit 151000");
    Packet12(form.OrderId, OrderStatusType::Pending, 77);
    EXPECT_EQ(heard, (std::vector<std::string>{"line: Price 151500 is above the upper limit 151000"}));
    // Once told, never again; a new login forgets what it waits for.
    Packet12(line.OrderId, OrderStatusType::Rejected, 0, 0, "again");
    processor->Clear();
    Packet11(form);
    Packet12(form.OrderId, OrderStatusType::Rejected, 0, 0, "after the login");
    EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
