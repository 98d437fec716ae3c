#pragma once
// Who may reach the display server. The server listens on loopback only, and
// every request must name the per-launch token in its path; the WebSocket
// also needs the page's own Origin. The Host header must be the loopback name
// and port the server listens on, so that a page of another site whose name
// was made to resolve to 127.0.0.1 (DNS rebinding) gets nothing.
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform::Display {

// 128 bits from the system's random source, as 32 lower-case hex digits.
std::string MakeToken();
// Compares in time that does not depend on where the texts differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

enum class Verdict {
    Page,  // "/<token>/": the desktop page
    Asset,  // "/<token>/<name>": a file of the page (name in `asset`)
    Socket,  // "/<token>/ws": the mirror's WebSocket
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

class Guard {
public:
    Guard(std::string token, std::uint16_t port) : token_(std::move(token)), port_(port) {}
    Decision Check(const Request& r) const;
    const std::string& Token() const { return token_; }
    std::uint16_t Port() const { return port_; }

private:
    bool HostAllowed(std::string_view host) const;
    std::string token_;
    std::uint16_t port_;
};

}  // namespace Platform::Display
