#include "Platform/Display/Display.h"

#include "Platform/Display/ClientFiles.h"
#include "Platform/Display/Desktop.h"
#include "Platform/Display/Guard.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/UiLoop.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace Platform::Display {

// The page's socket. The display offers no compression (its batches travel
// on the loopback), so the stream is built without the code for it.
using PageSocket = websocket::stream<beast::tcp_stream, false>;

namespace {

constexpr const char* kDisplaySource = "Display";
constexpr std::size_t kMaxSocketMessage = 256 * 1024;

constexpr const char* kCsp =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string ContentType(std::string_view name)
{
    if (name.ends_with(".html"))
        return "text/html; charset=utf-8";
    if (name.ends_with(".js"))
        return "text/javascript; charset=utf-8";
    if (name.ends_with(".css"))
        return "text/css; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace

// State shared by the UI side and the network thread. The network thread
// touches only `net` and the sockets; the UI side only `desktop`.
struct Display::Impl : std::enable_shared_from_this<Display::Impl> {
    Ui::UiLoop& loop;
    Ui::WindowManager& windows;
    Html::Engine& engine;
    DisplayOptions options;
    Desktop desktop;
    std::string token = MakeToken();
    LaunchTickets tickets{options.launchTicketLifetime};
    std::uint16_t port = 0;
    std::filesystem::path commonCss;
    std::unique_ptr<asio::io_context> net;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::thread thread;
    // Whether a collect is queued on the loop, and whether the watcher call
    // that follows the display's own collect is to be ignored.
    bool collectQueued = false;
    bool ownCollect = false;
    bool running = false;
    // On the network thread: connections that have not presented the token,
    // the pause timer of a failing accept, and the refusals not yet reported
    // (one line a second at most).
    std::map<std::uint64_t, std::function<void()>> untrusted;  // by age: a closer each
    std::uint64_t nextConnection = 1;
    std::optional<asio::steady_timer> acceptPause;
    bool acceptFailing = false;
    std::chrono::steady_clock::time_point lastRefusalReport{};
    std::size_t unreportedRefusals = 0;

    void ReportRefusal(const std::string& reason)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastRefusalReport < std::chrono::seconds(1)) {
            ++unreportedRefusals;
            return;
        }
        lastRefusalReport = now;
        std::string text = "a request was refused: " + reason;
        if (unreportedRefusals)
            text += " (and " + std::to_string(unreportedRefusals) + " more since the last report)";
        unreportedRefusals = 0;
        Ui::ReportError(kDisplaySource, text);
    }

    // Something ran or changed: a collect follows as soon as the loop is
    // idle, behind the work already queued (the rest of a hand-off, input
    // that came with it), so a burst of work is collected once, after its
    // last piece, and nothing waits for a tick.
    void Changed()
    {
        if (ownCollect) {
            ownCollect = false;
            return;
        }
        if (collectQueued || !running)
            return;
        std::weak_ptr<Impl> weak = weak_from_this();
        collectQueued = loop.Post([weak] {
            if (auto impl = weak.lock()) {
                impl->collectQueued = false;
                if (!impl->running)
                    return;
                // The watcher is called after this work: that call is no
                // news.
                impl->ownCollect = true;
                impl->desktop.Tick();
            }
        });
    }

    Impl(Ui::UiLoop& l, Ui::WindowManager& w, Html::Engine& e, DisplayOptions o)
        : loop(l), windows(w), engine(e), options(o), desktop(w, e)
    {}

    void Accept();
};

namespace {

class Socket : public std::enable_shared_from_this<Socket> {
public:
    Socket(std::shared_ptr<Display::Impl> display, PageSocket ws) : display_(std::move(display)), ws_(std::move(ws)) {}

    template <class Request>
    void Start(Request&& req);
    void Write(std::shared_ptr<const std::string> msg)
    {
        if (closing_)
            return;
        unsent_ += msg->size();
        queue_.push_back(std::move(msg));
        // A page gets a batch only when it asks for one, so an honest page has
        // at most one waiting here. One that keeps asking without reading
        // would have the program hold everything it sends: it is let go.
        if (queue_.size() > 1 && unsent_ > display_->options.maxUnsent) {
            Ui::ReportError(kDisplaySource, "a page asked for changes but read none of them; its connection is closed");
            closing_ = true;
            queue_.erase(queue_.begin() + 1, queue_.end());
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().close(ignored);
            return;
        }
        if (queue_.size() == 1)
            WriteNext();
    }
    void Refuse(const std::string& why)
    {
        Ui::ReportError(kDisplaySource, "a page's message was refused (" + why + "); its connection is closed");
        if (closing_)
            return;
        closing_ = true;
        // The message being written stays until its write completes: its
        // buffer is in use, and the completion takes it off the queue.
        if (!queue_.empty())
            queue_.erase(queue_.begin() + 1, queue_.end());
        auto self = shared_from_this();
        ws_.async_close(websocket::close_code::policy_error, [self](beast::error_code) {});
    }

private:
    void Read();
    void WriteNext()
    {
        auto self = shared_from_this();
        ws_.text(true);
        ws_.async_write(asio::buffer(*queue_.front()), [self](beast::error_code ec, std::size_t) {
            if (ec)
                return self->Gone();
            self->unsent_ -= self->queue_.front()->size();
            self->queue_.pop_front();
            if (!self->queue_.empty())
                self->WriteNext();
        });
    }
    void Gone();

    std::shared_ptr<Display::Impl> display_;
    PageSocket ws_;
    beast::flat_buffer buffer_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t unsent_ = 0;  // bytes of the queue
    // The desktop's session id: set and read on the UI thread only.
    std::shared_ptr<std::uint64_t> session_ = std::make_shared<std::uint64_t>(0);
    bool closing_ = false;
    bool gone_ = false;
};

template <class Request>
void Socket::Start(Request&& req)
{
    ws_.read_message_max(kMaxSocketMessage);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    auto self = shared_from_this();
    auto request = std::make_shared<std::decay_t<Request>>(std::move(req));
    ws_.async_accept(*request, [self, request](beast::error_code ec) {
        if (ec)
            return;
        std::weak_ptr<Socket> weak = self;
        std::weak_ptr<Display::Impl> owner = self->display_;
        auto session = self->session_;
        asio::any_io_executor net = self->ws_.get_executor();
        self->display_->loop.Post([owner, weak, session, net] {
            auto display = owner.lock();
            if (!display || !display->running)
                return;
            *session = display->desktop.Open([weak, net](std::shared_ptr<const std::string> msg) {
                asio::post(net, [weak, msg = std::move(msg)]() mutable {
                    if (auto s = weak.lock())
                        s->Write(std::move(msg));
                });
            });
        });
        self->Read();
    });
}

void Socket::Read()
{
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
        if (ec)
            return self->Gone();
        auto text = std::make_shared<std::string>(beast::buffers_to_string(self->buffer_.data()));
        self->buffer_.consume(self->buffer_.size());
        std::weak_ptr<Socket> weak = self;
        std::weak_ptr<Display::Impl> owner = self->display_;
        auto session = self->session_;
        asio::any_io_executor net = self->ws_.get_executor();
        self->display_->loop.Post([owner, weak, session, net, text] {
            auto display = owner.lock();
            if (!display || !display->running)
                return;
            std::string why;
            if (*session && !display->desktop.Receive(*session, *text, &why)) {
                display->desktop.Close(*session);
                *session = 0;
                asio::post(net, [weak, why] {
                    if (auto s = weak.lock())
                        s->Refuse(why);
                });
            }
        });
        self->Read();
    });
}

void Socket::Gone()
{
    if (gone_)
        return;
    gone_ = true;
    std::weak_ptr<Display::Impl> owner = display_;
    auto session = session_;
    display_->loop.Post([owner, session] {
        auto display = owner.lock();
        if (display && *session)
            display->desktop.Close(*session);
        *session = 0;
    });
}

// One HTTP connection: requests until it upgrades to the socket or ends.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(std::shared_ptr<Display::Impl> display, tcp::socket socket)
        : display_(std::move(display)), stream_(std::move(socket)), id_(display_->nextConnection++)
    {}
    ~HttpConnection() { Trust(); }
    // Counts it among the connections without the token until one of its
    // requests shows it; the oldest of those gives way when they are too many.
    void Register()
    {
        std::weak_ptr<HttpConnection> weak = shared_from_this();
        display_->untrusted[id_] = [weak] {
            if (auto c = weak.lock()) {
                beast::error_code ignored;
                c->stream_.socket().close(ignored);
            }
        };
    }
    void Read()
    {
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        parser_->body_limit(0);
        if (trusted_)
            stream_.expires_after(std::chrono::seconds(30));
        else
            stream_.expires_after(display_->options.untrustedTimeout);
        auto self = shared_from_this();
        http::async_read(stream_, buffer_, *parser_, [self](beast::error_code ec, std::size_t) {
            if (!ec)
                self->Handle(self->parser_->release());
        });
    }

private:
    void Handle(http::request<http::empty_body> req)
    {
        Request r;
        const std::string method(req.method_string());
        r.method = method;
        r.target = std::string_view(req.target().data(), req.target().size());
        r.host = std::string_view(req[http::field::host].data(), req[http::field::host].size());
        r.origin = std::string_view(req[http::field::origin].data(), req[http::field::origin].size());
        r.upgrade = websocket::is_upgrade(req);
        // Which of two names would count is up to whoever reads them; such a
        // request is refused before the guard looks at it, so that it spends
        // no launch ticket.
        Decision d;
        if (req.count(http::field::host) != 1) {
            d.verdict = Verdict::Forbidden;
            d.reason = "not one Host header";
        } else {
            d = Guard(display_->token, display_->port, &display_->tickets).Check(r);
        }
        if (d.verdict != Verdict::Forbidden)
            Trust();
        if (d.verdict == Verdict::Socket) {
            stream_.expires_never();
            auto socket = std::make_shared<Socket>(display_, PageSocket(std::move(stream_)));
            socket->Start(std::move(req));
            return;
        }
        http::response<http::string_body> res;
        res.version(req.version());
        res.keep_alive(req.keep_alive());
        res.set(http::field::cache_control, "no-store");
        res.set("Content-Security-Policy", kCsp);
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        res.set("X-Frame-Options", "DENY");
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        if (d.verdict == Verdict::Forbidden) {
            display_->ReportRefusal(d.reason);
            // A refused peer gets no second try on the same connection.
            res.keep_alive(false);
            if (req.count(http::field::host) != 1) {
                res.result(http::status::bad_request);
                res.body() = "Bad request\n";
            } else {
                res.result(http::status::forbidden);
                res.body() = "Forbidden\n";
            }
        } else if (d.verdict == Verdict::Launch) {
            // The ticket is spent: the browser goes on to the page's address,
            // which it keeps to itself from now on.
            res.result(http::status::see_other);
            res.set(http::field::location, "/" + display_->token + "/");
        } else if (d.verdict == Verdict::NotFound) {
            res.result(http::status::not_found);
            res.body() = "Not found\n";
        } else {
            const std::string name = d.verdict == Verdict::Page ? "desktop.html" : d.asset;
            std::optional<std::string> body;
            if (name == "colvane.css")
                body = Html::Engine::ReadFile(display_->commonCss);
            else if (const ClientFile* f = FindClientFile(name))
                body = std::string(reinterpret_cast<const char*>(f->data), f->size);
            if (body) {
                res.result(http::status::ok);
                res.set(http::field::content_type, ContentType(name));
                res.body() = std::move(*body);
            } else {
                res.result(http::status::not_found);
                res.body() = "Not found\n";
            }
        }
        res.prepare_payload();
        auto self = shared_from_this();
        auto shared = std::make_shared<http::response<http::string_body>>(std::move(res));
        http::async_write(stream_, *shared, [self, shared](beast::error_code ec, std::size_t) {
            if (!ec && shared->keep_alive())
                self->Read();
            else
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        });
    }

    // Once a request has presented the token the connection no longer
    // counts against the cap of untrusted ones.
    void Trust()
    {
        if (!trusted_) {
            trusted_ = true;
            display_->untrusted.erase(id_);
        }
    }

    std::shared_ptr<Display::Impl> display_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::uint64_t id_;
    bool trusted_ = false;
};

}  // namespace

void Display::Impl::Accept()
{
    auto self = shared_from_this();
    acceptor->async_accept(*net, [self](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !self->acceptor->is_open())
            return;
        if (ec) {
            // Out of descriptors (or another lasting failure): accepting again
            // at once would spin. Pause, and say so once.
            if (!self->acceptFailing) {
                self->acceptFailing = true;
                Ui::ReportError(kDisplaySource, "cannot accept connections: " + ec.message());
            }
            self->acceptPause.emplace(*self->net, self->options.acceptPause);
            self->acceptPause->async_wait([self](beast::error_code waitEc) {
                if (!waitEc && self->acceptor && self->acceptor->is_open())
                    self->Accept();
            });
            return;
        }
        self->acceptFailing = false;
        // Enough connections are waiting to show the token: the oldest of them
        // is closed, so peers without it can neither take the program's
        // descriptors nor keep the page out.
        while (!self->untrusted.empty() && self->untrusted.size() >= self->options.maxUntrusted) {
            auto closer = std::move(self->untrusted.begin()->second);
            self->untrusted.erase(self->untrusted.begin());
            closer();
            self->ReportRefusal("too many connections without the token");
        }
        // A batch is written when the page asks for it and the page waits
        // for all of it: its last segment must not wait for the page's
        // acknowledgement of the one before (which the page delays).
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto connection = std::make_shared<HttpConnection>(self, std::move(socket));
        connection->Register();
        connection->Read();
        self->Accept();
    });
}

Display::Display(Ui::UiLoop& loop, Ui::WindowManager& windows, Html::Engine& engine, DisplayOptions options)
    : impl_(std::make_shared<Impl>(loop, windows, engine, options))
{}

Display::~Display()
{
    Stop();
}

void Display::Start()
{
    if (impl_->running)
        return;
    impl_->commonCss = impl_->engine.Resolve("Common/colvane.css");
    beast::error_code ec;
    impl_->net = std::make_unique<asio::io_context>(1);
    auto acceptor = std::make_unique<tcp::acceptor>(*impl_->net);
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), impl_->options.port);
    acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        acceptor->bind(endpoint, ec);
    if (!ec)
        acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("The display cannot listen on 127.0.0.1:" + std::to_string(impl_->options.port) +
                                 ": " + ec.message());
    impl_->port = acceptor->local_endpoint().port();
    impl_->acceptor = std::move(acceptor);
    impl_->running = true;
    impl_->Accept();
    impl_->thread = std::thread([impl = impl_.get()] {
        for (;;) {
            try {
                impl->net->run();
                return;
            } catch (...) {
                Ui::ReportCurrentException(kDisplaySource);
            }
        }
    });
    // Changes are collected when something ran or changed, never on a
    // timer of the display's own: an idle program does not wake for it.
    std::weak_ptr<Impl> weak = impl_;
    impl_->loop.SetChangeWatcher([weak] {
        if (auto impl = weak.lock())
            impl->Changed();
    });
    impl_->Changed();
}

void Display::Stop()
{
    if (!impl_->running)
        return;
    impl_->running = false;
    impl_->loop.SetChangeWatcher({});
    asio::post(*impl_->net, [impl = impl_.get()] {
        beast::error_code ec;
        impl->acceptor->close(ec);
        if (impl->acceptPause)
            impl->acceptPause->cancel();
        impl->net->stop();
    });
    if (impl_->thread.joinable())
        impl_->thread.join();
    // The pages' sessions send through the network thread's executor: they go
    // first. Destroying the io_context then destroys every pending handler,
    // with the connections they hold.
    impl_->desktop.CloseAll();
    impl_->acceptor.reset();
    impl_->acceptPause.reset();
    impl_->untrusted.clear();
    impl_->net.reset();
}

std::uint16_t Display::Port() const
{
    return impl_->port;
}

const std::string& Display::Token() const
{
    return impl_->token;
}

std::string Display::Url() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/" + impl_->token + "/";
}

std::string Display::LaunchUrl()
{
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/" + impl_->tickets.Issue() + "/";
}

std::string Display::RedactedUrl() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/<token>/";
}

Desktop& Display::GetDesktop()
{
    return impl_->desktop;
}

std::size_t Display::Pages() const
{
    return impl_->desktop.Sessions();
}

}  // namespace Platform::Display
