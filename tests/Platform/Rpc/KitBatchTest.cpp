// Requests that travel together: one-way calls a client holds leave in one
// write, in their order; a server serves every request that one read took
// in, and one cut between two reads.
#include <sys/ioctl.h>

#include <string>
#include <tuple>
#include <vector>

#include "Platform/Rpc/Detail/Wire.h"
#include "tests/Platform/Rpc/KitFixture.h"

namespace KitTesting {

namespace {

// The frame of an uncompressed request of the Echo interface with one text
// argument.
std::string RequestFrame(std::uint32_t callId, bool oneWay, int method, std::string text)
{
    std::string message;
    SF::Archive ar(message);
    std::uint8_t kind = RCF::detail::MsgRequest, version = RCF::detail::kProtocolVersion;
    std::uint8_t flags = oneWay ? RCF::detail::kRequestOneWay : 0;
    std::string interfaceName = "Echo";
    std::int32_t methodId = method;
    ar& kind& version& callId& flags& interfaceName& methodId& text;
    return RCF::detail::EncodeFrame(message, false);
}

bool RecvAll(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return false;
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The next frame's message from fd; empty when none arrives.
std::string ReadMessage(int fd)
{
    unsigned char prefix[4];
    if (!RecvAll(fd, reinterpret_cast<char*>(prefix), sizeof prefix))
        return {};
    std::string payload(RCF::detail::DecodeFrameLength(prefix, 1 << 20), '\0');
    if (!RecvAll(fd, payload.data(), payload.size()))
        return {};
    bool compressed = false;
    return RCF::detail::DecodePayload(payload, 1 << 20, compressed);
}

// The call id and text of an answer holding a text.
std::pair<std::uint32_t, std::string> ReadAnswer(int fd)
{
    const std::string message = ReadMessage(fd);
    SF::Archive ar(message.data(), message.size());
    std::uint8_t kind = 0, status = 0;
    std::uint32_t callId = 0;
    std::string text;
    ar& kind& callId& status& text;
    EXPECT_EQ(kind, RCF::detail::MsgResponse);
    EXPECT_EQ(status, RCF::detail::StatusOk);
    return {callId, text};
}

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// A bare peer in the server's place: it welcomes a clear stub's connection
// and reads nothing but what the test reads, so it sees what the stub
// writes.
struct BarePeer {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int peer = -1;
    std::unique_ptr<RCF::ClientStub> stub;

    BarePeer()
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            return;
        std::thread welcome([&] {
            peer = ::accept(listener, nullptr, nullptr);
            std::string message;
            SF::Archive ar(message);
            std::uint8_t kind = RCF::detail::MsgWelcome, version = RCF::detail::kProtocolVersion;
            ar& kind& version;
            const std::string frame = RCF::detail::EncodeFrame(message, false);
            ::send(peer, frame.data(), frame.size(), MSG_NOSIGNAL);
        });
        stub = std::make_unique<RCF::ClientStub>("Echo", RCF::TcpEndpoint("127.0.0.1", ntohs(addr.sin_port)));
        stub->setTransportProtocol(RCF::Tp_Clear);
        stub->setAutoReconnect(false);
        try {
            stub->connect();
        } catch (const RCF::Exception&) {}
        welcome.join();
    }
    ~BarePeer()
    {
        stub.reset();
        if (peer >= 0)
            ::close(peer);
        ::close(listener);
    }
    bool Connected() const { return peer >= 0 && stub->isConnected(); }
};

}  // namespace

TEST_F(KitTest, HeldOneWayCallsLeaveTogetherWhenSentInTheirOrder)
{
    BarePeer bare;
    ASSERT_TRUE(bare.Connected());
    RCF::ClientStub& stub = *bare.stub;
    const int peer = bare.peer;

    stub.holdOneWayCalls();
    for (const char* text : {"one", "two", "three"})
        stub.call<void>(RCF::Oneway, Note, std::string(text));
    // On loopback a written request is readable at once: none was written.
    EXPECT_FALSE(Readable(peer));
    stub.sendHeldCalls();
    EXPECT_TRUE(Readable(peer));
    std::string all(3 * RequestFrame(0, true, Note, "three").size(), '\0');
    const ssize_t got = ::recv(peer, all.data(), all.size(), MSG_DONTWAIT);
    // The frames as a call each would have framed them.
    EXPECT_EQ(all.substr(0, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
              RequestFrame(1, true, Note, "one") + RequestFrame(2, true, Note, "two") +
                  RequestFrame(3, true, Note, "three"));

    // The hold has ended: a call goes at once again.
    stub.call<void>(RCF::Oneway, Note, std::string("four"));
    EXPECT_TRUE(Readable(peer));
}

TEST_F(KitTest, HeldCallsWhoseConnectionClosesWhileTheyWaitForTheirTurnFail)
{
    BarePeer bare;
    ASSERT_TRUE(bare.Connected());
    RCF::ClientStub& stub = *bare.stub;
    stub.setRemoteCallTimeoutMs(1000);
    ASSERT_TRUE(stub.holdOneWayCalls());
    stub.call<void>(RCF::Oneway, Note, std::string("held"));
    // Another thread's request, which the peer never reads whole, keeps the
    // connection writing until its time-out closes the connection.
    std::thread writer(
        [&] { EXPECT_THROW(stub.call<void>(RCF::Oneway, Note, std::string(32 << 20, 'w')), RCF::Exception); });
    // Once its first bytes have arrived, the held calls wait for it.
    int arrived = 0;
    const auto end = Clock::now() + 5s;
    while (arrived == 0 && Clock::now() < end) {
        ::ioctl(bare.peer, FIONREAD, &arrived);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(arrived, 0);
    try {
        stub.sendHeldCalls();
        ADD_FAILURE() << "held calls of a closed connection reported as sent";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_CallTimeout) << e.what();  // the closing's reason
    }
    writer.join();
    EXPECT_FALSE(stub.isConnected());
}

TEST_F(KitTest, AHeldCallGoesAheadOfTheTwoWayCallOfItsThread)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->holdOneWayCalls();
    stub->call<void>(RCF::Oneway, Note, std::string("a"));
    stub->call<void>(RCF::Oneway, Note, std::string("b"));
    // Served in order: the notes before the echo that answers.
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Echo, std::string("e")), "e");
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(notes_, (std::vector<std::string>{"a", "b"}));
    }
    stub->call<void>(RCF::Oneway, Note, std::string("c"));
    stub->sendHeldCalls();
    ASSERT_TRUE(WaitForNotes(3));
    EXPECT_EQ(notes_, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(KitTest, HeldCallsOfAConnectionClosedMeanwhileFailWhenSent)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->setAutoReconnect(true);
    stub->holdOneWayCalls();
    stub->call<void>(RCF::Oneway, Note, std::string("lost"));
    stub->disconnect();
    // Held after the loss: lost too, not sent alone on a new connection.
    EXPECT_THROW(stub->call<void>(RCF::Oneway, Note, std::string("lost too")), RCF::Exception);
    try {
        stub->sendHeldCalls();
        FAIL() << "held calls of a closed connection reported as sent";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_ConnectionClosed);
    }
    // The next calls go on a new connection; the lost one never arrives.
    stub->call<void>(RCF::Oneway, Note, std::string("after"));
    ASSERT_TRUE(WaitForNotes(1));
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Echo, std::string("e")), "e");
    EXPECT_EQ(notes_, (std::vector<std::string>{"after"}));
}

// A bare client of a clear server: what it sends in one write and in pieces.
class RawRequests : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        clear_.setTransportProtocol(RCF::Tp_Clear);
        clear_.bind("Echo", [this](RCF::ServerCall& call) { Serve(call); });
        clear_.start();
        fd_ = RawConnect(clear_.getPort());
        ASSERT_GE(fd_, 0);
        ASSERT_FALSE(ReadMessage(fd_).empty());  // the welcome
    }
    void TearDown() override
    {
        ::close(fd_);
        clear_.stop();
        KitTest::TearDown();
    }
    void Send(const std::string& bytes)
    {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    RCF::RcfServer clear_{RCF::TcpEndpoint("127.0.0.1", 0)};
    int fd_ = -1;
};

TEST_F(RawRequests, EveryRequestOfOneReadIsServedInOrder)
{
    std::string burst;
    for (std::uint32_t id = 1; id <= 5; ++id)
        burst += RequestFrame(id, false, Echo, "echo " + std::to_string(id));
    Send(burst);
    for (std::uint32_t id = 1; id <= 5; ++id)
        EXPECT_EQ(ReadAnswer(fd_), std::make_pair(id, "echo " + std::to_string(id)));
}

TEST_F(RawRequests, ARequestCutBetweenReadsIsServedWhenItsRestArrives)
{
    const std::string first = RequestFrame(1, false, Echo, "whole");
    const std::string second = RequestFrame(2, false, Echo, std::string(300, 'x'));
    for (const std::size_t cut : {std::size_t{2}, std::size_t{7}, second.size() - 1}) {
        Send(first + second.substr(0, cut));
        EXPECT_EQ(ReadAnswer(fd_), std::make_pair(std::uint32_t{1}, std::string("whole")));
        EXPECT_FALSE(Readable(fd_));
        Send(second.substr(cut));
        EXPECT_EQ(ReadAnswer(fd_), std::make_pair(std::uint32_t{2}, std::string(300, 'x')));
    }
}

TEST_F(RawRequests, RequestsReadWithAHeldOneAreServedBeforeItIsDue)
{
    // The held answer's call and the next in one write: the next is answered
    // first, not after the hold.
    std::string message;
    SF::Archive ar(message);
    std::uint8_t kind = RCF::detail::MsgRequest, version = RCF::detail::kProtocolVersion, flags = 0;
    std::uint32_t callId = 1, ms = 3000;
    std::string interfaceName = "Echo";
    std::int32_t methodId = Hold;
    ar& kind& version& callId& flags& interfaceName& methodId& ms;
    const auto start = Clock::now();
    Send(RCF::detail::EncodeFrame(message, false) + RequestFrame(2, false, Echo, "next"));
    EXPECT_EQ(ReadAnswer(fd_), std::make_pair(std::uint32_t{2}, std::string("next")));
    EXPECT_LT(Clock::now() - start, 2000ms);
}

// A held batch far larger than the connection buffers, to a server that
// takes a while over each call: it is taken in at the pace of its serving,
// each piece within the call time-out, whether the hold ends by itself or
// with a two-way call of its thread. Over clear TCP and TLS.
class LargeHeldBatch : public KitTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(LargeHeldBatch, GoesWholeToAServerThatServesItSlowerThanTheCallTimeOut)
{
    const auto [tls, endsWithTwoWay] = GetParam();
    constexpr std::size_t kCalls = 1000;
    RCF::RcfServer slow{RCF::TcpEndpoint("127.0.0.1", 0)};
    if (tls) {
        slow.setCertificate(std::make_shared<RCF::PemCertificate>(Certs().serverPem, ""));
        slow.setCaCertificateFile(Certs().pki.CaFile().string());
    } else {
        slow.setTransportProtocol(RCF::Tp_Clear);
    }
    std::vector<std::string> seen;  // the connection's thread alone writes it until the end
    slow.bind("Echo", [&](RCF::ServerCall& call) {
        std::string s;
        call.in() & s;
        if (call.getMethodId() == Echo) {
            call.out() & s;
            return;
        }
        seen.push_back(s.substr(0, s.find('|')));
        // The first half slowly; the rest, and the two-way call after it,
        // within the time-out once the last piece is written.
        if (seen.size() <= kCalls / 2)
            std::this_thread::sleep_for(4ms);
    });
    slow.start();
    RCF::ClientStub stub("Echo", RCF::TcpEndpoint("127.0.0.1", slow.getPort()));
    stub.setTransportProtocol(tls ? RCF::Tp_Ssl : RCF::Tp_Clear);
    if (tls)
        stub.setCertificate(std::make_shared<RCF::PemCertificate>(Certs().clientPem, "secret"));
    stub.setAutoReconnect(false);
    // Far less than serving the batch takes (500 calls of 4 ms, then fast).
    stub.setRemoteCallTimeoutMs(1000);
    stub.connect();

    const std::string padding(16 << 10, 'x');  // 16 MB in all, beyond the socket buffers
    std::vector<std::string> sent;
    ASSERT_TRUE(stub.holdOneWayCalls());
    for (std::size_t i = 0; i < kCalls; ++i) {
        sent.push_back(std::to_string(i));
        stub.call<void>(RCF::Oneway, Note, sent.back() + "|" + padding);
    }
    if (endsWithTwoWay) {
        EXPECT_EQ(stub.call<std::string>(RCF::Twoway, Echo, std::string("after")), "after");
        stub.sendHeldCalls();
    } else {
        EXPECT_NO_THROW(stub.sendHeldCalls());
        // Answered once the batch before it is served.
        EXPECT_EQ(stub.call<std::string>(RCF::Twoway, Echo, std::string("after")), "after");
    }
    EXPECT_TRUE(stub.isConnected());
    slow.stop();
    EXPECT_EQ(seen, sent);
}

INSTANTIATE_TEST_SUITE_P(Transports, LargeHeldBatch, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Tls" : "Clear") +
                                 (std::get<1>(info.param) ? "EndedByATwoWayCall" : "EndedBySending");
                         });

}  // namespace KitTesting
