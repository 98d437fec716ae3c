// The book's margins: the scan over moves and volatilities, expired positions,
// CalcGM's answers and their scripted delays and faults.
#include "tests/SimServer/BookFixture.h"

#include <condition_variable>
#include <mutex>

#include "SimServer/Book/MarginAnswers.h"

namespace BookTesting {

TEST_F(BookTest, TheMarginScansMovesAndVolatilitiesSoThatSpreadsOffsetAndLongOptionsCostAtMostTheirValue)
{
    const std::string gold = Gold(), fut = Futures();
    const auto& g = I(gold);
    // A futures loses its price times the largest move, per lot.
    EXPECT_NEAR(Margin({Entry(gold, 2)}), 2 * 0.1 * M().State(gold).Price / g.PriceStep * g.StepPrice, 0.011);
    EXPECT_EQ(Margin({Entry(gold, -2)}), Margin({Entry(gold, 2)}));
    EXPECT_EQ(Margin({Entry(gold, 2), Entry(gold, -2)}), 0);
    EXPECT_EQ(Margin({}), 0);
    // The entry's price and flag do not change it: the scan starts from now.
    Exchange::GMRequest order = Entry(gold, 2);
    order.Price = D(1);
    order.AsPosition = false;
    EXPECT_EQ(Margin({order}), Margin({Entry(gold, 2)}));
    EXPECT_EQ(Margin({order, Entry(gold, -2)}), 0);
    // Instruments of different underlyings do not offset each other.
    std::string brent;
    for (const auto& i : M().GetUniverse().Instruments)
        if (i.Type == Type::Futures && i.Ticker.rfind("SXBR", 0) == 0)
            brent = i.Ticker;
    EXPECT_NEAR(Margin({Entry(gold, 1), Entry(brent, -1)}), Margin({Entry(gold, 1)}) + Margin({Entry(brent, -1)}),
                0.011);

    // A bull call spread needs less than its two legs apart.
    const std::string low = Call(0), high = Call(2);
    const double spread = Margin({Entry(low, 10), Entry(high, -10)});
    EXPECT_GT(spread, 0);
    EXPECT_LT(spread, Margin({Entry(low, 10)}) + Margin({Entry(high, -10)}));
    // A futures hedged by its short call needs less than the futures alone.
    EXPECT_LT(Margin({Entry(fut, 1), Entry(low, -1)}), Margin({Entry(fut, 1)}));
    // A calendar spread of the index's two futures.
    std::string fut2;
    for (const auto& i : M().GetUniverse().Instruments)
        if (i.Type == Type::Futures && i.Parent >= 0 && i.Ticker != fut && i.Ticker.rfind("SXI", 0) == 0)
            fut2 = i.Ticker;
    EXPECT_LT(Margin({Entry(fut, 1), Entry(fut2, -1)}), 0.2 * Margin({Entry(fut, 1)}));

    // A long option never needs more than it is worth; a short one more.
    for (const std::string& option : {Call(0), Call(5), Call(-5)}) {
        const auto s = M().State(option);
        const auto& o = I(option);
        SimServer::Book::MarginLeg leg;
        leg.IsOption = true;
        leg.UnderlyingPrice = s.UnderlyingPrice;
        leg.Strike = o.Strike;
        leg.Volatility = s.Volatility;
        leg.Years = s.Years;
        const double worth = 3 * SimServer::Book::LegValue(leg, 0, 0) / o.PriceStep * o.StepPrice;
        EXPECT_GT(Margin({Entry(option, 3)}), 0) << option;
        EXPECT_LE(Margin({Entry(option, 3)}), worth + 0.005) << option;
        EXPECT_GT(Margin({Entry(option, -3)}), Margin({Entry(option, 3)})) << option;
    }

    // Unknown and expired tickers have no margin.
    EXPECT_FALSE(B().Margin({Entry(gold, 1), Bare("NOPE")}));
    EXPECT_FALSE(B().Margin({Bare("SXOLD")}));
}

TEST_F(BookTest, AnExpiredPositionLeavesTheMarginOfTheOthers)
{
    // A step a minute: today's expiry (23:00) comes within the test.
    Restart(7, 60000ms);
    AddTestAccounts();
    Client& dave = Login("dave");
    const auto& u = M().GetUniverse();
    std::string today;
    for (const auto& i : u.Instruments) {
        if (i.Type == Type::Option && i.ExpDate == u.Expiries[0] && !i.IsPut && i.Parent >= 0 &&
            std::abs(i.Strike - u.Instruments[i.Parent].StartPrice) < 2500)
            today = i.Ticker;
    }
    ASSERT_FALSE(today.empty());
    const std::string gold = Gold();
    Ledger ledger;
    ledger.Take(dave.Place("T-1", gold, M().State(gold).Ask + 5 * I(gold).PriceStep, 1));
    ledger.Take(dave.Place("T-1", today, M().State(today).Ask, 1));
    ASSERT_EQ(ledger.Held("T-1", today), 1);
    const double goldAlone = Margin({Entry(gold, 1)});
    // Past the expiry, to a step on which the book revalues its accounts
    // (every tenth): the account's margin is then at the prices of now.
    const int steps = static_cast<int>((u.Expiries[0] - kStart).total_seconds() / 60) + 1;
    M().Step((steps + 9) / 10 * 10);
    ASSERT_TRUE(M().State(today).Expired);
    EXPECT_NEAR(B().AccountPacket("T-1")->Account.GM.ToDouble(), Margin({Entry(gold, 1)}), 0.011);
    EXPECT_GT(goldAlone, 0);
}

TEST_F(BookTest, CalcGMAnswersItsRequestOrZeroWithAMessage)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    Client& carol = Login("carol");
    const std::vector<Exchange::GMRequest> list = {Entry(Futures(), 1), Entry(Call(1), -3)};
    dave.proxy.CalcGM(77, "T-1", list);
    auto packets = dave.Pump();
    ASSERT_EQ(Ids(packets), std::vector<int>{25});
    auto answer = As<Remote::GMResponse>(packets[0]);
    EXPECT_EQ(answer->RequestId, 77u);
    EXPECT_GT(answer->GM.ToDouble(), 0);
    EXPECT_EQ(answer->GM, D(Margin(list)));

    dave.proxy.CalcGM(78, "T-1", {});
    packets = dave.Pump();
    ASSERT_EQ(Ids(packets), std::vector<int>{25});
    EXPECT_EQ(As<Remote::GMResponse>(packets[0])->GM.Count(), 0);

    struct Case {
        std::uint64_t id;
        std::string account;
        std::vector<Exchange::GMRequest> list;
        std::string message;
    };
    const std::vector<Case> cases = {
        {79, "T-1", {list[0], Bare("NOPE")}, "CalcGM: unknown or expired instrument 'NOPE'"},
        {80, "T-1", {Bare("SXOLD")}, "CalcGM: unknown or expired instrument 'SXOLD'"},
        {81, "T-2", list, "CalcGM: account 'T-2' is not available"},
        {82, "NOPE", list, "CalcGM: account 'NOPE' is not available"},
    };
    for (const Case& c : cases) {
        dave.proxy.CalcGM(c.id, c.account, c.list);
        packets = dave.Pump();
        ASSERT_EQ(Ids(packets), (std::vector<int>{25, 21})) << c.message;
        answer = As<Remote::GMResponse>(packets[0]);
        EXPECT_EQ(answer->RequestId, c.id);
        EXPECT_EQ(answer->GM.Count(), 0);
        const auto message = As<Remote::NewMessageResponse>(packets[1]);
        ASSERT_EQ(message->Messages.size(), 1u);
        EXPECT_EQ(message->Messages[0].Text, c.message);
    }
    // Answers go to the session that asked.
    EXPECT_EQ(Ids(carol.Pump()), std::vector<int>{});
}

// With a delay the answer comes later; the scripted faults: no answer, an
// answer held back until the next one has gone, a late answer.
TEST_F(BookTest, MarginAnswersComeAfterTheDelayAndMeetTheScriptedFaults)
{
    using SimServer::Book::MarginFault;
    AddTestAccounts();
    Client& dave = Login("dave");
    const std::vector<Exchange::GMRequest> list = {Entry(Futures(), 1)};
    // The numbers of the answers that arrive within the bound, until count.
    auto answers = [&](std::size_t count, std::chrono::milliseconds bound) {
        std::vector<std::uint64_t> ids;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (ids.size() < count && std::chrono::steady_clock::now() < deadline) {
            for (const auto& a : All<Remote::GMResponse>(dave.Pump()))
                ids.push_back(a->RequestId);
            std::this_thread::sleep_for(20ms);
        }
        return ids;
    };
    B().SetMarginAnswerDelay(300ms);
    const auto asked = std::chrono::steady_clock::now();
    dave.proxy.CalcGM(1, "T-1", list);
    EXPECT_EQ(answers(1, 10s), std::vector<std::uint64_t>{1});
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms);

    B().ScriptMarginAnswer(MarginFault::NoAnswer);
    dave.proxy.CalcGM(2, "T-1", list);
    B().ScriptMarginAnswer(MarginFault::OutOfOrder);
    dave.proxy.CalcGM(3, "T-1", list);
    dave.proxy.CalcGM(4, "T-1", list);
    EXPECT_EQ(answers(2, 10s), (std::vector<std::uint64_t>{4, 3}));

    B().ScriptMarginAnswer(MarginFault::Late, 1500ms);
    dave.proxy.CalcGM(5, "T-1", list);
    dave.proxy.CalcGM(6, "T-1", list);
    EXPECT_EQ(answers(2, 10s), (std::vector<std::uint64_t>{6, 5}));
}

// The thread that sends the answers waits for the earliest one: an answer
// due before it is sent at its own time, not when the other one is due.
TEST(MarginAnswersQueue, AnAnswerDueBeforeTheOneWaitedForGoesOutAtItsOwnTime)
{
    std::mutex mutex;
    std::condition_variable sentOne;
    std::vector<std::uint64_t> sent;
    SimServer::Book::MarginAnswers answers([&](std::uint64_t session, const Remote::PacketList&) {
        std::lock_guard lock(mutex);
        sent.push_back(session);
        sentOne.notify_all();
    });
    const auto start = std::chrono::steady_clock::now();
    answers.Schedule(start + 30s, 1, {});
    answers.Schedule(start + 60s, 2, {});  // after the one waited for
    std::this_thread::sleep_for(50ms);  // the thread waits for the first by now
    answers.Schedule(std::chrono::steady_clock::now() + 20ms, 3, {});
    std::unique_lock lock(mutex);
    ASSERT_TRUE(sentOne.wait_for(lock, 10s, [&] { return !sent.empty(); }));
    EXPECT_EQ(sent, std::vector<std::uint64_t>{3});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace BookTesting
