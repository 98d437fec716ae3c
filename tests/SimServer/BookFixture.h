#pragma once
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

namespace BookTesting {

using namespace std::chrono_literals;
using Proxy = Remote::RcfClient<Remote::ISession>;
using Type = Exchange::InstrumentType;
using Status = Exchange::OrderStatusType;
namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

inline const std::vector<std::string> kUsers = {"trader", "manager", "carol", "dave"};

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

inline CertSet& Certs()
{
    static CertSet certs;
    return certs;
}

inline const pt::ptime kStart(gr::date(2026, 3, 10), pt::hours(9) + pt::minutes(30));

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

inline std::vector<int> Ids(const Remote::PacketList& packets, bool withFeed = false)
{
    std::vector<int> ids;
    for (const auto& p : packets) {
        if (withFeed || (p->GetPacketId() != 5 && p->GetPacketId() != 0))
            ids.push_back(p->GetPacketId());
    }
    return ids;
}

inline Remote::Decimal D(double v)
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

}  // namespace BookTesting
