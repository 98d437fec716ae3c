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

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum EchoMethod : int { Echo = 0, Sleep = 1, Fail = 2, Note = 3, Big = 4, Peer = 5, Compressed = 6, FailWithId = 7 };

// Shared PKI for the suite: making keys costs a few milliseconds each.
struct CertSet {
    TestPki::Pki pki;
    TestPki::Pki otherCa{"Unknown CA"};
    std::string serverPem = pki.MakeServer().string();
    std::string clientPem = pki.MakeClient("alice", "secret").string();
};

CertSet& SharedCerts()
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
};

TEST_F(KitTest, TwoWayCallOverTlsWithCompression)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->connect();
    EXPECT_TRUE(stub->isConnected());
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Echo, std::string("hello")), "hello");
    std::string large(300000, 'z');
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Echo, large), large);
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Peer), "alice");
    EXPECT_TRUE(stub->call<bool>(RCF::Twoway, Compressed));
    stub->disconnect();
    EXPECT_FALSE(stub->isConnected());
}

TEST_F(KitTest, WithoutCompressionToo)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->setEnableCompression(false);
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Echo, std::string("plain")), "plain");
    EXPECT_FALSE(stub->call<bool>(RCF::Twoway, Compressed));
}

TEST_F(KitTest, OneWayCallsReturnWhenWritten)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->connect();
    // The default semantics is one-way: no reply is awaited, the result of a
    // method with a result is a default value.
    const auto start = Clock::now();
    EXPECT_EQ(stub->call<std::uint32_t>(RCF::CallOptions(), Sleep, std::uint32_t{1000}), 0u);
    stub->call<void>(RCF::CallOptions(), Note, std::string("one"));
    stub->call<void>(RCF::Oneway, Note, std::string("two"));
    EXPECT_LT(Clock::now() - start, 500ms);  // the server is still sleeping
    {
        std::lock_guard lock(mutex_);
        EXPECT_TRUE(notes_.empty());
    }
    ASSERT_TRUE(WaitForNotes(2));
    EXPECT_EQ(notes_, (std::vector<std::string>{"one", "two"}));
}

TEST_F(KitTest, TwoWayCallTimesOut)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->setRemoteCallTimeoutMs(300);
    stub->connect();
    const auto start = Clock::now();
    try {
        stub->call<std::uint32_t>(RCF::Twoway, Sleep, std::uint32_t{5000});
        FAIL();
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_CallTimeout);
    }
    EXPECT_LT(Clock::now() - start, 3000ms);
    EXPECT_FALSE(stub->isConnected());
    // Automatic reconnection is off: the next call fails at once.
    try {
        stub->call<std::string>(RCF::Twoway, Echo, std::string("x"));
        FAIL();
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_NotConnected);
    }
    stub->connect();
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Echo, std::string("again")), "again");
}

TEST_F(KitTest, ServerErrorArrivesAsRemoteException)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    try {
        stub->call<void>(RCF::Twoway, Fail);
        FAIL();
    } catch (const RCF::RemoteException& e) {
        EXPECT_STREQ(e.what(), "boom from the server");
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_Server);
    }
    // The connection stays usable.
    EXPECT_TRUE(stub->isConnected());
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Echo, std::string("still")), "still");
    // An unknown method and an unknown interface are server errors too.
    EXPECT_THROW(stub->call<void>(RCF::Twoway, 99), RCF::RemoteException);
    RCF::ClientStub other("NoSuchInterface", RCF::TcpEndpoint("127.0.0.1", server_->getPort()));
    other.setTransportProtocol(RCF::Tp_Ssl);
    other.setCertificate(std::make_shared<RCF::PemCertificate>(Certs().clientPem, "secret"));
    EXPECT_THROW(other.call<void>(RCF::Twoway, 0), RCF::RemoteException);
}

TEST_F(KitTest, ServerCannotPassItsErrorOffAsALocalCertificateFailure)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    struct Case {
        std::int32_t sent, seen;
    };
    for (const Case c : {Case{RCF::RcfError_CertificateLoad, RCF::RcfError_Server},
                         Case{RCF::RcfError_Protocol, RCF::RcfError_Protocol}}) {
        try {
            stub->call<void>(RCF::Twoway, FailWithId, c.sent);
            FAIL();
        } catch (const RCF::RemoteException& e) {
            EXPECT_EQ(e.GetErrorId(), c.seen) << c.sent;
        }
    }
}

TEST_F(KitTest, ReplyAboveTheIncomingLimitFailsTheCall)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->setEnableCompression(false);
    stub->getTransport().setMaxIncomingMessageLength(1000);
    try {
        stub->call<std::string>(RCF::Twoway, Big, std::uint32_t{5000});
        FAIL();
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_MessageTooLarge);
    }
    // Compressed, the frame is small but the message is not.
    auto stub2 = Client(Certs().clientPem);
    stub2->getTransport().setMaxIncomingMessageLength(1000);
    try {
        stub2->call<std::string>(RCF::Twoway, Big, std::uint32_t{5000});
        FAIL();
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_MessageTooLarge);
    }
}

TEST_F(KitTest, CertificateThatCannotBeLoadedIsError22)
{
    server_->start();
    auto& c = Certs();
    TestPki::ClientOptions noKey;
    noKey.OmitKey = true;
    const std::string withoutKey = c.pki.MakeClient("alice", noKey).string();
    const std::string garbage = c.pki.WriteFile("garbage.pem", "not a certificate").string();
    struct Case {
        std::string file, password;
    } cases[] = {
        {"", ""},  // empty path, as the client sends when none is set
        {(c.pki.Folder() / "missing.pem").string(), "secret"},  // no such file
        {c.clientPem, "wrong"},  // wrong pass phrase
        {c.clientPem, ""},  // no pass phrase
        {withoutKey, "secret"},  // no key in the file
        {garbage, "secret"},  // no certificate in the file
    };
    for (const auto& k : cases) {
        auto stub = Client(k.file, k.password);
        EXPECT_EQ(ConnectError(*stub), RCF::RcfError_CertificateLoad) << k.file << " / " << k.password;
        EXPECT_FALSE(stub->isConnected());
    }
    auto none = Client(c.clientPem);
    none->setCertificate(nullptr);
    EXPECT_EQ(ConnectError(*none), RCF::RcfError_CertificateLoad);
}

TEST_F(KitTest, ClientCertificateFromAnotherCaIsRefused)
{
    server_->start();
    // The client trusts the server's CA but holds a certificate of another CA.
    TestPki::ClientOptions o;
    o.Password = "pw";
    o.IncludeCa = false;
    std::string foreign = Certs().otherCa.MakeClient("alice", o).string();
    std::string pem = Certs()
                          .otherCa
                          .WriteFile("foreign-with-ca.pem",
                                     [&] {
                                         std::ifstream a(foreign), b(Certs().pki.CaFile());
                                         std::stringstream ss;
                                         ss << a.rdbuf() << b.rdbuf();
                                         return ss.str();
                                     }())
                          .string();
    auto stub = Client(pem, "pw");
    int error = ConnectError(*stub);
    EXPECT_TRUE(error == RCF::RcfError_Tls || error == RCF::RcfError_ConnectionClosed) << error;
    EXPECT_FALSE(stub->isConnected());
}

TEST_F(KitTest, ExpiredClientCertificateIsRefused)
{
    server_->start();
    TestPki::ClientOptions o;
    o.Password = "pw";
    o.ValidDays = -1;
    auto stub = Client(Certs().pki.MakeClient("alice", o).string(), "pw");
    int error = ConnectError(*stub);
    EXPECT_TRUE(error == RCF::RcfError_Tls || error == RCF::RcfError_ConnectionClosed) << error;
}

TEST_F(KitTest, ServerCertificateFromAnUnknownCaIsRefused)
{
    // The server presents a certificate of a CA the client does not trust.
    server_->stop();
    server_ = std::make_unique<RCF::RcfServer>(RCF::TcpEndpoint("127.0.0.1", 0));
    server_->setCertificate(std::make_shared<RCF::PemCertificate>(Certs().otherCa.MakeServer().string(), ""));
    server_->setCaCertificateFile(Certs().pki.CaFile().string());
    server_->bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
    server_->start();
    auto stub = Client(Certs().clientPem);
    EXPECT_EQ(ConnectError(*stub), RCF::RcfError_Tls);
    EXPECT_FALSE(stub->isConnected());
}

TEST_F(KitTest, AClientCertificateCannotActAsServerCertificate)
{
    // A certificate of the right CA but issued for client use only.
    server_->stop();
    TestPki::ClientOptions o;
    std::string clientAsServer = Certs().pki.MakeClient("localhost", o).string();
    server_ = std::make_unique<RCF::RcfServer>(RCF::TcpEndpoint("127.0.0.1", 0));
    server_->setCertificate(std::make_shared<RCF::PemCertificate>(clientAsServer, ""));
    server_->setCaCertificateFile(Certs().pki.CaFile().string());
    server_->bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
    server_->start();
    auto stub = Client(Certs().clientPem);
    EXPECT_EQ(ConnectError(*stub), RCF::RcfError_Tls);
}

TEST_F(KitTest, ServerNameIsVerifiedByDefault)
{
    auto& c = Certs();
    const std::string loopback = c.pki.MakeServer();  // names localhost and 127.0.0.1
    const std::string elsewhere = c.pki.MakeServer("elsewhere.example", "", false);
    struct Case {
        std::string serverPem, host;
        int error;
    } cases[] = {
        {loopback, "127.0.0.1", 0},
        {loopback, "localhost", 0},
        {elsewhere, "127.0.0.1", RCF::RcfError_Tls},
        {elsewhere, "localhost", RCF::RcfError_Tls},
    };
    for (const auto& k : cases) {
        RestartWith(k.serverPem);
        auto stub = Client(c.clientPem, "secret", k.host);
        EXPECT_EQ(ConnectError(*stub), k.error) << k.serverPem << " at " << k.host;
        EXPECT_EQ(stub->isConnected(), k.error == 0);
    }
    // Turned off explicitly, the chain alone counts.
    auto lenient = Client(c.clientPem);
    lenient->setVerifyServerHostName(false);
    EXPECT_EQ(ConnectError(*lenient), 0);
}

TEST_F(KitTest, TheCasOfTheCertificateFileAreTheOnlyOnesTrusted)
{
    // A "public root" in the system store signed the server's certificate.
    TestPki::TempDir emptyDir;
    ASSERT_EQ(::setenv("SSL_CERT_FILE", Certs().otherCa.CaFile().c_str(), 1), 0);
    ASSERT_EQ(::setenv("SSL_CERT_DIR", emptyDir.Path().c_str(), 1), 0);
    RestartWith(Certs().otherCa.MakeServer());
    // The client's file carries its own CA: the system store is not used.
    auto withCa = Client(Certs().clientPem);
    EXPECT_EQ(ConnectError(*withCa), RCF::RcfError_Tls);
    // A file without CA certificates trusts the system store.
    TestPki::ClientOptions o;
    o.Password = "secret";
    o.IncludeCa = false;
    auto withoutCa = Client(Certs().pki.MakeClient("alice", o).string());
    EXPECT_EQ(ConnectError(*withoutCa), 0);
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
}

TEST_F(KitTest, ADamagedCaInTheCertificateFileDoesNotWidenTheTrust)
{
    // The file's CA block is cut short: the file is refused rather than read
    // as one without a CA, which would trust the system store instead.
    TestPki::TempDir emptyDir;
    ASSERT_EQ(::setenv("SSL_CERT_FILE", Certs().otherCa.CaFile().c_str(), 1), 0);
    ASSERT_EQ(::setenv("SSL_CERT_DIR", emptyDir.Path().c_str(), 1), 0);
    RestartWith(Certs().otherCa.MakeServer());
    TestPki::ClientOptions o;
    o.Password = "secret";
    o.IncludeCa = false;
    const auto own = Certs().pki.MakeClient("alice", o);
    std::stringstream ca;
    ca << std::ifstream(Certs().pki.CaFile()).rdbuf();
    {
        std::ofstream out(own, std::ios::app);
        out << ca.str().substr(0, ca.str().size() / 2);
    }
    auto stub = Client(own.string());
    EXPECT_EQ(ConnectError(*stub), RCF::RcfError_CertificateLoad);
    EXPECT_FALSE(stub->isConnected());
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
}

TEST_F(KitTest, ClientCertificatesChainOnlyToTheCaFile)
{
    // The server's own file also holds the certificate of another CA (say a
    // public intermediate); a client certificate of that CA is still refused.
    std::string serverPem;
    {
        std::ifstream a(Certs().pki.MakeServer()), b(Certs().otherCa.CaFile());
        std::stringstream ss;
        ss << a.rdbuf() << b.rdbuf();
        serverPem = Certs().pki.WriteFile("server-with-foreign-ca.pem", ss.str(), true).string();
    }
    RestartWith(serverPem);
    TestPki::ClientOptions o;
    o.Password = "pw";
    o.IncludeCa = false;
    std::string foreign = Certs().otherCa.MakeClient("alice", o).string();
    std::ifstream a(foreign), b(Certs().pki.CaFile());
    std::stringstream ss;
    ss << a.rdbuf() << b.rdbuf();
    auto stub = Client(Certs().otherCa.WriteFile("foreign-alice.pem", ss.str(), true).string(), "pw");
    const int error = ConnectError(*stub);
    EXPECT_TRUE(error == RCF::RcfError_Tls || error == RCF::RcfError_ConnectionClosed) << error;
    // The server's own client is served as before.
    EXPECT_EQ(ConnectError(*Client(Certs().clientPem)), 0);
}

TEST_F(KitTest, ConnectToAClosedPortFails)
{
    server_->start();
    const int port = server_->getPort();
    server_->stop();
    RCF::ClientStub stub("Echo", RCF::TcpEndpoint("127.0.0.1", port));
    stub.setTransportProtocol(RCF::Tp_Ssl);
    stub.setCertificate(std::make_shared<RCF::PemCertificate>(Certs().clientPem, "secret"));
    EXPECT_EQ(ConnectError(stub), RCF::RcfError_ConnectFailed);
}

TEST_F(KitTest, RefusingAndDroppingConnections)
{
    server_->start();
    server_->setRefuseConnections(true);
    auto stub = Client(Certs().clientPem);
    EXPECT_EQ(ConnectError(*stub), RCF::RcfError_ConnectFailed);
    server_->setRefuseConnections(false);
    EXPECT_EQ(ConnectError(*stub), 0);
    stub->disconnect();
    server_->setDropOnAccept(true);
    int error = ConnectError(*stub);
    EXPECT_TRUE(error == RCF::RcfError_Tls || error == RCF::RcfError_ConnectionClosed) << error;
    server_->setDropOnAccept(false);
    EXPECT_EQ(ConnectError(*stub), 0);
}

TEST_F(KitTest, ServerClosingTheConnectionFailsTheNextTwoWayCall)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->connect();
    server_->closeAllConnections();
    for (int i = 0; i < 50 && server_->getConnectionCount() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_THROW(stub->call<std::string>(RCF::Twoway, Echo, std::string("x")), RCF::Exception);
    EXPECT_FALSE(stub->isConnected());
}

TEST_F(KitTest, ConnectNeedsInit)
{
    server_->start();
    RCF::deinit();  // undo the fixture's init for this test
    auto stub = Client(Certs().clientPem);
    EXPECT_EQ(ConnectError(*stub), RCF::RcfError_NotInitialised);
    RCF::init();
}

TEST_F(KitTest, InitIsReferenceCounted)
{
    EXPECT_TRUE(RCF::isInitialised());
    RCF::init();
    RCF::deinit();
    EXPECT_TRUE(RCF::isInitialised());
    {
        RCF::RcfInit nested;
        EXPECT_TRUE(RCF::isInitialised());
    }
    EXPECT_TRUE(RCF::isInitialised());
}

TEST_F(KitTest, ConnectTimeOutOnASilentPeer)
{
    // A listening socket that is never accepted from: the kernel completes
    // the TCP handshake, the TLS handshake gets no answer.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    RCF::ClientStub stub("Echo", RCF::TcpEndpoint("127.0.0.1", ntohs(addr.sin_port)));
    stub.setTransportProtocol(RCF::Tp_Ssl);
    stub.setConnectTimeoutMs(300);
    stub.setCertificate(std::make_shared<RCF::PemCertificate>(Certs().clientPem, "secret"));
    const auto start = Clock::now();
    EXPECT_EQ(ConnectError(stub), RCF::RcfError_ConnectTimeout);
    EXPECT_LT(Clock::now() - start, 3000ms);
    EXPECT_GE(Clock::now() - start, 250ms);
    ::close(fd);
}

TEST_F(KitTest, ClearTransportWorksForTools)
{
    RCF::RcfServer clear(RCF::TcpEndpoint("127.0.0.1", 0));
    clear.setTransportProtocol(RCF::Tp_Clear);
    clear.bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
    clear.start();
    RCF::ClientStub stub("Echo", RCF::TcpEndpoint("127.0.0.1", clear.getPort()));
    stub.setEnableCompression(true);
    EXPECT_EQ(stub.call<std::string>(RCF::Twoway, Echo, std::string("clear")), "clear");
    EXPECT_EQ(stub.call<std::string>(RCF::Twoway, Peer), "");
    clear.stop();
}

// The descriptors this process holds.
std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// A plain TCP connection to the loopback port; -1 on failure.
int RawConnect(int port)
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
bool ClosedByPeerWithin(int fd, std::chrono::milliseconds limit)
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

TEST_F(KitTest, ThreadThatCannotStartLeavesNoDescriptorBehind)
{
    server_->start();
    const std::size_t before = OpenDescriptors();
    server_->setFailConnectionThreads(3);
    for (int i = 0; i < 3; ++i) {
        auto stub = Client(Certs().clientPem);
        stub->setConnectTimeoutMs(2000);
        EXPECT_NE(ConnectError(*stub), 0);
    }
    for (int i = 0; i < 100 && OpenDescriptors() > before; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(OpenDescriptors(), before);
    auto stub = Client(Certs().clientPem);
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Echo, std::string("served")), "served");
}

TEST_F(KitTest, SilentPeersTimeOutAndTheCapRefusesTheExcess)
{
    // Long enough for a real handshake on a busy machine.
    server_->setHandshakeTimeout(1500ms);
    server_->setFrameTimeout(1500ms);
    server_->setMaxConnections(3);
    server_->start();
    auto real = Client(Certs().clientPem);
    real->connect();
    // Two peers that never start the handshake.
    const int silent = RawConnect(server_->getPort());
    const int alsoSilent = RawConnect(server_->getPort());
    ASSERT_GE(silent, 0);
    ASSERT_GE(alsoSilent, 0);
    for (int i = 0; i < 100 && server_->getConnectionCount() < 3; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server_->getConnectionCount(), 3u);
    // One more takes the place of the oldest silent one, while the real
    // client is still served.
    const int excess = RawConnect(server_->getPort());
    ASSERT_GE(excess, 0);
    EXPECT_TRUE(ClosedByPeerWithin(silent, 1000ms));
    EXPECT_EQ(real->call<std::string>(RCF::Twoway, Echo, std::string("still")), "still");
    // The handshake time-out ends the other silent ones.
    const auto start = Clock::now();
    EXPECT_TRUE(ClosedByPeerWithin(alsoSilent, 10000ms));
    EXPECT_TRUE(ClosedByPeerWithin(excess, 10000ms));
    EXPECT_GE(Clock::now() - start, 500ms);
    // A served client that waits between requests is not a silent one.
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(real->call<std::string>(RCF::Twoway, Echo, std::string("later")), "later");
    for (int fd : {silent, alsoSilent, excess})
        ::close(fd);
}

TEST_F(KitTest, PeersThatNeverAuthenticateCannotKeepAClientOut)
{
    server_->setMaxConnections(4);
    server_->start();
    const int port = server_->getPort();
    // Four silent peers, each reopened as soon as the server drops it.
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::vector<int> fds;
        while (!stop) {
            while (fds.size() < 4) {
                const int fd = RawConnect(port);
                if (fd < 0)
                    break;
                fds.push_back(fd);
            }
            for (auto it = fds.begin(); it != fds.end();) {
                pollfd p{*it, POLLIN, 0};
                char buf[64];
                if (::poll(&p, 1, 0) > 0 && ::recv(*it, buf, sizeof buf, MSG_DONTWAIT) <= 0) {
                    ::close(*it);
                    it = fds.erase(it);
                } else {
                    ++it;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        for (int fd : fds)
            ::close(fd);
    });
    for (int i = 0; i < 100 && server_->getConnectionCount() < 4; ++i)
        std::this_thread::sleep_for(10ms);
    // A client that has not sent its first bytes when the flood reopens is
    // as silent as the flood's peers and may give way once, on a busy machine;
    // one that tries again gets in.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        std::string answer;
        for (int attempt = 0; attempt < 3 && answer.empty(); ++attempt) {
            try {
                auto real = Client(Certs().clientPem);
                real->connect();
                answer = real->call<std::string>(RCF::Twoway, Echo, std::string("in"));
            } catch (const RCF::Exception& e) {
                if (attempt == 2)
                    ADD_FAILURE() << e.what();
            }
        }
        EXPECT_EQ(answer, "in");
    }
    stop = true;
    flood.join();
}

TEST_F(KitTest, RequestsShareOneMemoryBudgetAcrossConnections)
{
    RCF::RcfServer clear(RCF::TcpEndpoint("127.0.0.1", 0));
    clear.setTransportProtocol(RCF::Tp_Clear);
    // Room for two small requests at a time (each may take what decoding
    // it is allowed, about 16 MiB).
    clear.setMemoryBudget(std::size_t(40) << 20);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    clear.bind("Echo", [&](RCF::ServerCall& call) {
        const int now = ++inside;
        for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {}
        std::uint32_t ms = 0;
        call.in() & ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        call.out() & ms;
        --inside;
    });
    clear.start();
    std::vector<std::thread> callers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            RCF::ClientStub stub("Echo", RCF::TcpEndpoint("127.0.0.1", clear.getPort()));
            stub.setRemoteCallTimeoutMs(10000);
            if (stub.call<std::uint32_t>(RCF::Twoway, Sleep, std::uint32_t(300)) == 300u)
                ++answered;
        });
    }
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(answered, 4);
    EXPECT_LE(most, 2);
    clear.stop();
}

// A TLS 1.2 client that resumes its session (as a reconnecting client may)
// is taken back, not ended with an alert.
TEST_F(KitTest, ATlsSessionIsResumed)
{
    server_->start();
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    static char password[] = "secret";
    SSL_CTX_set_default_passwd_cb_userdata(ctx, password);
    ASSERT_EQ(SSL_CTX_use_certificate_chain_file(ctx, Certs().clientPem.c_str()), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey_file(ctx, Certs().clientPem.c_str(), SSL_FILETYPE_PEM), 1);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // One handshake, resuming `previous` when given; the session, and
    // whether it was a resumption.
    auto handshake = [&](SSL_SESSION* previous, bool& resumed) -> SSL_SESSION* {
        const int fd = RawConnect(server_->getPort());
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (previous)
            SSL_set_session(ssl, previous);
        SSL_SESSION* session = nullptr;
        if (SSL_connect(ssl) == 1) {
            char byte = 0;
            SSL_read(ssl, &byte, 1);  // the welcome: the handshake is done on both sides
            resumed = SSL_session_reused(ssl) == 1;
            session = SSL_get1_session(ssl);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
        return session;
    };
    bool resumed = false;
    SSL_SESSION* first = handshake(nullptr, resumed);
    ASSERT_NE(first, nullptr);
    SSL_SESSION* second = handshake(first, resumed);
    EXPECT_NE(second, nullptr);
    EXPECT_TRUE(resumed);
    SSL_SESSION_free(first);
    if (second)
        SSL_SESSION_free(second);
    SSL_CTX_free(ctx);
}

TEST_F(KitTest, AFrameOnceBegunMustKeepArriving)
{
    RCF::RcfServer clear(RCF::TcpEndpoint("127.0.0.1", 0));
    clear.setTransportProtocol(RCF::Tp_Clear);
    clear.setFrameTimeout(300ms);
    clear.bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
    clear.start();
    const int idle = RawConnect(clear.getPort());
    const int half = RawConnect(clear.getPort());
    ASSERT_GE(idle, 0);
    ASSERT_GE(half, 0);
    const char prefix[2] = {'\x10', '\x00'};  // half of a frame length
    ASSERT_EQ(::send(half, prefix, sizeof prefix, MSG_NOSIGNAL), 2);
    EXPECT_TRUE(ClosedByPeerWithin(half, 5000ms));
    // Waiting for a request has no limit (the welcome is read and dropped).
    EXPECT_FALSE(ClosedByPeerWithin(idle, 900ms));
    ::close(idle);
    ::close(half);
    clear.stop();
}

TEST_F(KitTest, PortOutsideTheRangeIsRefused)
{
    for (int port : {-1, 65536, 70000}) {
        RCF::RcfServer bad(RCF::TcpEndpoint("127.0.0.1", port));
        bad.setTransportProtocol(RCF::Tp_Clear);
        EXPECT_THROW(bad.start(), RCF::Exception) << port;
        EXPECT_FALSE(bad.isStarted());
    }
}

TEST_F(KitTest, StopEndsSleepingCallsAndConnections)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->setRemoteCallTimeoutMs(10000);
    stub->connect();
    std::thread caller([&] {
        // Stopping wakes the sleeping call: its reply may still go out before
        // the connection is closed, or the connection closes first.
        try {
            stub->call<std::uint32_t>(RCF::Twoway, Sleep, std::uint32_t{60000});
        } catch (const RCF::Exception&) {}
    });
    std::this_thread::sleep_for(100ms);
    const auto start = Clock::now();
    server_->stop();
    caller.join();
    EXPECT_LT(Clock::now() - start, 3000ms);
}

}  // namespace
