// SimServer's book seen from clients: sessions configured as the connect
// sequence does log in over loopback as the demo's users (and users of
// scripted accounts), call PlaceOrder, CancelOrder, CalcGM and
// EnableTransactions, and read what the server sends back.
#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include "Platform/Rpc/Init.h"
#include "SimServer/Book/Margin.h"
#include "SimServer/Market/Market.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

using namespace std::chrono_literals;
using Proxy = Remote::RcfClient<Remote::ISession>;
using Type = Exchange::InstrumentType;
using Status = Exchange::OrderStatusType;
namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

const std::vector<std::string> kUsers = {"trader", "manager", "carol", "dave"};

struct CertSet {
    TestPki::Pki pki;
    std::string serverPem = pki.MakeServer().string();
    std::map<std::string, std::string> clients = [this] {
        std::map<std::string, std::string> out;
        for (const auto& user : kUsers)
            out[user] = pki.MakeClient(user, "pw").string();
        return out;
    }();
};

CertSet& Certs()
{
    static CertSet certs;
    return certs;
}

const pt::ptime kStart(gr::date(2026, 3, 10), pt::hours(9) + pt::minutes(30));

template <class P>
std::shared_ptr<P> As(const Remote::PacketPtr& p)
{
    return std::dynamic_pointer_cast<P>(p);
}

template <class P>
std::vector<std::shared_ptr<P>> All(const Remote::PacketList& packets)
{
    std::vector<std::shared_ptr<P>> out;
    for (const auto& p : packets) {
        if (auto x = As<P>(p))
            out.push_back(std::move(x));
    }
    return out;
}

std::vector<int> Ids(const Remote::PacketList& packets, bool withFeed = false)
{
    std::vector<int> ids;
    for (const auto& p : packets) {
        if (withFeed || (p->GetPacketId() != 5 && p->GetPacketId() != 0))
            ids.push_back(p->GetPacketId());
    }
    return ids;
}

Remote::Decimal D(double v)
{
    return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw);
}

// One client session.
struct Client {
    explicit Client(const RCF::TcpEndpoint& endpoint, const std::string& user) : proxy(endpoint)
    {
        RCF::ClientStub& stub = proxy.getClientStub();
        stub.setConnectTimeoutMs(5000);
        stub.setRemoteCallTimeoutMs(5000);
        stub.setAutoReconnect(false);
        stub.instantiateTransport();
        stub.getTransport().setMaxIncomingMessageLength(104857600);
        stub.setCertificate(std::make_shared<RCF::PemCertificate>(Certs().clients.at(user), "pw"));
        stub.setTransportProtocol(RCF::Tp_Ssl);
        stub.setEnableCompression(true);
        stub.setDefaultCallingSemantics(RCF::Oneway);
        stub.connect();
        const auto r = proxy.Login(RCF::Twoway, user, 20753, 20445, pt::ptime());
        EXPECT_EQ(r.Result, Remote::LoginResultEnum::Success) << user;
    }
    // One-way calls arrive in order before the next two-way call.
    Remote::PacketList Pump() { return proxy.PumpNDO(RCF::Twoway); }

    Remote::PacketList Place(const std::string& account, const std::string& ticker, double price, double shares,
                             const std::string& group = "")
    {
        proxy.PlaceOrder(account, ticker, D(price), D(shares), "test", group);
        return Pump();
    }

    Proxy proxy;
};

// What a session's packets say about its accounts, checked as they come:
// a position's shares are what it held at login and the fills since; an
// order's rest is its shares less its fills; after a final status (canceled,
// filled, rejected) an order's status never changes (a refused cancel is
// answered by status 9 without changing it).
struct Ledger {
    struct OrderSeen {
        std::string Account, Ticker;
        double Shares = 0, Filled = 0;
        std::int64_t ID = 0;
        std::vector<int> Statuses;
        std::vector<std::string> Replies;  // reasons of refused cancels
    };
    using Key = std::pair<std::string, std::string>;  // account, ticker

    std::map<Core::Uuid, OrderSeen> orders;
    std::map<std::int64_t, Core::Uuid> byId;
    std::map<Key, double> opening, fills, positions;
    std::map<std::string, Remote::UpdateAccountResponse> accounts;
    std::vector<Exchange::TradeData> trades;
    std::vector<std::string> faults;
    std::vector<std::string> cancelReplies;  // status 9 of orders never seen

    double Held(const std::string& account, const std::string& ticker) const
    {
        auto it = positions.find({account, ticker});
        return it == positions.end() ? 0 : it->second;
    }

    static bool Final(int s) { return s == Status::Canceled || s == Status::Filled || s == Status::Rejected; }

    void Take(const Remote::PacketList& packets)
    {
        for (const auto& p : packets)
            Take(*p);
    }

    void Take(const Remote::IPacket& p)
    {
        if (auto* a = dynamic_cast<const Remote::AddAccountResponse*>(&p)) {
            for (const auto& pos : a->Positions) {
                const Key k{a->Account.Number, pos.Ticker};
                opening[k] = pos.Shares.ToDouble() - fills[k];
                positions[k] = pos.Shares.ToDouble();
            }
        } else if (auto* o = dynamic_cast<const Remote::AddOrderResponse*>(&p)) {
            OrderSeen& seen = orders[o->Order.OrderId];
            seen.Account = o->Order.Account;
            seen.Ticker = o->Order.Ticker;
            seen.Shares = o->Order.Shares.ToDouble();
            seen.Statuses.push_back(o->Order.Status);
        } else if (auto* u = dynamic_cast<const Remote::UpdateOrderResponse*>(&p)) {
            auto it = orders.find(u->OrderId);
            if (it == orders.end()) {
                if (u->Status == Status::CancelFailed)
                    cancelReplies.push_back(u->Comment);
                else
                    faults.push_back("a status of an order never announced");
                return;
            }
            OrderSeen& seen = it->second;
            if (u->Status == Status::CancelFailed) {
                if (!Final(seen.Statuses.back()))
                    faults.push_back("status 9 for a working order");
                seen.Replies.push_back(u->Comment);
                return;
            }
            if (Final(seen.Statuses.back()))
                faults.push_back("status " + std::to_string(u->Status) + " after a final one");
            seen.Statuses.push_back(u->Status);
            if (u->Status == Status::Pending) {
                seen.ID = u->ID;
                byId[u->ID] = u->OrderId;
            }
            if (u->Status == Status::PartFilled &&
                std::abs(u->SharesRest.ToDouble() - (seen.Shares - seen.Filled)) > 1e-9)
                faults.push_back("rest is not shares less fills");
            if (u->Status == Status::Filled && std::abs(seen.Shares - seen.Filled) > 1e-9)
                faults.push_back("filled before all its shares were");
        } else if (auto* t = dynamic_cast<const Remote::AddTradeResponse*>(&p)) {
            trades.push_back(t->Trade);
            auto id = byId.find(t->Trade.OrderID);
            if (id == byId.end()) {
                faults.push_back("a trade of an unknown order");
                return;
            }
            OrderSeen& seen = orders[id->second];
            seen.Filled += t->Trade.Shares.ToDouble();
            if ((seen.Shares > 0) != (t->Trade.Shares.ToDouble() > 0) || std::abs(seen.Filled) > std::abs(seen.Shares))
                faults.push_back("a fill beyond the order");
            fills[{t->Account, t->Trade.Ticker}] += t->Trade.Shares.ToDouble();
        } else if (auto* pos = dynamic_cast<const Remote::PositionResponse*>(&p)) {
            const Key k{pos->Account, pos->Position.Ticker};
            positions[k] = pos->Position.Shares.ToDouble();
            if (std::abs(positions[k] - (opening[k] + fills[k])) > 1e-9)
                faults.push_back("position " + k.second + " is not its opening shares and its fills");
        } else if (auto* a = dynamic_cast<const Remote::UpdateAccountResponse*>(&p)) {
            Remote::UpdateAccountResponse& kept = accounts[a->Account];
            using U = Remote::UpdateAccountResponse;
            kept.ChangedMask |= a->ChangedMask;
            if (a->ChangedMask & U::MoneyBit)
                kept.Money = a->Money;
            if (a->ChangedMask & U::GMBit)
                kept.GM = a->GM;
            if (a->ChangedMask & U::MoneyFreeBit)
                kept.MoneyFree = a->MoneyFree;
            if (a->ChangedMask & U::FeeBit)
                kept.Fee = a->Fee;
            if (a->ChangedMask & U::VMBit)
                kept.VM = a->VM;
            if (a->ChangedMask & U::TransactionCountBit)
                kept.TransactionCount = a->TransactionCount;
        }
    }

    // The statuses of the one order of these packets.
    static std::vector<int> StatusesOf(const Remote::PacketList& packets)
    {
        Ledger l;
        l.Take(packets);
        return l.orders.size() == 1 ? l.orders.begin()->second.Statuses : std::vector<int>{};
    }
};

class BookTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(7); }

    void TearDown() override
    {
        clients_.clear();
        server_->Stop();
    }

    void Restart(std::uint64_t seed, std::chrono::milliseconds tick = 100ms)
    {
        clients_.clear();
        if (server_)
            server_->Stop();
        SimServer::Options o;
        o.CertificateFile = Certs().serverPem;
        o.CaFile = Certs().pki.CaFile().string();
        o.Market = SimServer::Market::MarketOptions{.Seed = seed, .Tick = tick, .Instruments = 0, .Now = kStart};
        o.Book = SimServer::Book::BookOptions{.Seed = seed};
        o.Book->VMEvery = 10 * tick;
        server_ = std::make_unique<SimServer::Server>(o);
        server_->AddUser("trader", {.Rights = {"admin"}});
        server_->AddUser("manager", {.Rights = {"admin", "accountMgr"}});
        server_->AddUser("carol", {.Rights = {"accountMgr"}});
        server_->AddUser("dave", {});
        // The walk moves when the test steps it.
        server_->GetMarket()->SetPaused(true);
        server_->Start();
    }

    // Logs in and keeps the packets of the login.
    Client& Login(const std::string& user)
    {
        clients_.push_back(std::make_unique<Client>(server_->Endpoint(), user));
        login_ = clients_.back()->Pump();
        return *clients_.back();
    }

    SimServer::Market::Market& M() { return *server_->GetMarket(); }
    SimServer::Book::Book& B() { return *server_->GetBook(); }
    const SimServer::Market::SimInstrument& I(const std::string& ticker) { return *M().GetUniverse().Find(ticker); }

    // The first futures of the index (most liquid, step 10).
    std::string Futures()
    {
        for (const auto& i : M().GetUniverse().Instruments) {
            if (i.Type == Type::Futures && i.Parent >= 0 && M().GetUniverse().Instruments[i.Parent].Ticker == "SXI")
                return i.Ticker;
        }
        return {};
    }

    // The stand-alone futures without options (it walks; step 0.1).
    std::string Gold()
    {
        for (const auto& i : M().GetUniverse().Instruments) {
            if (i.Type == Type::Futures && i.Ticker.rfind("SXGD", 0) == 0)
                return i.Ticker;
        }
        return {};
    }

    // An entry of a margin request at the price of now.
    Exchange::GMRequest Entry(const std::string& ticker, double shares)
    {
        Exchange::GMRequest e;
        e.Ticker = ticker;
        e.InstrumentType = I(ticker).Type;
        e.Shares = D(shares);
        e.Price = D(M().State(ticker).Price);
        e.AsPosition = true;
        return e;
    }
    // An entry of one contract of a ticker the market may not know.
    static Exchange::GMRequest Bare(const std::string& ticker)
    {
        Exchange::GMRequest e;
        e.Ticker = ticker;
        e.Shares = D(1);
        return e;
    }
    double Margin(const std::vector<Exchange::GMRequest>& entries)
    {
        const auto m = B().Margin(entries);
        EXPECT_TRUE(m.has_value());
        return m.value_or(-1);
    }
    // The call of the index's first futures, of the expiry in five weeks,
    // `offset` strikes above the money.
    std::string Call(int offset)
    {
        const auto& u = M().GetUniverse();
        const auto* futures = u.Find(Futures());
        std::vector<const SimServer::Market::SimInstrument*> calls;
        for (const auto& i : u.Instruments) {
            if (i.Type == Type::Option && !i.IsPut && i.ExpDate == u.Expiries[2] &&
                u.Instruments[i.Parent].Ticker == futures->Ticker)
                calls.push_back(&i);
        }
        std::sort(calls.begin(), calls.end(), [](auto* a, auto* b) { return a->Strike < b->Strike; });
        std::size_t atm = 0;
        for (std::size_t k = 0; k < calls.size(); ++k) {
            if (std::abs(calls[k]->Strike - futures->StartPrice) < std::abs(calls[atm]->Strike - futures->StartPrice))
                atm = k;
        }
        return calls.at(atm + offset)->Ticker;
    }

    // Empty accounts: T-1 of dave, T-2 of carol, T-3 of dave without
    // transactions.
    void AddTestAccounts()
    {
        ASSERT_TRUE(B().AddAccount({"T-1", "Dave", {"dave"}, 100000, true}));
        ASSERT_TRUE(B().AddAccount({"T-2", "Carol", {"carol"}, 100000, true}));
        ASSERT_TRUE(B().AddAccount({"T-3", "Dave", {"dave"}, 100000, false}));
    }

    RCF::RcfInit init_;
    std::unique_ptr<SimServer::Server> server_;
    std::vector<std::unique_ptr<Client>> clients_;
    Remote::PacketList login_;
};

TEST_F(BookTest, TheDemoUsersGetTheirAccountsAtEveryLoginAfterTheMarket)
{
    Login("trader");
    EXPECT_EQ(Ids(login_, true), (std::vector<int>{0, 37, 36, 3, 4, 35, 22, 8, 22, 8, 28, 2}));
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

}  // namespace

namespace {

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

}  // namespace
