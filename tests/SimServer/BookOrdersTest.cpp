// The book's orders: refusals, fills against the market's books, resting
// orders, cancels, and the money the fills move.
#include "tests/SimServer/BookFixture.h"

namespace BookTesting {

TEST_F(BookTest, RefusedOrdersComeReceivedThenRejectedWithTheReason)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    Client& carol = Login("carol");
    const std::string fut = Futures();
    const auto s = M().State(fut);
    B().ScriptRefusal("Scripted: the exchange is busy");
    struct Case {
        std::string account, ticker;
        double price, shares;
        std::string reason;  // the start of the reason; empty: accepted
    };
    const double ok = s.Bid - 50 * I(fut).PriceStep;
    const std::vector<Case> cases = {
        {"T-2", fut, ok, 1, "Account 'T-2' is not available"},
        {"NOPE", fut, ok, 1, "Account 'NOPE' is not available"},
        // A peer's text comes back on one line.
        {"T-1\n\x01", fut, ok, 1, "Account 'T-1\?\?' is not available"},
        {"T-3", fut, ok, 1, "Transactions are not allowed on account 'T-3'"},
        {"T-1", "NOPE", ok, 1, "Unknown instrument 'NOPE'"},
        {"T-1", "SXI", 150000, 1, "SXI is an index"},
        {"T-1", "SXOLD", 1000, 1, "SXOLD has expired"},
        {"T-1", fut, ok, 0, "Shares must be a whole number"},
        {"T-1", fut, ok, 1.5, "Shares must be a whole number"},
        {"T-1", fut, ok, -2000000, "Shares must be a whole number"},
        {"T-1", fut, 0, 1, "Price must be above 0"},
        {"T-1", fut, -10, 1, "Price must be above 0"},
        {"T-1", fut, ok + 5, 1, "Price " + fmt::format("{}", ok + 5) + " is not on the price step 10"},
        {"T-1", fut, s.LimitUp + 10, -1, "Price " + fmt::format("{}", s.LimitUp + 10) + " is above the upper limit"},
        {"T-1", fut, s.LimitDown - 10, 1, "Price " + fmt::format("{}", s.LimitDown - 10) + " is below the lower limit"},
        {"T-1", fut, ok, 1, "Scripted: the exchange is busy"},
        // The bounds themselves are accepted.
        {"T-1", fut, s.LimitUp, -1, ""},
        {"T-1", fut, s.LimitDown, 1, ""},
        {"T-1", fut, ok, -1000000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + " " + c.ticker + " " + std::to_string(c.price) + " x " + std::to_string(c.shares));
        const auto packets = dave.Place(c.account, c.ticker, c.price, c.shares, "G");
        ASSERT_GE(packets.size(), 2u);
        const auto added = As<Remote::AddOrderResponse>(packets[0]);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->Order.Status, Status::Received);
        EXPECT_EQ(added->Order.Account, c.account);
        EXPECT_EQ(added->Order.Ticker, c.ticker);
        EXPECT_EQ(added->Order.Price, D(c.price));
        EXPECT_EQ(added->Order.Shares, D(c.shares));
        EXPECT_EQ(added->Order.Comment, "test");
        const auto status = As<Remote::UpdateOrderResponse>(packets[1]);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->OrderId, added->Order.OrderId);
        if (c.reason.empty()) {
            EXPECT_EQ(status->Status, Status::Pending);
            continue;
        }
        EXPECT_EQ(packets.size(), 2u);
        EXPECT_EQ(status->Status, Status::Rejected);
        EXPECT_EQ(status->Comment.substr(0, c.reason.size()), c.reason);
    }
    // A refusal on another user's account reaches only the caller and is
    // not kept there.
    for (const auto& p : carol.Pump())
        EXPECT_FALSE(As<Remote::AddOrderResponse>(p))
            << "carol saw an order of " << As<Remote::AddOrderResponse>(p)->Order.Account;
    EXPECT_TRUE(B().AccountPacket("T-2")->Orders.empty());
    // The refusals of dave's own accounts are kept with them.
    const auto t1 = *B().AccountPacket("T-1");
    EXPECT_EQ(
        std::count_if(t1.Orders.begin(), t1.Orders.end(), [](const auto& o) { return o.Status == Status::Rejected; }),
        12);
}

TEST_F(BookTest, AMarketableOrderFillsLevelByLevelAndItsRestRestsUntilTheMarketCrossesIt)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    Ledger ledger;
    ledger.Take(login_);
    const std::string gold = Gold();
    const double step = I(gold).PriceStep;
    const auto before = M().State(gold);
    // More than the book holds within three steps of the offer.
    const double limit = before.Ask + 2 * step;
    const auto packets = dave.Place("T-1", gold, limit, 1000, "Gold");
    ledger.Take(packets);
    EXPECT_EQ(ledger.faults, std::vector<std::string>{});
    const std::vector<int> ids = Ids(packets);
    ASSERT_GE(ids.size(), 6u);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 2), (std::vector<int>{11, 12}));
    // Per fill: the trade, the order's status, the position, the account.
    ASSERT_EQ((ids.size() - 2) % 4, 0u);
    for (std::size_t k = 2; k < ids.size(); k += 4)
        EXPECT_EQ(std::vector<int>(ids.begin() + k, ids.begin() + k + 4), (std::vector<int>{10, 12, 9, 8}));
    // The three levels up to the limit, best first, each in fills of the
    // orders it is made of (1 to 3 contracts each).
    const auto trades = All<Remote::AddTradeResponse>(packets);
    std::vector<Remote::Decimal> levels;
    std::set<std::int64_t> tradeIds;
    for (const auto& t : trades) {
        EXPECT_EQ(t->Account, "T-1");
        EXPECT_GT(t->Trade.ID, std::int64_t{1} << 32);
        tradeIds.insert(t->Trade.ID);
        EXPECT_EQ(t->Trade.Comment, "test");
        EXPECT_GE(t->Trade.Shares.ToDouble(), 1);
        EXPECT_LE(t->Trade.Shares.ToDouble(), 3);
        if (levels.empty() || levels.back() != t->Trade.Price)
            levels.push_back(t->Trade.Price);
    }
    EXPECT_EQ(tradeIds.size(), trades.size());
    EXPECT_EQ(levels, (std::vector<Remote::Decimal>{D(before.Ask), D(before.Ask + step), D(before.Ask + 2 * step)}));
    const auto& order = ledger.orders.begin()->second;
    EXPECT_EQ(order.Statuses.size(), 2 + trades.size());
    EXPECT_EQ(std::vector<int>(order.Statuses.begin(), order.Statuses.begin() + 3), (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(order.Statuses.back(), Status::PartFilled);
    EXPECT_GT(order.ID, std::int64_t{1} << 32);
    const auto position = All<Remote::PositionResponse>(packets).back()->Position;
    EXPECT_EQ(position.Shares.ToDouble(), order.Filled);
    EXPECT_EQ(position.Group, "Gold");
    double paid = 0;
    for (const auto& t : trades)
        paid += t->Trade.Price.ToDouble() * t->Trade.Shares.ToDouble();
    EXPECT_NEAR(position.OpenPrice.ToDouble(), paid / order.Filled, 1e-6);

    // The market falls through the limit: the rest fills at the next step,
    // nothing worse than the limit.
    ASSERT_TRUE(M().SetPrice(gold, before.Price - 100 * step));
    M().Step();
    const auto later = dave.Pump();
    ledger.Take(later);
    EXPECT_EQ(ledger.faults, std::vector<std::string>{});
    const auto more = All<Remote::AddTradeResponse>(later);
    ASSERT_FALSE(more.empty());
    for (const auto& t : more)
        EXPECT_LE(t->Trade.Price.ToDouble(), limit);
    // Whatever is left rests; once nothing is, the order is filled.
    M().Step(20);
    ledger.Take(dave.Pump());
    EXPECT_EQ(ledger.faults, std::vector<std::string>{});
    const auto& done = ledger.orders.begin()->second;
    EXPECT_EQ(done.Statuses.back(), done.Filled == 1000 ? Status::Filled : Status::PartFilled);
    EXPECT_EQ(ledger.Held("T-1", gold), done.Filled);
}

TEST_F(BookTest, AnOrderMeetsTheBookOfTheMarketsPresentStep)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    // The equity: no demo account holds or works it, so nothing watches it.
    const std::string equity = "SIMCO";
    const double step = I(equity).PriceStep;
    auto fills = [&](double price) {
        std::vector<Remote::Decimal> prices;
        for (const auto& t : All<Remote::AddTradeResponse>(dave.Place("T-1", equity, price, 1)))
            prices.push_back(t->Trade.Price);
        return prices;
    };
    const double before = M().State(equity).Ask;
    ASSERT_EQ(fills(before + 5 * step).size(), 1u);
    // The market moves on, nobody watching: the next order meets its offer
    // of now, not the book the first one met.
    ASSERT_TRUE(M().SetPrice(equity, M().State(equity).Price + 100 * step));
    M().Step();
    const double ask = M().State(equity).Ask;
    EXPECT_GT(ask, before + 90 * step);
    EXPECT_EQ(fills(ask + 5 * step), std::vector<Remote::Decimal>{D(ask)});
}

TEST_F(BookTest, AScriptedFillLimitGivesAPartFillAndTheNextStepTheFill)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    Ledger ledger;
    const std::string gold = Gold();
    const auto s = M().State(gold);
    B().ScriptFillLimit(1);
    const auto placed = dave.Place("T-1", gold, s.Ask + 10 * I(gold).PriceStep, 3);
    ledger.Take(placed);
    EXPECT_EQ(Ids(placed), (std::vector<int>{11, 12, 10, 12, 9, 8}));
    EXPECT_EQ(All<Remote::UpdateOrderResponse>(placed).back()->SharesRest, D(2));
    M().Step();
    const auto filled = dave.Pump();
    ledger.Take(filled);
    EXPECT_EQ(ledger.faults, std::vector<std::string>{});
    EXPECT_EQ(ledger.orders.begin()->second.Statuses.back(), Status::Filled);
    EXPECT_EQ(ledger.Held("T-1", gold), 3);
    // Nothing follows the final status.
    M().Step(5);
    const auto after = dave.Pump();
    EXPECT_TRUE(All<Remote::UpdateOrderResponse>(after).empty());
}

TEST_F(BookTest, CancelOfWorkingUnknownFinishedAndForeignOrders)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    Client& carol = Login("carol");
    Ledger ledger;
    const std::string gold = Gold();
    const auto s = M().State(gold);
    const double step = I(gold).PriceStep;
    auto place = [&](Client& c, const std::string& account, double price, double shares) {
        const auto packets = c.Place(account, gold, price, shares);
        ledger.Take(packets);
        return All<Remote::UpdateOrderResponse>(packets)[0]->OrderId;
    };
    const Core::Uuid resting = place(dave, "T-1", s.Bid - 20 * step, 1);
    const Core::Uuid filled = place(dave, "T-1", s.Ask + 5 * step, 1);
    const Core::Uuid carols = place(carol, "T-2", s.Bid - 20 * step, 1);
    ASSERT_EQ(ledger.orders[filled].Statuses.back(), Status::Filled);
    const std::int64_t restingId = ledger.orders[resting].ID;

    dave.proxy.CancelOrder("T-1", restingId);
    const auto canceled = dave.Pump();
    ledger.Take(canceled);
    EXPECT_EQ(Ids(canceled), (std::vector<int>{12, 12, 8}));
    EXPECT_EQ(ledger.orders[resting].Statuses, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(All<Remote::UpdateAccountResponse>(canceled)[0]->TransactionCount, 3);

    struct Case {
        std::string account;
        std::int64_t id;
        Core::Uuid order;  // null: an order the caller does not know
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"T-1", restingId, resting, "Order " + std::to_string(restingId) + " is already canceled"},
        {"T-1", ledger.orders[filled].ID, filled,
         "Order " + std::to_string(ledger.orders[filled].ID) + " is already filled"},
        {"T-1", 42, {}, "Order 42 is not known on account 'T-1'"},
        {"T-1", 0, {}, "Order 0 is not known on account 'T-1'"},
        {"T-2",
         ledger.orders[carols].ID,
         {},
         "Order " + std::to_string(ledger.orders[carols].ID) + " is not known on account 'T-2'"},
        {"T-1",
         ledger.orders[carols].ID,
         {},
         "Order " + std::to_string(ledger.orders[carols].ID) + " is not known on account 'T-1'"},
    };
    for (const Case& c : cases) {
        dave.proxy.CancelOrder(c.account, c.id);
        const auto packets = dave.Pump();
        ledger.Take(packets);
        ASSERT_EQ(Ids(packets), std::vector<int>{12}) << c.reason;
        const auto reply = As<Remote::UpdateOrderResponse>(packets[0]);
        EXPECT_EQ(reply->Status, Status::CancelFailed);
        EXPECT_EQ(reply->OrderId, c.order);
        EXPECT_EQ(reply->Comment, c.reason);
    }
    EXPECT_EQ(ledger.faults, std::vector<std::string>{});
    // Carol's order still works; she was told nothing of dave's attempts.
    EXPECT_EQ(B().AccountPacket("T-2")->Orders[0].Status, Status::Pending);
    EXPECT_EQ(Ids(carol.Pump()), std::vector<int>{});
}

TEST_F(BookTest, MoneyMovesByRealisedProfitAndFeesOnly)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    Ledger ledger;
    const std::string gold = Gold();
    const double step = I(gold).PriceStep, stepPrice = I(gold).StepPrice;
    const double fee = SimServer::Book::BookOptions{}.Fee;
    const double money = B().AccountPacket("T-1")->Account.Money.ToDouble();

    ledger.Take(dave.Place("T-1", gold, M().State(gold).Ask + 5 * step, 5));
    ASSERT_EQ(ledger.Held("T-1", gold), 5);
    double paid = 0;
    for (const auto& t : ledger.trades)
        paid += t.Price.ToDouble() * t.Shares.ToDouble();
    const double afterBuy = ledger.accounts["T-1"].Money.ToDouble();
    EXPECT_NEAR(afterBuy, money - 5 * fee, 1e-6) << "opening a position realises nothing";

    // The market moves: VM follows it (packet 19), money stays.
    ASSERT_TRUE(M().SetPrice(gold, M().State(gold).Price + 200 * step));
    M().Step(30);
    const auto moved = dave.Pump();
    ledger.Take(moved);
    const auto vm = All<Remote::VMChangedResponse>(moved);
    ASSERT_FALSE(vm.empty());
    EXPECT_EQ(vm.back()->Account, "T-1");
    EXPECT_EQ(vm.back()->Ticker, gold);
    EXPECT_GT(vm.back()->PositionVM.ToDouble(), 0);
    EXPECT_EQ(vm.back()->AccountVM, vm.back()->PositionVM);
    EXPECT_EQ(All<Remote::UpdateAccountResponse>(moved).size(), 0u);
    EXPECT_EQ(B().AccountPacket("T-1")->Account.Money.ToDouble(), afterBuy);

    // Closing realises the difference.
    ledger.Take(dave.Place("T-1", gold, M().State(gold).Bid - 5 * step, -5));
    EXPECT_EQ(ledger.Held("T-1", gold), 0);
    double received = 0;
    for (const auto& t : ledger.trades)
        received += t.Shares.ToDouble() < 0 ? -t.Price.ToDouble() * t.Shares.ToDouble() : 0;
    const auto& account = ledger.accounts["T-1"];
    EXPECT_NEAR(account.Money.ToDouble(), money + (received - paid) / step * stepPrice - 10 * fee, 1e-6);
    EXPECT_NEAR(account.Fee.ToDouble(), 10 * fee, 1e-9);
    EXPECT_EQ(account.TransactionCount, 2);
    EXPECT_EQ(account.GM.ToDouble(), 0);
    EXPECT_EQ(account.VM.ToDouble(), 0);
    EXPECT_EQ(account.MoneyFree, account.Money);
    EXPECT_TRUE(B().AccountPacket("T-1")->Positions.empty());
    EXPECT_EQ(ledger.faults, std::vector<std::string>{});
}

// A market step that fills resting orders in many fills: each fill's trade
// still comes on its own, but a session gets the account's update once, with
// its values after the step, and an order's part fill only when no later
// state of the order in the step carries it already.
TEST_F(BookTest, AStepSendsEveryTradeButAnAccountsUpdateOnceAndAnOrdersLatestState)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    Ledger ledger;
    ledger.Take(login_);
    const std::string gold = Gold();
    const double step = I(gold).PriceStep;
    const auto s = M().State(gold);
    // Orders resting below the market, larger than its levels' orders (1 to
    // 3 contracts each): each fills in several fills when the market falls.
    std::vector<Core::Uuid> orders;
    for (const double shares : {12.0, 20.0, 7.0}) {
        const auto placed = dave.Place("T-1", gold, s.Bid - 5 * step, shares);
        ledger.Take(placed);
        orders.push_back(All<Remote::UpdateOrderResponse>(placed).at(0)->OrderId);
    }
    ASSERT_TRUE(M().SetPrice(gold, s.Price - 100 * step));
    M().Step();
    const auto packets = dave.Pump();
    ledger.Take(packets);
    EXPECT_EQ(ledger.faults, std::vector<std::string>{});

    // Every fill a trade of its own, as the book keeps them.
    const auto trades = All<Remote::AddTradeResponse>(packets);
    std::size_t fills = 0;
    for (const Core::Uuid& order : orders)
        fills += B().Progress("T-1", ledger.orders[order].ID)->FillCount;
    ASSERT_GT(trades.size(), orders.size());
    EXPECT_EQ(trades.size(), fills);

    // The account's update once, after the last trade, with its values now.
    const auto updates = All<Remote::UpdateAccountResponse>(packets);
    ASSERT_EQ(updates.size(), 1u);
    const std::vector<int> ids = Ids(packets);
    EXPECT_LT(std::find(ids.rbegin(), ids.rend(), 8) - ids.rbegin(),
              std::find(ids.rbegin(), ids.rend(), 10) - ids.rbegin());
    const auto now = B().AccountPacket("T-1")->Account;
    EXPECT_EQ(updates[0]->Money, now.Money);
    EXPECT_EQ(updates[0]->MoneyFree, now.MoneyFree);
    EXPECT_EQ(updates[0]->GM, now.GM);
    EXPECT_EQ(updates[0]->Fee, D(B().Fee("T-1")));

    // Each order's state after the step, once, as the book holds it; its
    // part fills' rests agree with its trades (the ledger checks that).
    for (const Core::Uuid& order : orders) {
        const auto& seen = ledger.orders[order];
        const auto progress = B().Progress("T-1", seen.ID);
        std::size_t states = 0;
        for (const auto& u : All<Remote::UpdateOrderResponse>(packets))
            states += u->OrderId == order;
        EXPECT_EQ(states, 1u);
        EXPECT_EQ(seen.Statuses.back(), progress->Status);
        EXPECT_EQ(seen.Shares - seen.Filled, progress->Rest);
    }
}

}  // namespace BookTesting
