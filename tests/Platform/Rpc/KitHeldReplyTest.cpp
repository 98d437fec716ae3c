// A call whose answer the server holds back, on a connection that other
// threads call through meanwhile: their calls are served and answered first,
// each answer reaching its own call; the connection holds a bounded number of
// such answers; a held call that times out takes its connection with it.
#include <future>
#include <vector>

#include "tests/Platform/Rpc/KitFixture.h"

namespace KitTesting {

// The fixture's server over TLS, or a clear one on the same dispatcher.
class HeldReply : public KitTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        if (GetParam()) {
            server_->start();
            stub_ = Client(Certs().clientPem);
        } else {
            clear_ = std::make_unique<RCF::RcfServer>(RCF::TcpEndpoint("127.0.0.1", 0));
            clear_->setTransportProtocol(RCF::Tp_Clear);
            clear_->bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
            clear_->start();
            stub_ = std::make_unique<RCF::ClientStub>("Echo", RCF::TcpEndpoint("127.0.0.1", clear_->getPort()));
            stub_->setRemoteCallTimeoutMs(5000);
            stub_->setAutoReconnect(false);
            stub_->setEnableCompression(true);
        }
        stub_->connect();
    }
    void TearDown() override
    {
        stub_.reset();
        if (clear_)
            clear_->stop();
        KitTest::TearDown();
    }
    std::future<std::uint32_t> HoldInBackground(std::uint32_t ms)
    {
        return std::async(std::launch::async, [this, ms] { return stub_->call<std::uint32_t>(RCF::Twoway, Hold, ms); });
    }
    // Waits until the server has served this many held calls.
    bool WaitForHolds(int n)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 10s, [&] { return holds_ >= n; });
    }
    std::unique_ptr<RCF::RcfServer> clear_;
    std::unique_ptr<RCF::ClientStub> stub_;
};

TEST_P(HeldReply, CallsFromAnotherThreadAreAnsweredWhileOnesAnswerIsHeld)
{
    const auto start = Clock::now();
    auto held = HoldInBackground(3000);
    // The held request goes first; the echoes follow it on the connection.
    ASSERT_TRUE(WaitForHolds(1));
    for (int i = 0; i < 20; ++i) {
        const std::string text = "echo " + std::to_string(i);
        EXPECT_EQ(stub_->call<std::string>(RCF::Twoway, Echo, text), text);
    }
    EXPECT_EQ(held.wait_for(0s), std::future_status::timeout) << "the echoes waited for the held answer";
    EXPECT_EQ(held.get(), 3000u);
    EXPECT_GE(Clock::now() - start, 2950ms);
    EXPECT_TRUE(stub_->isConnected());
    EXPECT_EQ(stub_->call<std::string>(RCF::Twoway, Echo, std::string("after")), "after");
}

TEST_P(HeldReply, AHeldCallThatTimesOutClosesTheConnectionUnderTheOthers)
{
    stub_->setRemoteCallTimeoutMs(400);
    auto held = HoldInBackground(3000);
    try {
        held.get();
        ADD_FAILURE() << "no time-out";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_CallTimeout);
    }
    EXPECT_FALSE(stub_->isConnected());
    try {
        stub_->call<std::string>(RCF::Twoway, Echo, std::string("x"));
        ADD_FAILURE() << "called through a closed connection";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_NotConnected);
    }
}

TEST_P(HeldReply, AConnectionHoldsABoundedNumberOfAnswers)
{
    std::vector<std::future<std::uint32_t>> held;
    for (std::size_t i = 0; i < RCF::RcfServer::kMaxHeldReplies; ++i)
        held.push_back(HoldInBackground(1000));
    ASSERT_TRUE(WaitForHolds(static_cast<int>(RCF::RcfServer::kMaxHeldReplies)));
    // The server reads on only once the earliest held answer has gone.
    EXPECT_EQ(stub_->call<std::string>(RCF::Twoway, Echo, std::string("behind")), "behind");
    Clock::time_point first;
    {
        std::lock_guard lock(mutex_);
        first = firstHold_;
    }
    EXPECT_GE(Clock::now(), first + 1000ms);
    for (auto& h : held)
        EXPECT_EQ(h.get(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Transports, HeldReply, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Clear"; });

}  // namespace KitTesting
