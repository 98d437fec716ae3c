#pragma once
// SimServer's market seen from a client: a session proxy configured as the
// connect sequence does logs in over loopback, pumps and decodes what the
// market sends (the universe at login, ticks, books, time packets).
#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include "Platform/Rpc/Init.h"
#include "SimServer/Market/Market.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace MarketTesting {

using namespace std::chrono_literals;
using Proxy = Remote::RcfClient<Remote::ISession>;
using Type = Exchange::InstrumentType;
using Tick = Exchange::Tick;
namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

struct CertSet {
    TestPki::Pki pki;
    std::string serverPem = pki.MakeServer().string();
    std::string alice = pki.MakeClient("alice", "alice-pw").string();
};

inline CertSet& Certs()
{
    static CertSet certs;
    return certs;
}

// A Tuesday morning: the market's clock starts there.
inline const pt::ptime kStart(gr::date(2026, 3, 10), pt::hours(9) + pt::minutes(30));

template <class P>
std::shared_ptr<P> As(const Remote::PacketPtr& p)
{
    return std::dynamic_pointer_cast<P>(p);
}

// The order book of one request id as a client keeps it: levels by id,
// replaced by each row that arrives.
using Book = std::map<std::int64_t, Exchange::MarketDepthRecord>;

class MarketTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(7); }

    void TearDown() override
    {
        proxy_.reset();
        server_->Stop();
    }

    void Restart(std::uint64_t seed, std::chrono::milliseconds timeEvery = 0ms,
                 std::chrono::milliseconds barMinute = 60000ms, std::size_t options = 0)
    {
        if (server_)
            server_->Stop();
        SimServer::Options o;
        o.CertificateFile = Certs().serverPem;
        o.CaFile = Certs().pki.CaFile().string();
        o.Market = SimServer::Market::MarketOptions{
            .Seed = seed, .Tick = 100ms, .Instruments = options, .Now = kStart, .BarMinute = barMinute};
        o.TimePacketEvery = timeEvery;
        server_ = std::make_unique<SimServer::Server>(o);
        server_->AddUser("alice", {});
        // The walk moves when the test steps it.
        server_->GetMarket()->SetPaused(true);
        server_->Start();
    }

    // Logs in and returns the packets of the login.
    Remote::PacketList Login()
    {
        Connect();
        auto r = proxy_->Login(RCF::Twoway, "alice", 20753, 20445, pt::ptime());
        EXPECT_EQ(r.Result, Remote::LoginResultEnum::Success);
        return proxy_->PumpNDO(RCF::Twoway);
    }

    void Connect()
    {
        proxy_ = std::make_unique<Proxy>(server_->Endpoint());
        RCF::ClientStub& stub = proxy_->getClientStub();
        stub.setConnectTimeoutMs(5000);
        stub.setRemoteCallTimeoutMs(5000);
        stub.setAutoReconnect(false);
        stub.instantiateTransport();
        stub.getTransport().setMaxIncomingMessageLength(104857600);
        stub.setCertificate(std::make_shared<RCF::PemCertificate>(Certs().alice, "alice-pw"));
        stub.setTransportProtocol(RCF::Tp_Ssl);
        stub.setEnableCompression(true);
        stub.setDefaultCallingSemantics(RCF::Oneway);
        stub.connect();
    }

    // One-way calls arrive in order before the next two-way call.
    Remote::PacketList Pump() { return proxy_->PumpNDO(RCF::Twoway); }

    // The feed entries of one pump by request id; fails on a second entry
    // of one request id.
    std::map<std::uint16_t, Remote::FeedSubscriptionData> Feed(const Remote::PacketList& packets)
    {
        std::map<std::uint16_t, Remote::FeedSubscriptionData> out;
        int feeds = 0;
        for (const auto& p : packets) {
            if (auto f = As<Remote::FeedResponse>(p)) {
                ++feeds;
                for (const auto& e : f->Subscriptions)
                    EXPECT_TRUE(out.emplace(e.RequestId, e).second) << "two entries of request " << e.RequestId;
            }
        }
        EXPECT_LE(feeds, 1);
        return out;
    }

    const SimServer::Market::Universe& U() { return server_->GetMarket()->GetUniverse(); }

    RCF::RcfInit init_;
    std::unique_ptr<SimServer::Server> server_;
    std::unique_ptr<Proxy> proxy_;
};

// Every record of a packet-3 tree with its parent.
inline void Walk(const Exchange::InstrumentDataEx& r, const Exchange::InstrumentDataEx* parent,
                 std::vector<std::pair<const Exchange::InstrumentDataEx*, const Exchange::InstrumentDataEx*>>& out)
{
    out.emplace_back(&r, parent);
    for (const auto& d : r.Derived)
        Walk(d, &r, out);
}

}  // namespace MarketTesting
