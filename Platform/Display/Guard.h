#pragma once
// Who may reach the display server. The server listens on loopback only, and
// every request must name the per-launch token in its path; the WebSocket
// also needs the page's own Origin. The Host header must be the loopback name
// and port the server listens on, so that a page of another site whose name
// was made to resolve to 127.0.0.1 (DNS rebinding) gets nothing.
//
// The browser the program starts is not given the token: it gets a launch
// ticket, good for one request of the page within a short time, answered
// with the page's address. A ticket seen by anyone later (a leftover launch
// page, the browser's history) opens nothing.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform::Display {

// 128 bits from the system's random source, as 32 lower-case hex digits.
std::string MakeToken();
// Compares in time that does not depend on where the texts differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

enum class Verdict {
    Page,  // "/<token>/": the desktop page
    Asset,  // "/<token>/<name>": a file of the page (name in `asset`)
    Socket,  // "/<token>/ws": the mirror's WebSocket
    Launch,  // "/<ticket>/": a launch ticket, now spent; sent on to the page
    Forbidden,  // wrong host, origin or token
    NotFound,
};

struct Request {
    std::string_view method;
    std::string_view target;
    std::string_view host;
    std::string_view origin;  // empty when the request had none
    bool upgrade = false;  // a WebSocket upgrade
};

struct Decision {
    Verdict verdict = Verdict::NotFound;
    std::string asset;
    std::string reason;  // for the log, never holds the token
};

// The launch tickets not yet used (any thread).
class LaunchTickets {
public:
    using Clock = std::chrono::steady_clock;
    explicit LaunchTickets(std::chrono::milliseconds lifetime) : lifetime_(lifetime) {}
    // A new ticket; the oldest open one lapses when too many are open.
    std::string Issue(Clock::time_point now = Clock::now());
    // True once for a ticket issued within its lifetime; it is spent either way.
    bool Claim(std::string_view ticket, Clock::time_point now = Clock::now());

private:
    static constexpr std::size_t kMaxOpen = 8;
    std::mutex mutex_;
    std::chrono::milliseconds lifetime_;
    std::vector<std::pair<std::string, Clock::time_point>> open_;  // ticket, issued; oldest first
};

class Guard {
public:
    // tickets: where a launch ticket is looked up and spent (none: tokens only).
    Guard(std::string token, std::uint16_t port, LaunchTickets* tickets = nullptr)
        : token_(std::move(token)), port_(port), tickets_(tickets)
    {}
    // Spends a launch ticket the request presents when everything else about
    // it would let the page be served.
    Decision Check(const Request& r) const;
    const std::string& Token() const { return token_; }
    std::uint16_t Port() const { return port_; }

private:
    bool HostAllowed(std::string_view host) const;
    std::string token_;
    std::uint16_t port_;
    LaunchTickets* tickets_;
};

}  // namespace Platform::Display
