// SimServer's book seen from clients: sessions configured as the connect
// sequence does log in over loopback as the demo's users (and users of
// scripted accounts), call PlaceOrder, CancelOrder, CalcGM and
// EnableTransactions, and read what the server sends back.
#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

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

class BookTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(7); }

    void TearDown() override
    {
        clients_.clear();
        server_->Stop();
    }

    void Restart(std::uint64_t seed)
    {
        clients_.clear();
        if (server_)
            server_->Stop();
        SimServer::Options o;
        o.CertificateFile = Certs().serverPem;
        o.CaFile = Certs().pki.CaFile().string();
        o.Market = SimServer::Market::MarketOptions{.Seed = seed, .Tick = 100ms, .Instruments = 0, .Now = kStart};
        o.Book = SimServer::Book::BookOptions{.Seed = seed};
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

}  // namespace
