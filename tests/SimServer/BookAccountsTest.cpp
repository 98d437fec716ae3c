// The book's accounts: what the demo's users get at login, the seed, calls
// before login, EnableTransactions, the opening shares and the saved default
// volatilities.
#include "tests/SimServer/BookFixture.h"

#include <algorithm>

#include "SimServer/Strategies/Desk.h"

namespace BookTesting {

TEST_F(BookTest, TheDemoUsersGetTheirAccountsAtEveryLoginAfterTheMarket)
{
    Login("trader");
    // SIM-01's packet 22 is followed by the status of each of its strategies
    // that is not new (13).
    std::vector<int> expected{0, 37, 36, 3, 4, 35, 22};
    for (const Core::Uuid& id : server_->GetStrategies()->Ids("SIM-01")) {
        if (server_->GetStrategies()->Find(id)->Status != 0)
            expected.push_back(13);
    }
    ASSERT_GE(expected.size(), 8u);
    expected.insert(expected.end(), {8, 22, 8, 28, 2});
    EXPECT_EQ(Ids(login_, true), expected);
    const auto accounts = All<Remote::AddAccountResponse>(login_);
    ASSERT_EQ(accounts.size(), 2u);
    const auto& one = *accounts[0];
    const auto& two = *accounts[1];
    EXPECT_EQ(one.Account.Number, "SIM-01");
    EXPECT_TRUE(one.Account.AllowTransaction);
    EXPECT_EQ(two.Account.Number, "SIM-02");
    EXPECT_FALSE(two.Account.AllowTransaction);

    const auto fees = All<Remote::UpdateAccountResponse>(login_);
    ASSERT_EQ(fees.size(), 2u);
    for (const auto& f : fees) {
        EXPECT_EQ(f->ChangedMask, Remote::UpdateAccountResponse::FeeBit);
        EXPECT_GT(f->Fee.ToDouble(), 0) << "the fees of today's trades";
    }

    for (const auto* a : {&one, &two}) {
        const std::string& number = a->Account.Number;
        // Futures and options, long and short, some in a group.
        std::set<std::pair<int, bool>> kinds;
        bool grouped = false;
        std::map<std::string, double> shares = B().OpeningShares(number);
        for (const auto& p : a->Positions) {
            const auto* i = M().GetUniverse().Find(p.Ticker);
            ASSERT_NE(i, nullptr) << p.Ticker;
            EXPECT_GT(i->ExpDate, kStart) << p.Ticker;
            EXPECT_NE(p.Shares.ToDouble(), 0) << p.Ticker;
            kinds.insert({i->Type, p.Shares.ToDouble() > 0});
            grouped = grouped || !p.Group.empty();
            EXPECT_GT(p.OpenPrice.ToDouble(), 0) << p.Ticker;
        }
        EXPECT_TRUE(grouped) << number;
        EXPECT_EQ(kinds.count({Type::Futures, true}) + kinds.count({Type::Futures, false}), 2u) << number;
        EXPECT_EQ(kinds.count({Type::Option, true}) + kinds.count({Type::Option, false}), 2u) << number;

        // Each position is what it held this morning and today's trades.
        for (const auto& t : a->Trades)
            shares[t.Ticker] += t.Shares.ToDouble();
        std::map<std::string, double> held;
        for (const auto& p : a->Positions)
            held[p.Ticker] = p.Shares.ToDouble();
        std::erase_if(shares, [](const auto& e) { return e.second == 0; });
        EXPECT_EQ(held, shares) << number;
        EXPECT_FALSE(a->Trades.empty()) << number;

        // Resting orders away from the market, finished ones, IDs above 32
        // bits; trades of the account's orders.
        int resting = 0, finished = 0;
        std::set<std::int64_t> ids;
        for (const auto& o : a->Orders) {
            EXPECT_EQ(o.Account, number);
            ids.insert(o.ID);
            if (o.Status == Status::Pending || o.Status == Status::PartFilled) {
                ++resting;
                EXPECT_GT(o.ID, std::int64_t{1} << 32);
                const auto s = M().State(o.Ticker);
                if (o.Shares.ToDouble() > 0)
                    EXPECT_LT(o.Price.ToDouble(), s.Ask) << o.Ticker;
                else
                    EXPECT_GT(o.Price.ToDouble(), s.Bid) << o.Ticker;
                EXPECT_GE(o.Price.ToDouble(), s.LimitDown) << o.Ticker;
                EXPECT_LE(o.Price.ToDouble(), s.LimitUp) << o.Ticker;
            } else {
                ++finished;
            }
        }
        EXPECT_GE(resting, 2) << number;
        EXPECT_GE(finished, 1) << number;
        for (const auto& t : a->Trades)
            EXPECT_TRUE(ids.count(t.OrderID)) << t.ID;
        // Money is yesterday's money moved by realised profit and fees.
        EXPECT_NE(a->Account.Money, a->Account.MoneyOld) << number;
        EXPECT_NEAR(a->Account.MoneyFree.ToDouble(), a->Account.Money.ToDouble() - a->Account.GM.ToDouble(), 1e-6);
        EXPECT_GT(a->Account.GM.ToDouble(), 0) << number;
    }

    // Default volatilities of options, linked to SIM-01.
    const auto vols = All<Remote::DefVolatilityResponse>(login_);
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0]->Account, "SIM-01");
    EXPECT_GE(vols[0]->Volatilities.size(), 3u);
    for (const auto& [ticker, v] : vols[0]->Volatilities) {
        EXPECT_EQ(I(ticker).Type, Type::Option);
        EXPECT_GT(v.first.ToDouble(), 1);
        EXPECT_GT(v.second.ToDouble(), 1);
    }

    // The manager sees the same accounts; a user without accounts none.
    Login("manager");
    const auto seen = All<Remote::AddAccountResponse>(login_);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]->Account, one.Account);
    EXPECT_EQ(seen[0]->Orders, one.Orders);
    Login("dave");
    EXPECT_EQ(Ids(login_, true), (std::vector<int>{0, 37, 36, 3, 4, 35, 2}));
}

TEST_F(BookTest, TheSameSeedGivesTheSameBookAndAnotherSeedAnotherOne)
{
    auto book = [this](std::uint64_t seed) {
        Restart(seed);
        return *B().AccountPacket("SIM-01");
    };
    const auto first = book(3);
    EXPECT_EQ(book(3), first);
    EXPECT_NE(book(4).Positions, first.Positions);
}

TEST_F(BookTest, CallsBeforeLoginReachNoAccount)
{
    AddTestAccounts();
    Proxy proxy(server_->Endpoint());
    RCF::ClientStub& stub = proxy.getClientStub();
    stub.setRemoteCallTimeoutMs(5000);
    stub.setCertificate(std::make_shared<RCF::PemCertificate>(Certs().clients.at("dave"), "pw"));
    stub.setTransportProtocol(RCF::Tp_Ssl);
    stub.setDefaultCallingSemantics(RCF::Oneway);
    stub.connect();
    proxy.PlaceOrder("T-1", Gold(), D(M().State(Gold()).Ask), D(1), "", "");
    proxy.EnableTransactions("T-3", true);
    EXPECT_TRUE(server_->WaitForCalls(2, 5s));
    EXPECT_TRUE(B().AccountPacket("T-1")->Orders.empty());
    EXPECT_FALSE(B().AccountPacket("T-3")->Account.AllowTransaction);
}

TEST_F(BookTest, EnableTransactionsNeedsTheRightAccountMgrAndAnAccountOfTheCaller)
{
    Client& trader = Login("trader");
    Client& manager = Login("manager");
    AddTestAccounts();
    Client& carol = Login("carol");
    const std::string fut = Futures();
    const double price = M().State(fut).Bid - 30 * I(fut).PriceStep;
    auto refused = [&](Client& c, const std::string& text) {
        const auto packets = c.Pump();
        ASSERT_EQ(Ids(packets), std::vector<int>{31});
        const auto box = As<Remote::Msg2UserResponse>(packets[0]);
        EXPECT_TRUE(box->IsError);
        EXPECT_EQ(box->Text, text);
        EXPECT_FALSE(B().AccountPacket("SIM-02")->Account.AllowTransaction);
        EXPECT_EQ(Ids(manager.Pump()), std::vector<int>{});
    };
    trader.proxy.EnableTransactions("SIM-02", true);
    refused(trader, "Access denied: the right 'accountMgr' is needed");
    carol.proxy.EnableTransactions("SIM-02", true);
    refused(carol, "Account 'SIM-02' is not available");
    EXPECT_EQ(Ledger::StatusesOf(trader.Place("SIM-02", fut, price, 1)), (std::vector<int>{2, 8}));
    manager.Pump();

    // The manager enables: every session that sees the account gets it again.
    manager.proxy.EnableTransactions("SIM-02", true);
    for (Client* c : {&manager, &trader}) {
        const auto accounts = All<Remote::AddAccountResponse>(c->Pump());
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(accounts[0]->Account.Number, "SIM-02");
        EXPECT_TRUE(accounts[0]->Account.AllowTransaction);
        EXPECT_FALSE(accounts[0]->Positions.empty());
    }
    EXPECT_EQ(Ids(carol.Pump()), std::vector<int>{});
    EXPECT_EQ(Ledger::StatusesOf(trader.Place("SIM-02", fut, price, 1)), (std::vector<int>{2, 3}));

    manager.proxy.EnableTransactions("SIM-02", false);
    EXPECT_FALSE(All<Remote::AddAccountResponse>(manager.Pump()).at(0)->Account.AllowTransaction);
    trader.Pump();
    EXPECT_EQ(Ledger::StatusesOf(trader.Place("SIM-02", fut, price, 1)), (std::vector<int>{2, 8}));
}

TEST_F(BookTest, ADemoPositionClosedAndTurnedStaysItsOpeningSharesAndTheDaysFills)
{
    Client& trader = Login("trader");
    Ledger ledger;
    ledger.Take(login_);
    const std::string fut = Futures();
    const double step = I(fut).PriceStep;
    const double held = ledger.Held("SIM-01", fut);
    ASSERT_GT(held, 0);
    const double money = ledger.accounts["SIM-01"].Money.ToDouble();
    // Closed at the market: the position goes flat.
    ledger.Take(trader.Place("SIM-01", fut, M().State(fut).Bid - 5 * step, -held));
    EXPECT_EQ(ledger.Held("SIM-01", fut), 0);
    EXPECT_NE(ledger.accounts["SIM-01"].Money.ToDouble(), money);
    // Turned short, then long.
    ledger.Take(trader.Place("SIM-01", fut, M().State(fut).Bid - 5 * step, -2));
    EXPECT_EQ(ledger.Held("SIM-01", fut), -2);
    ledger.Take(trader.Place("SIM-01", fut, M().State(fut).Ask + 5 * step, 5));
    EXPECT_EQ(ledger.Held("SIM-01", fut), 3);
    EXPECT_EQ(ledger.faults, std::vector<std::string>{});

    // A later login finds the same: what it held this morning and every
    // trade of the day.
    clients_.clear();
    for (int k = 0; k < 500 && server_->ConnectionCount() > 0; ++k)
        std::this_thread::sleep_for(10ms);
    Login("trader");
    const auto one = All<Remote::AddAccountResponse>(login_).at(0);
    std::map<std::string, double> expected = B().OpeningShares("SIM-01"), positions;
    for (const auto& t : one->Trades)
        expected[t.Ticker] += t.Shares.ToDouble();
    std::erase_if(expected, [](const auto& e) { return e.second == 0; });
    for (const auto& p : one->Positions)
        positions[p.Ticker] = p.Shares.ToDouble();
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(positions[fut], 3);
}

// Saved default volatilities: stored per user, sent to the user's session
// as packet 28 of that one option, given again at the next login over the
// demo's; refusals answer the caller alone and store nothing.
TEST_F(BookTest, SavedDefaultVolatilitiesReachTheUsersSessionAndTheNextLogin)
{
    const std::string call = Call(1), put = Call(2);
    Client& trader = Login("trader");
    Client& other = Login("dave");
    trader.Pump();
    other.Pump();
    const auto before = B().DefVolatilities("trader");

    trader.proxy.SetDefVolatility("", call, D(31.5), D(33.25));
    auto packets = trader.Pump();
    auto vols = All<Remote::DefVolatilityResponse>(packets);
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0]->Account, "SIM-01");
    ASSERT_EQ(vols[0]->Volatilities.size(), 1u);
    EXPECT_EQ(vols[0]->Volatilities.at(call), std::make_pair(D(31.5), D(33.25)));
    EXPECT_TRUE(All<Remote::DefVolatilityResponse>(other.Pump()).empty());

    struct Refused {
        const char* what;
        std::string ticker;
        double mm, pos;
        const char* message;
    };
    const Refused refused[] = {
        {"unknown ticker", "NOPE", 30, 30, "SetDefVolatility: 'NOPE' is not an option"},
        {"not an option", Futures(), 30, 30, "is not an option"},
        {"negative", put, -1, 30, "volatilities must be from 0 to 1000"},
        {"above the bound", put, 30, 1000.5, "volatilities must be from 0 to 1000"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        trader.proxy.SetDefVolatility("", r.ticker, D(r.mm), D(r.pos));
        packets = trader.Pump();
        EXPECT_TRUE(All<Remote::DefVolatilityResponse>(packets).empty());
        const auto messages = All<Remote::NewMessageResponse>(packets);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0]->Messages.at(0).Text.find(r.message), std::string::npos)
            << messages[0]->Messages.at(0).Text;
        EXPECT_TRUE(All<Remote::NewMessageResponse>(other.Pump()).empty());
    }
    auto expected = before;
    expected[call] = {31.5, 33.25};
    EXPECT_EQ(B().DefVolatilities("trader"), expected);

    // A user who owns no linked account gets only what it saved.
    other.proxy.SetDefVolatility("", put, D(0), D(12));
    vols = All<Remote::DefVolatilityResponse>(other.Pump());
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0]->Account, "");
    EXPECT_TRUE(All<Remote::DefVolatilityResponse>(trader.Pump()).empty());

    // The next logins get what each saved, the trader's with the demo's.
    clients_.clear();
    for (int k = 0; k < 500 && server_->ConnectionCount() > 0; ++k)
        std::this_thread::sleep_for(10ms);
    Login("trader");
    vols = All<Remote::DefVolatilityResponse>(login_);
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0]->Volatilities.size(), expected.size());
    EXPECT_EQ(vols[0]->Volatilities.at(call), std::make_pair(D(31.5), D(33.25)));
    Login("dave");
    vols = All<Remote::DefVolatilityResponse>(login_);
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0]->Account, "");
    ASSERT_EQ(vols[0]->Volatilities.size(), 1u);
    EXPECT_EQ(vols[0]->Volatilities.at(put), std::make_pair(D(0), D(12)));
}

}  // namespace BookTesting
