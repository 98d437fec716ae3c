// The display server over real loopback connections.
#include "Fixture.h"
#include "Platform/Display/Display.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <cstdlib>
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
        display = std::make_unique<Display::Display>(loop, windows, engine);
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
    http::response<http::string_body> Get(const std::string& target, const std::string& host)
    {
        return Client([&] {
            asio::io_context io;
            beast::tcp_stream s(io);
            s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), display->Port()));
            http::request<http::empty_body> req(http::verb::get, target, 11);
            req.set(http::field::host, host);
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

}  // namespace
