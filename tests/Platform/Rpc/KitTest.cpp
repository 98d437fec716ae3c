// The remote-call kit's calls end to end on loopback: two-way and one-way calls,
// timeouts, errors, reply limits, connecting, refusing and dropping
// connections, and stopping.
#include "tests/Platform/Rpc/KitFixture.h"

namespace KitTesting {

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

}  // namespace KitTesting
