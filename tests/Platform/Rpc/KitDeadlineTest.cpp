// The remote-call time-out bounds the whole call, not each read or write of
// it: a reply that keeps trickling in and a peer that stops reading both end
// the call at its time-out; a time-out made longer between calls lets the
// next call run past the old one.
#include "tests/Platform/Rpc/KitFixture.h"

#include <cstring>
#include <functional>
#include <vector>

namespace KitTesting {

namespace {

// A peer that speaks the kit's framing by hand over plain TCP: it accepts
// one connection, welcomes the client and then does what serve says with
// the connection until stop is set.
class RawPeer {
public:
    using Serve = std::function<void(int fd, const std::atomic<bool>& stop)>;

    explicit RawPeer(Serve serve)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 1) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, serve = std::move(serve)] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0)
                return;
            // length 3: no frame flags, kind welcome, protocol version 1
            const unsigned char welcome[] = {3, 0, 0, 0, 0, 3, 1};
            if (::send(fd, welcome, sizeof welcome, MSG_NOSIGNAL) == sizeof welcome)
                serve(fd, stop_);
            ::close(fd);
        });
    }
    ~RawPeer()
    {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);  // wakes an accept still waiting
        if (thread_.joinable())
            thread_.join();
        ::close(listen_);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    int Port() const { return port_; }

private:
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::unique_ptr<RCF::ClientStub> ClearClient(int port, unsigned callTimeoutMs)
{
    auto stub = std::make_unique<RCF::ClientStub>("Echo", RCF::TcpEndpoint("127.0.0.1", port));
    stub->setTransportProtocol(RCF::Tp_Clear);
    stub->setConnectTimeoutMs(5000);
    stub->setRemoteCallTimeoutMs(callTimeoutMs);
    stub->setAutoReconnect(false);
    return stub;
}

// The error of f, 0 when it throws none.
int CallError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const RCF::Exception& e) {
        return e.GetErrorId();
    }
    return 0;
}

}  // namespace

TEST_F(KitTest, AReplyThatTricklesInTimesOutAtTheCallsTimeOut)
{
    RawPeer peer([](int fd, const std::atomic<bool>& stop) {
        char request[4096];
        if (::recv(fd, request, sizeof request, 0) <= 0)
            return;
        // A frame of 1000 bytes, one byte every 20 ms: each read gets
        // something long before the time-out, the whole never arrives in it.
        std::vector<unsigned char> reply(4 + 1000, 0);
        reply[0] = 0xE8;
        reply[1] = 0x03;
        for (unsigned char byte : reply) {
            if (stop || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
                return;
            std::this_thread::sleep_for(20ms);
        }
    });
    auto stub = ClearClient(peer.Port(), 300);
    stub->connect();
    const auto start = Clock::now();
    EXPECT_EQ(CallError([&] { stub->call<std::string>(RCF::Twoway, Echo, std::string("x")); }),
              RCF::RcfError_CallTimeout);
    EXPECT_GE(Clock::now() - start, 290ms);
    EXPECT_LT(Clock::now() - start, 2000ms);
    EXPECT_FALSE(stub->isConnected());
}

TEST_F(KitTest, ARequestToAPeerThatStopsReadingTimesOutWhileSending)
{
    RawPeer peer([](int, const std::atomic<bool>& stop) {
        while (!stop)
            std::this_thread::sleep_for(10ms);
    });
    auto stub = ClearClient(peer.Port(), 300);
    stub->connect();
    // Far more than the connection's buffers hold.
    const std::string big(std::size_t{64} << 20, 'n');
    const auto start = Clock::now();
    EXPECT_EQ(CallError([&] { stub->call<void>(RCF::Oneway, Note, big); }), RCF::RcfError_CallTimeout);
    EXPECT_GE(Clock::now() - start, 290ms);
    EXPECT_LT(Clock::now() - start, 3000ms);
    EXPECT_FALSE(stub->isConnected());
}

TEST_F(KitTest, ATimeOutMadeLongerBetweenCallsLetsTheNextCallRunPastTheOldOne)
{
    server_->start();
    auto stub = Client(Certs().clientPem);
    stub->setRemoteCallTimeoutMs(300);
    stub->connect();
    EXPECT_EQ(stub->call<std::string>(RCF::Twoway, Echo, std::string("short")), "short");
    stub->setRemoteCallTimeoutMs(5000);
    EXPECT_EQ(stub->call<std::uint32_t>(RCF::Twoway, Sleep, std::uint32_t{700}), 700u);
    EXPECT_TRUE(stub->isConnected());
}

}  // namespace KitTesting

namespace KitTesting {

namespace {

// Reads one whole frame of the kit from fd into frame; false when the peer went.
bool ReadFrame(int fd, std::vector<unsigned char>& frame)
{
    auto readN = [fd](unsigned char* data, std::size_t n) {
        for (std::size_t got = 0; got < n;) {
            const ssize_t r = ::recv(fd, data + got, n - got, 0);
            if (r <= 0)
                return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    };
    unsigned char prefix[4];
    if (!readN(prefix, 4))
        return false;
    const std::uint32_t length = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | std::uint32_t{prefix[3]} << 24;
    frame.resize(length);
    return readN(frame.data(), length);
}

// The call id of a request frame (flags, kind, version, then the id).
std::uint32_t RequestId(const std::vector<unsigned char>& frame)
{
    std::uint32_t id = 0;
    std::memcpy(&id, frame.data() + 3, sizeof id);
    return id;
}

// A plain frame answering call id with the string text.
std::vector<unsigned char> TextReply(std::uint32_t id, const std::string& text)
{
    std::vector<unsigned char> payload = {0, 2};
    for (int i = 0; i < 4; ++i)
        payload.push_back(static_cast<unsigned char>(id >> (8 * i)));
    payload.push_back(0);
    const auto size = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        payload.push_back(static_cast<unsigned char>(size >> (8 * i)));
    payload.insert(payload.end(), text.begin(), text.end());
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::vector<unsigned char> frame;
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<unsigned char>(length >> (8 * i)));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

bool SendAll(int fd, const std::vector<unsigned char>& bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Two calls wait on one connection, the first from another thread; once
// both requests are in, the peer sends what replies makes of their call
// ids, all at once. The first call's answer (or error text) and the second
// call's error.
struct TwoCalls {
    std::string first;
    int secondError = 0;
};
TwoCalls CallTwiceAgainst(const std::function<std::vector<unsigned char>(std::uint32_t, std::uint32_t)>& replies)
{
    RawPeer peer([&replies](int fd, const std::atomic<bool>&) {
        std::vector<unsigned char> first, second;
        if (!ReadFrame(fd, first) || !ReadFrame(fd, second) ||
            !SendAll(fd, replies(RequestId(first), RequestId(second))))
            return;
        unsigned char byte;
        while (::recv(fd, &byte, 1, 0) > 0) {}
    });
    auto stub = ClearClient(peer.Port(), 5000);
    stub->connect();
    TwoCalls result;
    std::atomic<bool> firstSent{false};
    std::thread firstCall([&] {
        firstSent = true;
        try {
            result.first = stub->call<std::string>(RCF::Twoway, Echo, std::string("a"));
        } catch (const RCF::Exception& e) {
            result.first = e.what();
        }
    });
    while (!firstSent)
        std::this_thread::yield();
    std::this_thread::sleep_for(2ms);
    result.secondError = CallError([&] { stub->call<std::string>(RCF::Twoway, Echo, std::string("b")); });
    firstCall.join();
    return result;
}

std::vector<unsigned char> Joined(std::initializer_list<std::vector<unsigned char>> frames)
{
    std::vector<unsigned char> all;
    for (const auto& frame : frames)
        all.insert(all.end(), frame.begin(), frame.end());
    return all;
}

}  // namespace

// The peer answers the first of two waiting calls and then sends a reply
// nobody asked for, which closes the connection. The first call's answer
// was read whole before that: it reaches its call whichever thread read it,
// and only the unanswered call fails.
TEST_F(KitTest, AnAnswerReadBeforeTheConnectionFailsReachesItsCall)
{
    for (int round = 0; round < 20; ++round) {
        const TwoCalls calls = CallTwiceAgainst([](std::uint32_t first, std::uint32_t second) {
            return Joined({TextReply(first, "first"), TextReply(second + 1000, "stray")});
        });
        EXPECT_EQ(calls.secondError, RCF::RcfError_Protocol) << "round " << round;
        ASSERT_EQ(calls.first, "first") << "round " << round;
    }
}

// The peer answers the first of two waiting calls twice, then the second:
// the repeated answer closes the connection; the first call keeps the
// answer it got first and the second call fails.
TEST_F(KitTest, ARepeatedAnswerClosesTheConnectionAndReplacesNothing)
{
    for (int round = 0; round < 20; ++round) {
        const TwoCalls calls = CallTwiceAgainst([](std::uint32_t first, std::uint32_t second) {
            return Joined({TextReply(first, "one"), TextReply(first, "two"), TextReply(second, "second")});
        });
        EXPECT_EQ(calls.secondError, RCF::RcfError_Protocol) << "round " << round;
        ASSERT_EQ(calls.first, "one") << "round " << round;
    }
}

}  // namespace KitTesting
