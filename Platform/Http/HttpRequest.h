#pragma once
// A synchronous HTTP GET: one request, the whole body back. HTTPS verifies
// the server's certificate (chain against the system store and an optional
// CA file, and the host name); there is no way to switch that off.
//
//   auto url = Platform::Http::ParseUrl("https://host.example:8443/list");
//   url.target += "?" + Platform::Http::QueryString({{"login", name}});
//   Platform::Http::Response r = Platform::Http::Get(url);
//
// Failures (address, connect, TLS, time-out, malformed reply) throw
// Platform::Http::HttpError with a readable text. Any status code is a
// reply: the caller decides what a 404 means.
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform::Http {

class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Url {
    bool Https = false;
    std::string Host;
    int Port = 80;
    // Path and query, "/" at least.
    std::string Target = "/";

    std::string ToString() const;
};

// "http://host[:port][/path?query]" or "https://...". Throws HttpError for
// any other form (another scheme, no host, a port outside 1..65535, user
// info, a fragment).
Url ParseUrl(std::string_view text);

// Percent-encodes one query component: everything but the unreserved
// characters (letters, digits, "-", ".", "_", "~") becomes %XX.
std::string PercentEncode(std::string_view text);

// "k1=v1&k2=v2" with every key and value percent-encoded.
std::string QueryString(const std::vector<std::pair<std::string, std::string>>& items);

// True for "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool IsLoopbackHost(std::string_view host);

struct Options {
    std::string UserAgent = "colvane";
    // For the whole exchange: resolve, connect, handshake, request, reply.
    std::chrono::milliseconds Timeout{15000};
    // Extra CA certificates (PEM) trusted besides the system store.
    std::string CaFile;
    // Largest body accepted.
    std::size_t MaxBodyBytes = 8u << 20;
};

struct Response {
    int Status = 0;
    std::string Body;
};

Response Get(const Url& url, const Options& options = {});

}  // namespace Platform::Http
