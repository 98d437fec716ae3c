// The remote-call kit's server against peers that misbehave: silent, never
// authenticating or slow to send a frame, the cap on connections, the shared
// memory budget and the descriptors left behind.
#include "tests/Platform/Rpc/KitFixture.h"

namespace KitTesting {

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

}  // namespace KitTesting
