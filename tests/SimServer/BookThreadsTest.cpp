// The book under threads.
#include "tests/SimServer/BookFixture.h"

namespace BookTesting {

// The book under threads: the server's clock steps the market (and with it
// the resting orders and the variation margin) while two sessions trade on
// their own accounts and one they share.
class BookThreads : public BookTest {};

TEST_F(BookThreads, OrdersCancelsAndStepsAtOnceKeepEveryInvariant)
{
    Restart(21, 2ms);
    AddTestAccounts();
    ASSERT_TRUE(B().AddAccount({"S-1", "Shared", {"dave", "carol"}, 100000, true}));
    const std::string gold = Gold(), fut = Futures();
    Client& dave = Login("dave");
    Ledger daveLedger;
    daveLedger.Take(login_);
    Client& carol = Login("carol");
    Ledger carolLedger;
    carolLedger.Take(login_);
    M().SetPaused(false);

    auto trade = [&](Client& c, Ledger& ledger, const std::string& own, unsigned seed) {
        std::mt19937 rng(seed);
        for (int k = 0; k < 60; ++k) {
            const std::string& ticker = k % 3 ? gold : fut;
            const std::string account = k % 2 ? own : "S-1";
            const auto s = M().State(ticker);
            const double step = I(ticker).PriceStep;
            const bool buy = rng() % 2;
            // Marketable or a few steps away.
            const int away = static_cast<int>(rng() % 8) - 3;
            const double price = buy ? s.Ask - away * step : s.Bid + away * step;
            ledger.Take(c.Place(account, ticker, price, buy ? 1 + rng() % 5 : -1.0 - rng() % 5));
            if (k % 4 == 3) {
                for (const auto& [id, o] : ledger.orders) {
                    if (o.Account == own && o.ID && !Ledger::Final(o.Statuses.back())) {
                        c.proxy.CancelOrder(own, o.ID);
                        break;
                    }
                }
            }
            if (k % 10 == 0)
                c.proxy.CalcGM(static_cast<std::uint64_t>(k), own, {Entry(gold, 1)});
            ledger.Take(c.Pump());
        }
    };
    std::thread first([&] { trade(dave, daveLedger, "T-1", 1); });
    std::thread second([&] { trade(carol, carolLedger, "T-2", 2); });
    first.join();
    second.join();
    // A step the clock began before the pause ends within a tick or two.
    M().SetPaused(true);
    std::this_thread::sleep_for(200ms);
    daveLedger.Take(dave.Pump());
    carolLedger.Take(carol.Pump());

    EXPECT_EQ(daveLedger.faults, std::vector<std::string>{});
    EXPECT_EQ(carolLedger.faults, std::vector<std::string>{});
    EXPECT_GT(daveLedger.trades.size(), 10u);
    // What each session saw is what the book holds.
    for (const auto& [ledger, accounts] : {std::pair{&daveLedger, std::vector<std::string>{"T-1", "S-1"}},
                                           std::pair{&carolLedger, std::vector<std::string>{"T-2", "S-1"}}}) {
        for (const std::string& number : accounts) {
            const auto a = *B().AccountPacket(number);
            std::map<std::string, double> fills, held;
            for (const auto& t : a.Trades)
                fills[t.Ticker] += t.Shares.ToDouble();
            std::erase_if(fills, [](const auto& e) { return e.second == 0; });
            for (const auto& p : a.Positions)
                held[p.Ticker] = p.Shares.ToDouble();
            EXPECT_EQ(held, fills) << number;
            for (const auto& ticker : {gold, fut})
                EXPECT_EQ(ledger->Held(number, ticker), held[ticker]) << number << " " << ticker;
            EXPECT_EQ(ledger->accounts[number].Money, a.Account.Money) << number;
        }
    }
}

}  // namespace BookTesting
