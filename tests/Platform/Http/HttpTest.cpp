#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Platform/Http/HttpRequest.h"
#include "Platform/Http/Json.h"
#include "SimServer/ListServer.h"
#include "SimServer/Pki/TestPki.h"

namespace {

using namespace Platform::Http;

TEST(HttpUrl, ParsesWhatTheListRequestNeeds)
{
    struct Case {
        const char* text;
        bool https;
        const char* host;
        int port;
        const char* target;
    } cases[] = {
        {"http://127.0.0.1:21080/requestsrv", false, "127.0.0.1", 21080, "/requestsrv"},
        {"https://servers.example/list?x=1", true, "servers.example", 443, "/list?x=1"},
        {"http://host", false, "host", 80, "/"},
        {"http://[::1]:8080?a", false, "::1", 8080, "/?a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Url url = ParseUrl(c.text);
        EXPECT_EQ(url.Https, c.https);
        EXPECT_EQ(url.Host, c.host);
        EXPECT_EQ(url.Port, c.port);
        EXPECT_EQ(url.Target, c.target);
    }
    for (const char* bad : {"ftp://host/", "http://", "http://host:0/", "http://host:65536/", "http://u@host/",
                            "http://host/a b", "http://host/#frag", "http://host:x/"})
        EXPECT_THROW(ParseUrl(bad), HttpError) << bad;
}

TEST(HttpUrl, QueryValuesArePercentEncoded)
{
    EXPECT_EQ(PercentEncode("a&b c=d/é~._-"), "a%26b%20c%3Dd%2F%C3%A9~._-");
    EXPECT_EQ(QueryString({{"login", "x&y"}, {"v", "2.7.53"}}), "login=x%26y&v=2.7.53");
}

TEST(HttpUrl, LoopbackHosts)
{
    for (const char* host : {"localhost", "127.0.0.1", "127.5.0.1", "::1", "[::1]"})
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    for (const char* host : {"10.0.0.1", "example.com", "localhost.example", "0.0.0.0"})
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
}

TEST(Json, SyntaxErrorsCarryLineAndColumn)
{
    struct Case {
        const char* text;
        std::size_t line;
        std::size_t column;
    } cases[] = {
        {"[1,]", 1, 4}, {"[\n  {\"a\": }\n]", 2, 9}, {"[1] x", 1, 5}, {"[1", 1, 3}, {"", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseJson(c.text);
            FAIL();
        } catch (const JsonSyntaxError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Column(), c.column);
            EXPECT_FALSE(e.Reason().empty());
        }
    }
    EXPECT_EQ(ParseJson(" [1, \"x\"] \n").as_array().size(), 2u);
}

TEST(HttpGet, ReturnsStatusAndBodyOfAnyReply)
{
    SimServer::ListServer server;
    server.Start();
    server.SetBody("[{\"x\":1}]");
    Response ok = Get(ParseUrl(server.Url() + "?login=a%26b"));
    EXPECT_EQ(ok.Status, 200);
    EXPECT_EQ(ok.Body, "[{\"x\":1}]");
    EXPECT_EQ(server.Targets().back(), "/requestsrv?login=a%26b");

    Response missing = Get(ParseUrl("http://127.0.0.1:" + std::to_string(server.Port()) + "/other"));
    EXPECT_EQ(missing.Status, 404);
    server.Stop();

    Options quick;
    quick.Timeout = std::chrono::milliseconds(2000);
    EXPECT_THROW(Get(ParseUrl(server.Url()), quick), HttpError);  // nobody listens any more
}

// A peer that writes what a test says on each connection it accepts.
class RawPeer {
public:
    explicit RawPeer(std::function<void(int fd, const std::atomic<bool>& stop)> talk) : talk_(std::move(talk))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t size = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &size);
        port_ = ntohs(addr.sin_port);
        ::listen(listen_, 4);
        thread_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::accept(listen_, nullptr, nullptr);
                if (fd < 0)
                    return;
                ++accepted_;
                char request[4096];
                (void)::recv(fd, request, sizeof request, 0);
                talk_(fd, stop_);
                ::close(fd);
            }
        });
    }
    ~RawPeer()
    {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/requestsrv"; }
    int Accepted() const { return accepted_; }

private:
    std::function<void(int, const std::atomic<bool>&)> talk_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

void Send(int fd, const std::string& text)
{
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// One byte at a time, slowly, until told to stop or the reader goes.
void Trickle(int fd, const std::atomic<bool>& stop)
{
    for (int i = 0; i < 200 && !stop; ++i) {
        if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST(HttpGet, AHostileListServerNeitherHoldsTheCallerNorFloodsIt)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::function<void(int, const std::atomic<bool>&)> talk;
    };
    const Case cases[] = {
        {"a body that trickles",
         [](int fd, const std::atomic<bool>& stop) {
             Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
             Trickle(fd, stop);
         }},
        {"a header that never ends",
         [](int fd, const std::atomic<bool>& stop) {
             Send(fd, "HTTP/1.1 200 OK\r\nX-Slow: ");
             Trickle(fd, stop);
         }},
        {"a body above the limit",
         [](int fd, const std::atomic<bool>& stop) {
             Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\n\r\n");
             const std::string block(1 << 16, '[');
             for (int i = 0; i < 400 && !stop; ++i)
                 if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0)
                     return;
         }},
        {"a header above the limit",
         [](int fd, const std::atomic<bool>&) {
             Send(fd, "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n[]");
         }},
    };
    Options options;
    options.Timeout = 600ms;
    options.MaxBodyBytes = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(c.talk);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(Get(ParseUrl(peer.Url()), options), HttpError);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }

    // A redirect is a reply like any other: not followed.
    RawPeer redirecting([](int fd, const std::atomic<bool>&) {
        Send(fd, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/evil\r\nContent-Length: 0\r\n\r\n");
    });
    Response moved = Get(ParseUrl(redirecting.Url()), options);
    EXPECT_EQ(moved.Status, 302);
    EXPECT_EQ(redirecting.Accepted(), 1);
}

TEST(HttpGet, HttpsRefusesAServerItCannotVerify)
{
    // A plain-HTTP peer cannot complete a TLS handshake: a failure, never a reply.
    SimServer::ListServer server;
    server.Start();
    Options quick;
    quick.Timeout = std::chrono::milliseconds(2000);
    EXPECT_THROW(Get(ParseUrl("https://127.0.0.1:" + std::to_string(server.Port()) + "/requestsrv"), quick), HttpError);
}

// A list served over HTTPS by a certificate of a throw-away CA: read when
// the CA is trusted and the certificate names the host, refused otherwise.
TEST(HttpGet, HttpsReadsOnlyAVerifiedServerOfTheRightName)
{
    TestPki::Pki pki;
    Options trusting;
    trusting.Timeout = std::chrono::milliseconds(5000);
    trusting.CaFile = pki.CaFile().string();

    SimServer::ListServer good;
    good.UseTls(pki.MakeServer().string());  // names localhost and 127.0.0.1
    good.Start();
    good.SetBody("[{\"x\":2}]");
    ASSERT_EQ(good.Url().substr(0, 8), "https://");
    Response ok = Get(ParseUrl(good.Url() + "?login=a"), trusting);
    EXPECT_EQ(ok.Status, 200);
    EXPECT_EQ(ok.Body, "[{\"x\":2}]");
    EXPECT_EQ(good.Targets().back(), "/requestsrv?login=a");

    // The same server without its CA trusted.
    Options untrusting = trusting;
    untrusting.CaFile.clear();
    EXPECT_THROW(Get(ParseUrl(good.Url()), untrusting), HttpError);

    // A certificate of the trusted CA, but for another host.
    SimServer::ListServer elsewhere;
    elsewhere.UseTls(pki.MakeServer("servers.example", {}, false).string());
    elsewhere.Start();
    EXPECT_THROW(Get(ParseUrl(elsewhere.Url()), trusting), HttpError);
    EXPECT_TRUE(elsewhere.Targets().empty());
}

}  // namespace
