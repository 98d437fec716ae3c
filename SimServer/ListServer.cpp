#include "SimServer/ListServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace SimServer {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

std::string ServerListJson(const std::vector<ListedServer>& servers)
{
    boost::json::array list;
    for (const ListedServer& s : servers) {
        list.push_back(boost::json::object{{"name", s.Name},
                                           {"ip", s.IP},
                                           {"port", std::to_string(s.Port)},
                                           {"gm_ip", s.IP},
                                           {"gm_port", std::to_string(s.Port)},
                                           {"history_ip", s.IP},
                                           {"history_port", std::to_string(s.Port)},
                                           {"default", s.IsDefault ? 1 : 0}});
    }
    return boost::json::serialize(list);
}

struct ListServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::string address;
    int port = 0;
    mutable std::mutex mutex;
    std::string body = "[]";
    int status = 200;
    std::vector<std::string> targets;
    std::optional<asio::ssl::context> tls;

    void Accept()
    {
        acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open())
                return;
            if (!ec)
                Serve(std::move(socket));
            Accept();
        });
    }

    // Each connection is served asynchronously and must be done within the
    // time-out: a silent peer holds up nobody else.
    static constexpr std::chrono::seconds kTimeout{5};

    template <class Stream>
    struct Exchange : std::enable_shared_from_this<Exchange<Stream>> {
        Impl& impl;
        Stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;

        template <class... Args>
        Exchange(Impl& i, Args&&... args) : impl(i), stream(std::forward<Args>(args)...)
        {}
        void Read()
        {
            beast::get_lowest_layer(stream).expires_after(kTimeout);
            http::async_read(stream, buffer, request,
                             [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
                                 if (!ec)
                                     self->Answer();
                             });
        }
        void Answer()
        {
            {
                std::lock_guard<std::mutex> lock(impl.mutex);
                impl.targets.emplace_back(request.target());
                const bool known = request.target().starts_with("/requestsrv");
                response.result(known ? impl.status : 404);
                response.body() = known ? impl.body : "<html><body>Not found</body></html>";
            }
            response.version(11);
            response.set(http::field::content_type, "application/json");
            response.set(http::field::connection, "close");
            response.prepare_payload();
            http::async_write(
                stream, response,
                [self = this->shared_from_this()](boost::system::error_code, std::size_t) { self->Close(); });
        }
        void Close()
        {
            if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
                boost::system::error_code ec;
                stream.socket().shutdown(tcp::socket::shutdown_both, ec);
            } else {
                stream.async_shutdown([self = this->shared_from_this()](boost::system::error_code) {});
            }
        }
    };

    void Serve(tcp::socket socket)
    {
        if (!tls) {
            std::make_shared<Exchange<beast::tcp_stream>>(*this, std::move(socket))->Read();
            return;
        }
        auto exchange =
            std::make_shared<Exchange<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket), *tls);
        beast::get_lowest_layer(exchange->stream).expires_after(kTimeout);
        exchange->stream.async_handshake(asio::ssl::stream_base::server, [exchange](boost::system::error_code ec) {
            if (!ec)  // else the peer refused our certificate, or spoke no TLS
                exchange->Read();
        });
    }
};

ListServer::ListServer(std::string address, int port) : impl_(std::make_unique<Impl>())
{
    impl_->address = std::move(address);
    impl_->port = port;
}

ListServer::~ListServer()
{
    Stop();
}

void ListServer::UseTls(const std::string& pemFile)
{
    impl_->tls.emplace(asio::ssl::context::tls_server);
    impl_->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                            asio::ssl::context::no_tlsv1_1);
    impl_->tls->use_certificate_chain_file(pemFile);
    impl_->tls->use_private_key_file(pemFile, asio::ssl::context::pem);
}

void ListServer::Start()
{
    tcp::endpoint endpoint(asio::ip::make_address(impl_->address), static_cast<unsigned short>(impl_->port));
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->Accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

void ListServer::Stop()
{
    if (!impl_->thread.joinable())
        return;
    asio::post(impl_->io, [this] {
        boost::system::error_code ec;
        impl_->acceptor.close(ec);
    });
    impl_->io.stop();
    impl_->thread.join();
}

int ListServer::Port() const
{
    return impl_->port;
}

std::string ListServer::Url() const
{
    return (impl_->tls ? "https://" : "http://") + impl_->address + ":" + std::to_string(impl_->port) + "/requestsrv";
}

void ListServer::SetBody(std::string body, int status)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->body = std::move(body);
    impl_->status = status;
}

std::vector<std::string> ListServer::Targets() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->targets;
}

}  // namespace SimServer
