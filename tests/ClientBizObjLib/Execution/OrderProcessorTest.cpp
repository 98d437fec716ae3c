// The order processor: the order and trade packets filing orders among the
// active and the old ones and trades in their bounded list, an account's
// orders and trades dropped, the own volume per price, and the calls that
// place and cancel orders (what they send, and what they refuse to send).
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include "CoreObjLib/Decimal6.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/ClientBizObjLib/Execution/Orders.h"

namespace {

using namespace OrdersTest;
using Volumes = std::vector<std::pair<double, double>>;

class OrderProcessorTest : public OrdersFixture {
protected:
    static void SetUpTestSuite()
    {
        OrdersFixture::SetUpTestSuite();
        Listed("ORDF");
        Listed("ORDG");
    }

    // A listener of the ticker's own volume, recording what it receives.
    sigslot::scoped_connection Listen(const std::string& ticker, Volumes& got)
    {
        return processor->ConnectOwnVolume(ticker,
                                           [&got](double price, double volume) { got.emplace_back(price, volume); });
    }
    std::vector<std::string> Active() const { return Tickers(processor->ActiveOrders); }
    static std::vector<std::string> Tickers(const Core::One2ManyAssocAttr<OrderProcessor, ClientOrder, 1>& list)
    {
        std::vector<std::string> t;
        for (const auto& o : list)
            t.push_back(o->GetTicker());
        return t;
    }
};

TEST_F(OrderProcessorTest, AnOrderGoesThroughItsStatusesToTheOldOrders)
{
    FullOrderData r = Order("ORDF", OrderStatusType::Received, 101, 5);
    r.ID = 0;
    Packet11(r);
    ASSERT_EQ(processor->ActiveOrders.GetSize(), 1u);
    const auto order = processor->ActiveOrders.At(0);
    Packet12(r.OrderId, OrderStatusType::Pending, 9001);
    EXPECT_EQ(order->ID.Get(), 9001);
    EXPECT_TRUE(order->CanCancel.Get());
    Packet12(r.OrderId, OrderStatusType::PartFilled, 0, 3);
    EXPECT_EQ(order->SharesRest.Get(), 3);
    EXPECT_EQ(order->ID.Get(), 9001);
    Packet12(r.OrderId, OrderStatusType::Filled);
    EXPECT_EQ(order->SharesRest.Get(), 0);
    EXPECT_EQ(order->StatusName.Get(), "filled");
    EXPECT_FALSE(order->CanCancel.Get());
    EXPECT_EQ(processor->ActiveOrders.GetSize(), 0u);
    ASSERT_EQ(processor->OldOrders.GetSize(), 1u);
    EXPECT_EQ(processor->OldOrders.At(0), order);
    // An old order never changes again.
    Packet12(r.OrderId, OrderStatusType::Pending, 5);
    EXPECT_EQ(order->Status.Get(), OrderStatusType::Filled);
    // Nor does an unknown one appear.
    Packet12(Core::Uuid::New(), OrderStatusType::Pending, 5);
    EXPECT_EQ(processor->ActiveOrders.GetSize(), 0u);
}

TEST_F(OrderProcessorTest, RefusalsAndFailedCancelsKeepTheServersTextAndFinishTheOrder)
{
    for (auto status : {OrderStatusType::Rejected, OrderStatusType::CancelFailed}) {
        FullOrderData r = Order("ORDF", OrderStatusType::Sending);
        Packet11(r);
        Packet12(r.OrderId, status, 0, 0, "<b>Price off the step</b>");
        const auto order = processor->OldOrders.Find(r.OrderId);
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->Comment.Get(), "<b>Price off the step</b>");
        EXPECT_EQ(processor->ActiveOrders.Find(r.OrderId), nullptr);
    }
    // Canceled: finished, the comment kept.
    FullOrderData r = Order("ORDF", OrderStatusType::Pending);
    r.Comment = "mine";
    Packet11(r);
    Packet12(r.OrderId, OrderStatusType::Canceling);
    EXPECT_NE(processor->ActiveOrders.Find(r.OrderId), nullptr);
    Packet12(r.OrderId, OrderStatusType::Canceled);
    ASSERT_NE(processor->OldOrders.Find(r.OrderId), nullptr);
    EXPECT_EQ(processor->OldOrders.Find(r.OrderId)->Comment.Get(), "mine");
}

TEST_F(OrderProcessorTest, AStatusOutOfRangeInAnUpdateChangesOnlyTheStatus)
{
    FullOrderData r = Order("ORDF", OrderStatusType::Pending);
    Packet11(r);
    Packet12(r.OrderId, static_cast<OrderStatusType::Enum>(200));  // logged by the dispatcher
    const auto order = processor->ActiveOrders.Find(r.OrderId);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Status.Get(), 200);
    EXPECT_EQ(order->StatusName.Get(), "pending");
}

TEST_F(OrderProcessorTest, OrdersArrivingFinishedGoStraightToTheOldOrdersAndBothBoundedListsKeepFifty)
{
    std::vector<Core::Uuid> old;
    for (int i = 0; i < 51; ++i) {
        FullOrderData r = Order("ORDF", i % 2 ? OrderStatusType::Filled : OrderStatusType::Canceled);
        old.push_back(r.OrderId);
        processor->AddOrder(r);
    }
    EXPECT_EQ(processor->ActiveOrders.GetSize(), 0u);
    ASSERT_EQ(processor->OldOrders.GetSize(), 50u);
    EXPECT_EQ(processor->OldOrders.Find(old[0]), nullptr);
    EXPECT_EQ(processor->OldOrders.At(0)->GetOID(), old[1]);
    EXPECT_EQ(processor->OldOrders.At(49)->GetOID(), old[50]);

    for (int i = 1; i <= 51; ++i)
        Packet10("SIM-01", TradeRecord(i));
    ASSERT_EQ(processor->Trades.GetSize(), 50u);
    EXPECT_EQ(processor->Trades.At(0)->ID.Get(), 2);
    EXPECT_EQ(processor->Trades.At(49)->ID.Get(), 51);
}

TEST_F(OrderProcessorTest, ATradeAlreadyHeldForItsAccountIsNotAddedAgain)
{
    // An account's trades come again with each of its packets.
    processor->AddTrade("SIM-01", TradeRecord(7));
    processor->AddTrade("SIM-01", TradeRecord(7));
    processor->AddTrade("SIM-02", TradeRecord(7));  // another account's
    processor->AddTrade("SIM-01", TradeRecord(0));  // without a number: never merged
    processor->AddTrade("SIM-01", TradeRecord(0));
    EXPECT_EQ(processor->Trades.GetSize(), 4u);

    // Held means in the list: a trade that left it (its account removed, the
    // list cleared at a login, the oldest dropped from the fifty) comes in
    // again.
    processor->RemoveAccount("SIM-01");
    processor->AddTrade("SIM-01", TradeRecord(7));
    EXPECT_EQ(processor->Trades.GetSize(), 2u);
    processor->Clear();
    processor->AddTrade("SIM-02", TradeRecord(7));
    EXPECT_EQ(processor->Trades.GetSize(), 1u);
    for (int i = 100; i < 150; ++i)
        processor->AddTrade("SIM-01", TradeRecord(i));
    ASSERT_EQ(processor->Trades.At(0)->ID.Get(), 100);
    processor->AddTrade("SIM-02", TradeRecord(7));
    EXPECT_EQ(processor->Trades.At(49)->ID.Get(), 7);
}

TEST_F(OrderProcessorTest, TheTradesHeldFollowAModelListUnderRandomAddsRemovalsAndClears)
{
    // The model: the list in order, a trade kept unless its (account, ID) is
    // in it already, the oldest dropped past fifty. Few IDs and accounts, so
    // that duplicates, drops and re-adds of dropped trades are frequent.
    using Held = std::pair<std::string, std::int64_t>;
    std::deque<Held> model;
    const std::string accounts[] = {"SIM-01", "SIM-02", "SIM-03"};
    std::mt19937 random(31);
    for (int step = 0; step < 5000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 99)(random);
        const std::string& account = accounts[std::uniform_int_distribution<int>(0, 2)(random)];
        if (op < 2) {
            processor->Clear();
            model.clear();
        } else if (op < 5) {
            processor->RemoveAccount(account);
            std::erase_if(model, [&](const Held& h) { return h.first == account; });
        } else {
            const std::int64_t id = std::uniform_int_distribution<std::int64_t>(0, 40)(random);
            (op % 2 ? Packet10(account, TradeRecord(id)) : processor->AddTrade(account, TradeRecord(id)));
            if (id == 0 || std::find(model.begin(), model.end(), Held{account, id}) == model.end()) {
                model.emplace_back(account, id);
                if (model.size() > 50)
                    model.pop_front();
            }
        }
        std::deque<Held> held;
        for (const auto& trade : processor->Trades)
            held.emplace_back(trade->Account.Get(), trade->ID.Get());
        ASSERT_EQ(held, model) << "after step " << step;
    }
}

TEST_F(OrderProcessorTest, AnOrderHeldAlreadyIsNotReplacedButItsVolumeIsSentAgain)
{
    FullOrderData r = Order("ORDF", OrderStatusType::Pending, 100, 2);
    processor->AddOrder(r);
    const auto held = processor->ActiveOrders.At(0);
    Volumes got;
    auto listening = Listen("ORDF", got);
    got.clear();
    r.Comment = "again";
    processor->AddOrder(r);
    ASSERT_EQ(processor->ActiveOrders.GetSize(), 1u);
    EXPECT_EQ(processor->ActiveOrders.At(0), held);
    EXPECT_EQ(held->Comment.Get(), "");
    EXPECT_EQ(got, (Volumes{{100, 2}}));
}

TEST_F(OrderProcessorTest, AnOrderSentAgainAfterItsStatusChangedIsTheOrderHeld)
{
    // Records of an order come again (a repeated account packet, a late
    // packet 11): a finished order is not brought back to life, and an
    // active one sent again as finished is finished, never listed twice.
    Volumes got;
    auto listening = Listen("ORDF", got);
    FullOrderData done = Order("ORDF", OrderStatusType::Pending, 100, 2);
    Packet11(done);
    Packet12(done.OrderId, OrderStatusType::Filled);
    Packet11(done);
    FullOrderData working = Order("ORDF", OrderStatusType::Pending, 101, 3);
    Packet11(working);
    const auto held = processor->ActiveOrders.At(0);
    FullOrderData finished = working;
    finished.Status = OrderStatusType::Canceled;
    got.clear();
    Packet11(finished);
    EXPECT_EQ(processor->ActiveOrders.GetSize(), 0u);
    ASSERT_EQ(processor->OldOrders.GetSize(), 2u);
    EXPECT_EQ(processor->OldOrders.At(1), held);
    EXPECT_EQ(held->Status.Get(), OrderStatusType::Canceled);
    EXPECT_EQ(processor->OldOrders.At(0)->Status.Get(), OrderStatusType::Filled);
    EXPECT_EQ(got, (Volumes{{101, 0}}));
}

TEST_F(OrderProcessorTest, RemovingAnAccountDropsItsOrdersAndTradesOnly)
{
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100, 2, "SIM-01"));
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100, 3, "SIM-02"));
    processor->AddOrder(Order("ORDF", OrderStatusType::Filled, 100, 3, "SIM-01"));
    processor->AddOrder(Order("ORDG", OrderStatusType::Canceled, 100, 3, "SIM-02"));
    processor->AddTrade("SIM-01", TradeRecord(1));
    processor->AddTrade("SIM-02", TradeRecord(2));
    Volumes got;
    auto listening = Listen("ORDF", got);
    got.clear();
    processor->RemoveAccount("SIM-01");
    EXPECT_EQ(got, (Volumes{{100, 3}}));  // the removed order no longer counts
    ASSERT_EQ(processor->ActiveOrders.GetSize(), 1u);
    EXPECT_EQ(processor->ActiveOrders.At(0)->Account.Get(), "SIM-02");
    ASSERT_EQ(processor->OldOrders.GetSize(), 1u);
    EXPECT_EQ(processor->OldOrders.At(0)->Account.Get(), "SIM-02");
    ASSERT_EQ(processor->Trades.GetSize(), 1u);
    EXPECT_EQ(processor->Trades.At(0)->Account.Get(), "SIM-02");
    processor->RemoveAccount("SIM-0");  // exact numbers only
    EXPECT_EQ(processor->ActiveOrders.GetSize(), 1u);
}

TEST_F(OrderProcessorTest, OwnVolumeSumsTheRestAtOnePriceOfOneTicker)
{
    Volumes got;
    auto listening = Listen("ORDF", got);
    EXPECT_TRUE(got.empty());  // nothing active yet
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100.0, 2));
    EXPECT_EQ(got, (Volumes{{100.0, 2}}));
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100.0, 3));  // the same price
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100.0002, 5));  // another price
    processor->AddOrder(Order("ORDG", OrderStatusType::Pending, 100.0, 7));  // another ticker
    EXPECT_EQ(got, (Volumes{{100.0, 2}, {100.0, 5}, {100.0002, 5}}));
    // Finished on arrival: the others at its price.
    got.clear();
    processor->AddOrder(Order("ORDF", OrderStatusType::Filled, 100.0, 4));
    EXPECT_EQ(got, (Volumes{{100.0, 5}}));

    // A second listener gets the volume at each price where orders stand,
    // once each, at once; the first hears nothing of it.
    got.clear();
    Volumes second;
    auto listening2 = Listen("ORDF", second);
    EXPECT_EQ(second, (Volumes{{100.0, 5}, {100.0002, 5}}));
    EXPECT_TRUE(got.empty());
}

TEST_F(OrderProcessorTest, OwnVolumeGoesOutOncePerLoopTurnForEachPriceThatChanged)
{
    // A burst of order packets in one turn of the UI loop: each changed
    // price once, with its sum at the end of the turn, after the packets.
    Platform::Ui::UiLoop loop;
    Volumes got;
    auto listening = Listen("ORDF", got);
    const FullOrderData first = Order("ORDF", OrderStatusType::Pending, 100, 10);
    const FullOrderData gone = Order("ORDF", OrderStatusType::Pending, 101, 3);
    loop.Post([&] {
        processor->AddOrder(first);
        processor->AddOrder(gone);
        for (int i = 0; i < 5; ++i)
            processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100, 1));
        Packet12(first.OrderId, OrderStatusType::PartFilled, 0, 4);
        Packet12(gone.OrderId, OrderStatusType::Canceled);
        processor->AddOrder(Order("ORDG", OrderStatusType::Pending, 100, 7));
        EXPECT_TRUE(got.empty());
    });
    loop.RunPending();
    EXPECT_EQ(got, (Volumes{{100, 9}, {101, 0}}));

    // The next turn sends only what changed in it; a reader that cannot
    // wait for the turn's end has them at once.
    got.clear();
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 101, 2));
    EXPECT_TRUE(got.empty());
    processor->FlushOwnVolumes();
    EXPECT_EQ(got, (Volumes{{101, 2}}));
    loop.RunPending();
    EXPECT_EQ(got, (Volumes{{101, 2}}));
}

TEST_F(OrderProcessorTest, OwnVolumeTellsPricesApartByOneStepOfTheDecimal)
{
    // Prices a hundred-thousandth or a millionth apart are other prices, as
    // they are on the exchange: each level shows only what rests there.
    Volumes got;
    auto listening = Listen("ORDF", got);
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100.0, 2));
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100.00005, 3));
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100.000051, 4));
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100.00005, 1));
    EXPECT_EQ(got, (Volumes{{100.0, 2}, {100.00005, 3}, {100.000051, 4}, {100.00005, 4}}));
}

TEST_F(OrderProcessorTest, OwnVolumeFollowsPartFillsAndTheEndOfAnOrderButNotAStatusAlone)
{
    FullOrderData r = Order("ORDF", OrderStatusType::Pending, 50, 10);
    processor->AddOrder(r);
    Volumes got;
    auto listening = Listen("ORDF", got);
    got.clear();
    Packet12(r.OrderId, OrderStatusType::Canceling);
    EXPECT_TRUE(got.empty());
    Packet12(r.OrderId, OrderStatusType::PartFilled, 0, 4);
    Packet12(r.OrderId, OrderStatusType::Filled);
    EXPECT_EQ(got, (Volumes{{50, 4}, {50, 0}}));
}

TEST_F(OrderProcessorTest, AnOrderOnATickerTheCatalogueDoesNotHoldCountsAndListsLikeAnyOther)
{
    Volumes got;
    auto listening = Listen("EXPIRED-F", got);
    FullOrderData r = Order("EXPIRED-F", OrderStatusType::Pending, 10, 1);
    processor->AddOrder(r);
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending));
    EXPECT_EQ(got, (Volumes{{10, 1}}));
    EXPECT_EQ(Active(), (std::vector<std::string>{"EXPIRED-F", "ORDF"}));
    Packet12(r.OrderId, OrderStatusType::Canceled);
    EXPECT_EQ(got.back(), std::make_pair(10.0, 0.0));
}

TEST_F(OrderProcessorTest, ClearEmptiesTheListsAndZeroesEveryPriceButKeepsTheListeners)
{
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 100, 2));
    processor->AddOrder(Order("ORDF", OrderStatusType::PartFilled, 101, 2));
    processor->AddOrder(Order("ORDF", OrderStatusType::Filled, 101, 2));
    processor->AddTrade("SIM-01", TradeRecord(1));
    Volumes got;
    auto listening = Listen("ORDF", got);
    got.clear();
    // What a new login does.
    for (const auto& reset : session.ResetForLogin)
        reset();
    EXPECT_EQ(processor->ActiveOrders.GetSize() + processor->OldOrders.GetSize() + processor->Trades.GetSize(), 0u);
    EXPECT_EQ(got, (Volumes{{100, 0}, {101, 0}}));
    got.clear();
    processor->AddOrder(Order("ORDF", OrderStatusType::Pending, 102, 1));
    EXPECT_EQ(got, (Volumes{{102, 1}}));
}

TEST_F(OrderProcessorTest, PlaceOrderSendsTheDecimalsInTheCallsOrder)
{
    processor->PlaceOrder("A", "T", "G", "C", 10, 1);
    processor->PlaceOrder("SIM-01", "ORDF", "", "from MoneyProcessor", 0.5, -3);
    const auto placed = CallsOf<Remote::Calls::PlaceOrder>();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0],
              (Remote::Calls::PlaceOrder{"A", "T", Remote::Decimal::FromCount(10'000'000),
                                         Remote::Decimal::FromCount(1'000'000), "C", "G"}));
    EXPECT_EQ(placed[1].Price.Count(), 500'000);
    EXPECT_EQ(placed[1].Shares.Count(), -3'000'000);
}

TEST_F(OrderProcessorTest, PricesAndSharesTheDecimalCannotCarryAreRefusedBeforeAnythingIsSent)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::tuple<double, double, const char*> cases[] = {
        {nan, 1, "Cannot convert nan to a decimal"},
        {inf, 1, "Cannot convert inf to a decimal"},
        {1e13, 1, "out of range"},
        {100, nan, "Cannot convert nan to a decimal"},
        {100, -inf, "Cannot convert -inf to a decimal"},
        {100, 2.5, "Cannot convert 2.5 to a whole number of shares"},
        {100, 1e-7, "to a whole number of shares"},
        {100, -1e14, "out of range"},
    };
    for (const auto& [price, shares, text] : cases) {
        SCOPED_TRACE(text);
        try {
            processor->PlaceOrder("SIM-01", "ORDF", "", "", price, shares);
            ADD_FAILURE() << "sent";
        } catch (const Core::DecimalError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(OrderProcessorTest, CallsWithoutAConnectionFail)
{
    port->Call = nullptr;
    EXPECT_THROW(processor->PlaceOrder("SIM-01", "ORDF", "", "", 100, 1), Core::QVExcept);
    EXPECT_THROW(processor->CancelOrder("SIM-01", 5), Core::QVExcept);
}

TEST_F(OrderProcessorTest, CancelTickerOrdersCancelsOnlyWhatTheServerCanCancel)
{
    struct Case {
        OrderStatusType::Enum status;
        std::int64_t id;
        const char* ticker;
        bool canceled;
    };
    const Case cases[] = {
        {OrderStatusType::None, 0, "ORDF", false},       {OrderStatusType::Received, 0, "ORDF", false},
        {OrderStatusType::Pending, 11, "ORDF", true},    {OrderStatusType::Canceling, 12, "ORDF", false},
        {OrderStatusType::PartFilled, 13, "ORDF", true}, {OrderStatusType::Pending, 0, "ORDF", false},
        {OrderStatusType::Pending, 14, "ORDG", false},
    };
    for (const Case& c : cases) {
        FullOrderData r = Order(c.ticker, c.status);
        r.ID = c.id;
        processor->AddOrder(r);
    }
    std::vector<bool> before;
    for (const auto& o : processor->ActiveOrders)
        before.push_back(o->CanCancel.Get());
    processor->CancelTickerOrders("ORDF", "market depth");
    std::vector<std::int64_t> canceled;
    for (const auto& call : CallsOf<Remote::Calls::CancelOrder>())
        canceled.push_back(call.OrderId);
    EXPECT_EQ(canceled, (std::vector<std::int64_t>{11, 13}));
    std::vector<bool> after;
    for (const auto& o : processor->ActiveOrders)
        after.push_back(o->CanCancel.Get());
    EXPECT_EQ(after, before);
}

}  // namespace
