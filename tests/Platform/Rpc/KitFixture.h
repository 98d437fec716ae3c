#pragma once
// The remote-call kit end to end on loopback: a toy interface "Echo" served
// by RCF::RcfServer and called through RCF::ClientStub, over TLS with
// throw-away certificates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <openssl/ssl.h>

#include "Platform/Rpc/ClientStub.h"
#include "Platform/Rpc/Init.h"
#include "Platform/Rpc/Server.h"
#include "SimServer/Pki/TestPki.h"

namespace KitTesting {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum EchoMethod : int {
    Echo = 0,
    Sleep = 1,
    Fail = 2,
    Note = 3,
    Big = 4,
    Peer = 5,
    Compressed = 6,
    FailWithId = 7,
    Hold = 8
};

// Shared PKI for the suite: making keys costs a few milliseconds each.
struct CertSet {
    TestPki::Pki pki;
    TestPki::Pki otherCa{"Unknown CA"};
    std::string serverPem = pki.MakeServer().string();
    std::string clientPem = pki.MakeClient("alice", "secret").string();
};

inline CertSet& SharedCerts()
{
    static CertSet certs;
    return certs;
}

class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<RCF::RcfServer>(RCF::TcpEndpoint("127.0.0.1", 0));
        server_->setCertificate(std::make_shared<RCF::PemCertificate>(Certs().serverPem, ""));
        server_->setCaCertificateFile(Certs().pki.CaFile().string());
        server_->bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
    }

    void TearDown() override
    {
        server_->stop();
        EXPECT_EQ(server_->getConnectionCount(), 0u);
    }

    static CertSet& Certs() { return SharedCerts(); }

    void Serve(RCF::ServerCall& call)
    {
        switch (call.getMethodId()) {
        case Echo: {
            std::string s;
            call.in() & s;
            call.out() & s;
            break;
        }
        case Sleep: {
            std::uint32_t ms = 0;
            call.in() & ms;
            call.sleepFor(std::chrono::milliseconds(ms));
            call.out() & ms;
            break;
        }
        case Hold: {
            // Answered after ms, the connection serving on meanwhile.
            std::uint32_t ms = 0;
            call.in() & ms;
            call.holdReplyFor(std::chrono::milliseconds(ms));
            call.out() & ms;
            std::lock_guard lock(mutex_);
            if (holds_++ == 0)
                firstHold_ = Clock::now();
            cv_.notify_all();
            break;
        }
        case Fail: throw RCF::RemoteException("boom from the server");
        case FailWithId: {
            std::int32_t id = 0;
            call.in() & id;
            throw RCF::RemoteException("numbered", id);
        }
        case Note: {
            std::string s;
            call.in() & s;
            std::lock_guard lock(mutex_);
            notes_.push_back(s);
            cv_.notify_all();
            break;
        }
        case Big: {
            std::uint32_t n = 0;
            call.in() & n;
            std::string s(n, 'b');
            call.out() & s;
            break;
        }
        case Peer: {
            std::string cn = call.getSession().getPeerCommonName();
            call.out() & cn;
            break;
        }
        case Compressed: {
            bool compressed = call.isCompressed();
            call.out() & compressed;
            break;
        }
        default: throw RCF::Exception("no such method", RCF::RcfError_Protocol);
        }
    }

    std::unique_ptr<RCF::ClientStub> Client(const std::string& certFile, const std::string& password = "secret",
                                            const std::string& host = "127.0.0.1")
    {
        auto stub = std::make_unique<RCF::ClientStub>("Echo", RCF::TcpEndpoint(host, server_->getPort()));
        stub->setConnectTimeoutMs(5000);
        stub->setRemoteCallTimeoutMs(5000);
        stub->setAutoReconnect(false);
        stub->setTransportProtocol(RCF::Tp_Ssl);
        stub->setEnableCompression(true);
        stub->setCertificate(std::make_shared<RCF::PemCertificate>(certFile, password));
        stub->setDefaultCallingSemantics(RCF::Oneway);
        stub->instantiateTransport();
        stub->getTransport().setMaxIncomingMessageLength(104857600);
        return stub;
    }

    static int ConnectError(RCF::ClientStub& stub)
    {
        try {
            stub.connect();
        } catch (const RCF::Exception& e) {
            return e.GetErrorId();
        }
        return 0;
    }

    bool WaitForNotes(std::size_t n)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 5s, [&] { return notes_.size() >= n; });
    }

    // Replaces the fixture's server by one presenting serverPem.
    void RestartWith(const std::string& serverPem)
    {
        server_->stop();
        server_ = std::make_unique<RCF::RcfServer>(RCF::TcpEndpoint("127.0.0.1", 0));
        server_->setCertificate(std::make_shared<RCF::PemCertificate>(serverPem, ""));
        server_->setCaCertificateFile(Certs().pki.CaFile().string());
        server_->bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
        server_->start();
    }

    RCF::RcfInit init_;
    std::unique_ptr<RCF::RcfServer> server_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> notes_;
    // The held calls served, and when the first was.
    int holds_ = 0;
    Clock::time_point firstHold_;
};

// The descriptors this process holds.
inline std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// A plain TCP connection to the loopback port; -1 on failure.
inline int RawConnect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Whether the peer closes fd within the time (reading and dropping whatever
// it sends before).
inline bool ClosedByPeerWithin(int fd, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    char buf[256];
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0)
            continue;
        if (::recv(fd, buf, sizeof buf, 0) <= 0)
            return true;
    }
    return false;
}

}  // namespace KitTesting
