#include "Platform/Http/HttpRequest.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <openssl/ssl.h>

#include <cctype>
#include <exception>
#include <optional>

namespace Platform::Http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string Url::ToString() const
{
    std::string s = Https ? "https://" : "http://";
    const bool v6 = Host.find(':') != std::string::npos;
    s += v6 ? "[" + Host + "]" : Host;
    if (Port != (Https ? 443 : 80))
        s += ":" + std::to_string(Port);
    return s + Target;
}

Url ParseUrl(std::string_view text)
{
    Url url;
    std::string_view rest;
    auto bad = [&](const char* why) { return HttpError("Bad URL '" + std::string(text) + "': " + why); };
    if (text.starts_with("https://")) {
        url.Https = true;
        url.Port = 443;
        rest = text.substr(8);
    } else if (text.starts_with("http://")) {
        rest = text.substr(7);
    } else {
        throw bad("only http:// and https:// are supported");
    }
    if (text.find('#') != std::string_view::npos)
        throw bad("a fragment is not allowed");
    const std::size_t slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        url.Target = std::string(rest.substr(slash));
        if (url.Target[0] == '?')
            url.Target.insert(0, "/");
    }
    if (authority.find('@') != std::string_view::npos)
        throw bad("user information is not allowed");
    std::string_view portText;
    if (authority.starts_with("[")) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            throw bad("unclosed '['");
        url.Host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                throw bad("junk after the address");
            portText = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        url.Host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            portText = authority.substr(colon + 1);
    }
    if (url.Host.empty())
        throw bad("no host");
    for (char c : url.Host)
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
            throw bad("a blank or control character in the host");
    if (!portText.empty() || authority.ends_with(":")) {
        if (portText.empty() || portText.size() > 5)
            throw bad("a port of 1 to 65535 is needed");
        int port = 0;
        for (char c : portText) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                throw bad("a port of 1 to 65535 is needed");
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            throw bad("a port of 1 to 65535 is needed");
        url.Port = port;
    }
    for (char c : url.Target)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            throw bad("a blank or control character in the path");
    return url;
}

std::string PercentEncode(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string QueryString(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string out;
    for (const auto& [key, value] : items) {
        if (!out.empty())
            out += '&';
        out += PercentEncode(key);
        out += '=';
        out += PercentEncode(value);
    }
    return out;
}

bool IsLoopbackHost(std::string_view host)
{
    if (host.starts_with("[") && host.ends_with("]"))
        host = host.substr(1, host.size() - 2);
    if (host == "localhost")
        return true;
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(std::string(host), ec);
    return !ec && address.is_loopback();
}

namespace {

template <class Stream>
asio::awaitable<void> Exchange(Stream& stream, beast::tcp_stream& lowest, const Url& url, const Options& options,
                               Response& response)
{
    http::request<http::empty_body> request{http::verb::get, url.Target, 11};
    const bool v6 = url.Host.find(':') != std::string::npos;
    std::string hostHeader = v6 ? "[" + url.Host + "]" : url.Host;
    if (url.Port != (url.Https ? 443 : 80))
        hostHeader += ":" + std::to_string(url.Port);
    request.set(http::field::host, hostHeader);
    request.set(http::field::user_agent, options.UserAgent);
    request.set(http::field::accept, "application/json");
    request.set(http::field::connection, "close");
    co_await http::async_write(stream, request, asio::use_awaitable);

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(options.MaxBodyBytes);
    co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
    response.Status = static_cast<int>(parser.get().result_int());
    response.Body = std::move(parser.get().body());
    (void)lowest;
}

asio::awaitable<void> Run(asio::io_context& io, const Url& url, const Options& options, Response& response)
{
    tcp::resolver resolver(io);
    auto endpoints = co_await resolver.async_resolve(url.Host, std::to_string(url.Port), asio::use_awaitable);
    if (!url.Https) {
        beast::tcp_stream stream(io);
        stream.expires_after(options.Timeout);
        co_await stream.async_connect(endpoints, asio::use_awaitable);
        co_await Exchange(stream, stream, url, options, response);
        boost::system::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        co_return;
    }
    asio::ssl::context ssl(asio::ssl::context::tls_client);
    ssl.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    ssl.set_default_verify_paths();
    if (!options.CaFile.empty())
        ssl.load_verify_file(options.CaFile);
    ssl.set_verify_mode(asio::ssl::verify_peer);
    ssl.set_verify_callback(asio::ssl::host_name_verification(url.Host));
    beast::ssl_stream<beast::tcp_stream> stream(io, ssl);
    if (!IsLoopbackHost(url.Host) &&
        !SSL_set_tlsext_host_name(stream.native_handle(), const_cast<char*>(url.Host.c_str())))
        throw HttpError("Cannot set the TLS server name for " + url.Host);
    beast::get_lowest_layer(stream).expires_after(options.Timeout);
    co_await beast::get_lowest_layer(stream).async_connect(endpoints, asio::use_awaitable);
    co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
    co_await Exchange(stream, beast::get_lowest_layer(stream), url, options, response);
    boost::system::error_code ignored;
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
}

}  // namespace

Response Get(const Url& url, const Options& options)
{
    asio::io_context io;
    Response response;
    std::exception_ptr failure;
    bool finished = false;
    asio::co_spawn(io, Run(io, url, options, response), [&](std::exception_ptr e) {
        failure = e;
        finished = true;
    });
    // The stream's own deadline covers connect and transfer; the resolver has
    // none, so the whole exchange is bounded here as well.
    io.run_for(options.Timeout + std::chrono::milliseconds(500));
    if (!finished)
        throw HttpError("GET " + url.ToString() + ": timed out");
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const boost::system::system_error& e) {
            throw HttpError("GET " + url.ToString() + ": " + e.code().message());
        } catch (const HttpError&) {
            throw;
        } catch (const std::exception& e) {
            throw HttpError("GET " + url.ToString() + ": " + e.what());
        }
    }
    return response;
}

}  // namespace Platform::Http
