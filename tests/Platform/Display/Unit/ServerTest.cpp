// The display server over real loopback connections.
#include "tests/Platform/Display/Unit/Fixture.h"
#include "Platform/Display/Display.h"
#include "Platform/Ui/ErrorReport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

using namespace DisplayTest;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ::testing::HasSubstr;

namespace {

class ServerFixture : public DesktopFixture {
protected:
    std::unique_ptr<Display::Display> display;
    void SetUp() override
    {
        if (const char* source = std::getenv("COLVANE_SOURCE_DIR"))
            engine.SetFormsFolder(std::filesystem::path(source) / "Forms");
        Show(MainForm());
        Restart({});
    }
    void Restart(Display::DisplayOptions options)
    {
        display.reset();
        display = std::make_unique<Display::Display>(loop, windows, engine, options);
        display->Start();
    }
    void TearDown() override
    {
        display.reset();
        DesktopFixture::TearDown();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(display->Port()); }
    // Runs a client on its own thread while the UI loop turns here.
    template <class F>
    auto Client(F f)
    {
        auto future = std::async(std::launch::async, f);
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            loop.RunFor(std::chrono::milliseconds(5));
        return future.get();
    }
    // Connects a page's socket with the given Origin (the page's own by
    // default) and makes the handshake; false when it is refused.
    bool OpenSocket(websocket::stream<tcp::socket>& ws, const std::string& origin = {})
    {
        ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), display->Port()));
        const std::string from = origin.empty() ? "http://" + Host() : origin;
        ws.set_option(websocket::stream_base::decorator(
            [from](websocket::request_type& r) { r.set(http::field::origin, from); }));
        beast::error_code ec;
        ws.handshake(Host(), "/" + display->Token() + "/ws", ec);
        return !ec;
    }
    http::response<http::string_body> Get(const std::string& target, const std::string& host,
                                          const std::string& secondHost = {})
    {
        return Client([&] {
            asio::io_context io;
            beast::tcp_stream s(io);
            s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), display->Port()));
            http::request<http::empty_body> req(http::verb::get, target, 11);
            req.set(http::field::host, host);
            if (!secondHost.empty())
                req.insert(http::field::host, secondHost);
            http::write(s, req);
            beast::flat_buffer buf;
            http::response<http::string_body> res;
            http::read(s, buf, res);
            return res;
        });
    }
};

}  // namespace

TEST_F(ServerFixture, ListensOnLoopbackOnly)
{
    EXPECT_THAT(display->Url(), HasSubstr("http://127.0.0.1:"));
    EXPECT_THAT(display->Url(), HasSubstr(display->Token()));
    EXPECT_THAT(display->RedactedUrl(), ::testing::Not(HasSubstr(display->Token())));
}

TEST_F(ServerFixture, ServesThePageWithAStrictPolicyAndRefusesTheRest)
{
    const std::string page = "/" + display->Token() + "/";
    auto ok = Get(page, Host());
    EXPECT_EQ(ok.result(), http::status::ok);
    EXPECT_THAT(ok.body(), HasSubstr("desktop.js"));
    const std::string csp(ok["Content-Security-Policy"]);
    EXPECT_THAT(csp, HasSubstr("default-src 'none'"));
    EXPECT_THAT(csp, HasSubstr("script-src 'self'"));
    EXPECT_THAT(csp, ::testing::Not(HasSubstr("unsafe")));
    EXPECT_EQ(Get(page + "desktop.js", Host()).result(), http::status::ok);
    auto css = Get(page + "colvane.css", Host());  // the forms' shared style sheet
    EXPECT_EQ(css.result(), http::status::ok);
    EXPECT_EQ(css[http::field::content_type], "text/css; charset=utf-8");

    EXPECT_EQ(Get(fmt::format("/{}/", std::string(32, '0')), Host()).result(), http::status::forbidden);
    EXPECT_EQ(Get(fmt::format("/{}/desktop.js", std::string(32, '0')), Host()).result(), http::status::forbidden);
    EXPECT_EQ(Get(page, "attacker.example:" + std::to_string(display->Port())).result(), http::status::forbidden);
    EXPECT_EQ(Get(page + "nothing.js", Host()).result(), http::status::not_found);
    // Two names for the host: which one counts would be the reader's guess.
    EXPECT_EQ(Get(page, Host(), Host()).result(), http::status::bad_request);
    EXPECT_EQ(Get(page, Host(), "attacker.example").result(), http::status::bad_request);
}

// The browser the program starts gets a ticket, not the token: its first
// request is sent on to the page, a second use of the ticket is refused.
TEST_F(ServerFixture, ALaunchTicketIsExchangedForThePageOnce)
{
    const std::string launch = display->LaunchUrl();
    EXPECT_THAT(launch, ::testing::Not(HasSubstr(display->Token())));
    const std::string target = launch.substr(launch.find('/', 7));
    const auto first = Get(target, Host());
    EXPECT_EQ(first.result(), http::status::see_other);
    EXPECT_EQ(first[http::field::location], "/" + display->Token() + "/");
    EXPECT_EQ(Get(std::string(first[http::field::location]), Host()).result(), http::status::ok);
    EXPECT_EQ(Get(target, Host()).result(), http::status::forbidden);
    // A request that is refused (a second Host header) does not spend one.
    const std::string next = display->LaunchUrl();
    const std::string nextTarget = next.substr(next.find('/', 7));
    EXPECT_EQ(Get(nextTarget, Host(), Host()).result(), http::status::bad_request);
    EXPECT_EQ(Get(nextTarget, Host()).result(), http::status::see_other);
    // Each launch has its own ticket, and one left unused lapses.
    Restart({.launchTicketLifetime = std::chrono::milliseconds(100)});
    const std::string stale = display->LaunchUrl();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Get(stale.substr(stale.find('/', 7)), Host()).result(), http::status::forbidden);
}

// Out of descriptors, the server cannot accept what waits in its backlog:
// it pauses between tries (no spinning), says so once, and serves again once
// descriptors are back.
TEST_F(ServerFixture, AcceptingPausesWhileNoDescriptorIsLeft)
{
    std::vector<std::string> reports;
    auto previous = Ui::SetErrorReporter([&](const Ui::ErrorReport& r) { reports.push_back(r.message); });
    std::vector<int> peers;
    for (int i = 0; i < 3; ++i)
        peers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The undefined-behaviour checker verifies a virtual call's object
    // through a pipe the first time it meets its type; with no descriptor
    // left it would take a sound object for a broken one. So the server
    // turns once and the one virtual call of a failed accept (the error's
    // text) is made before the descriptors run out.
    ASSERT_EQ(Get("/" + display->Token() + "/", Host()).result(), http::status::ok);
    (void)beast::error_code(EMFILE, beast::system_category()).message();
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++open;
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = open;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Whatever room is left below the limit is taken: none is left.
    std::vector<int> fillers;
    for (int fd; (fd = ::dup(peers[0])) >= 0;)
        fillers.push_back(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(display->Port());
    for (int fd : peers)
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    ::setrlimit(RLIMIT_NOFILE, &old);
    for (int fd : fillers)
        ::close(fd);
    const auto cpu = [](const rusage& u) {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000L + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
    };
    EXPECT_LT(cpu(after) - cpu(before), 300000L);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const std::string& r) { return r.starts_with("cannot accept connections"); }),
              1);
    EXPECT_EQ(Get("/" + display->Token() + "/", Host()).result(), http::status::ok);
    for (int fd : peers)
        ::close(fd);
    Ui::SetErrorReporter(previous);
}

TEST_F(ServerFixture, PeersWithoutTheTokenAreCappedTimedOutAndReportedSparingly)
{
    Restart({.maxUntrusted = 3, .untrustedTimeout = std::chrono::milliseconds(400)});
    std::vector<std::string> reports;
    auto previous = Ui::SetErrorReporter([&](const Ui::ErrorReport& r) { reports.push_back(r.message); });
    const std::string page = "/" + display->Token() + "/";
    // Ten silent peers: the oldest give way as others come, three stay.
    const int closedEarly = Client([&] {
        asio::io_context io;
        std::vector<tcp::socket> silent;
        for (int i = 0; i < 10; ++i) {
            silent.emplace_back(io);
            silent.back().connect(tcp::endpoint(asio::ip::address_v4::loopback(), display->Port()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        int closed = 0;
        for (auto& s : silent) {
            s.non_blocking(true);
            char c;
            beast::error_code ec;
            s.read_some(asio::buffer(&c, 1), ec);
            closed += ec == asio::error::eof || ec == asio::error::connection_reset ? 1 : 0;
        }
        return closed;
    });
    EXPECT_EQ(closedEarly, 7);
    // The page still loads, and a silent peer is let go after its time.
    EXPECT_EQ(Get(page, Host()).result(), http::status::ok);
    const bool timedOut = Client([&] {
        asio::io_context io;
        tcp::socket s(io);
        s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), display->Port()));
        const auto start = std::chrono::steady_clock::now();
        char c;
        beast::error_code ec;
        s.read_some(asio::buffer(&c, 1), ec);
        return ec && std::chrono::steady_clock::now() - start < std::chrono::seconds(3);
    });
    EXPECT_TRUE(timedOut);
    // Refusals in a burst make one line, not one each.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    reports.clear();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Get("/" + std::string(32, '0') + "/", Host()).result(), http::status::forbidden);
    EXPECT_EQ(reports.size(), 1u);
    Ui::SetErrorReporter(previous);
}

TEST_F(ServerFixture, TheSocketNeedsItsOwnOriginAndClosesOnAHostileMessage)
{
    auto handshake = [&](const std::string& origin) {
        return Client([&] {
            asio::io_context io;
            websocket::stream<tcp::socket> ws(io);
            return OpenSocket(ws, origin);
        });
    };
    EXPECT_FALSE(handshake("http://attacker.example"));
    EXPECT_FALSE(handshake("null"));

    // The page's own origin: hello, then a hostile message ends the connection.
    const std::string result = Client([&] {
        asio::io_context io;
        websocket::stream<tcp::socket> ws(io);
        if (!OpenSocket(ws))
            return std::string("refused");
        beast::flat_buffer buf;
        ws.read(buf);
        std::string hello = beast::buffers_to_string(buf.data());
        ws.write(asio::buffer(std::string(R"({"t":"click","w":12345,"n":1})")));
        buf.clear();
        beast::error_code ec;
        ws.read(buf, ec);
        return hello.substr(0, 13) + "|" + (ec == websocket::error::closed ? "closed" : ec.message());
    });
    EXPECT_EQ(result, R"({"t":"hello",|closed)");
}

// A page that keeps asking for batches but reads none of them (its socket
// is not drained) would make the program hold every batch it sends: past a
// bound, its connection is let go.
TEST_F(ServerFixture, APageThatAsksForBatchesButReadsNoneIsLetGo)
{
    display.reset();
    display = std::make_unique<Display::Display>(loop, windows, engine, Display::DisplayOptions{.maxUnsent = 2 << 20});
    display->Start();
    // A stream of large changes: every "ready" gets a batch of its own.
    const std::string big(32 * 1024, 'x');
    int n = 0;
    const auto timer = loop.SetTimer(
        std::chrono::milliseconds(1), [&] { Find("#result").SetText(big + std::to_string(++n)); }, true);
    const bool dropped = Client([&] {
        asio::io_context io;
        websocket::stream<tcp::socket> ws(io);
        if (!OpenSocket(ws))
            return false;
        beast::flat_buffer buf;
        ws.read(buf);  // the hello, and nothing after it
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        beast::error_code ec;
        while (!ec && std::chrono::steady_clock::now() < end) {
            ws.write(asio::buffer(std::string(R"({"t":"ready"})")), ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return bool(ec);
    });
    loop.KillTimer(timer);
    EXPECT_TRUE(dropped);
    for (int i = 0; i < 100 && display->Pages(); ++i)
        loop.RunFor(std::chrono::milliseconds(10));
    EXPECT_EQ(display->Pages(), 0u);
}

namespace {

// The display collects changes when something ran or changed, not on a timer
// of its own: an idle program's loop runs no handler of the display's.
TEST_F(ServerFixture, AnIdleProgramWakesForNothingAndAChangeIsCollectedOnce)
{
    loop.RunFor(std::chrono::milliseconds(100));  // the collect after the start
    // With a collect on every 8 ms tick this was about 60 handlers.
    EXPECT_EQ(loop.RunFor(std::chrono::milliseconds(500)), 0u);
    Find("body").SetAttribute("data-changed", "1");
    EXPECT_EQ(loop.RunFor(std::chrono::milliseconds(100)), 1u);  // one collect
    windows.SetTitle(main, "Colvane - changed");
    EXPECT_EQ(loop.RunFor(std::chrono::milliseconds(100)), 1u);
    EXPECT_EQ(loop.RunFor(std::chrono::milliseconds(300)), 0u);
}

// A hand-off's changes are collected as soon as the loop has run the work
// queued with it, however soon after the last collect: no tick to wait for.
// A burst of work queued at once is collected once, after its last piece.
TEST_F(ServerFixture, AHandOffIsCollectedAsSoonAsTheLoopIsIdleOnceForABurst)
{
    loop.RunFor(std::chrono::milliseconds(100));  // the collect after the start
    for (int round = 0; round < 3; ++round) {
        loop.Post([&, round] { Find("body").SetAttribute("data-round", std::to_string(round)); });
        EXPECT_EQ(loop.RunPending(), 2u) << "round " << round;  // the hand-off, then its collect
    }
    for (int i = 0; i < 5; ++i)
        loop.Post([&, i] { Find("body").SetAttribute("data-burst", std::to_string(i)); });
    EXPECT_EQ(loop.RunPending(), 6u);
    EXPECT_EQ(loop.RunFor(std::chrono::milliseconds(100)), 0u);
}

}  // namespace
