#include "Platform/Display/Guard.h"

#include <stdexcept>
#include <sys/random.h>

namespace Platform::Display {

std::string MakeToken()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0)
            throw std::runtime_error("no random source for the display token");
        got += std::size_t(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(32);
    for (unsigned char b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b)
{
    unsigned diff = a.size() != b.size() ? 1u : 0u;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        diff |= unsigned(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    return diff == 0;
}

std::string LaunchTickets::Issue(Clock::time_point now)
{
    std::string ticket = MakeToken();
    std::lock_guard lock(mutex_);
    std::erase_if(open_, [&](const auto& t) { return now - t.second > lifetime_; });
    if (open_.size() >= kMaxOpen)
        open_.erase(open_.begin());
    open_.emplace_back(ticket, now);
    return ticket;
}

bool LaunchTickets::Claim(std::string_view ticket, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (ConstantTimeEquals(it->first, ticket)) {
            const bool inTime = now - it->second <= lifetime_;
            open_.erase(it);
            return inTime;
        }
    }
    return false;
}

bool Guard::HostAllowed(std::string_view host) const
{
    // Appended, not ":" + std::to_string(...): GCC 12 wrongly sees an
    // overlapping copy in that form of operator+ when optimising (-Wrestrict).
    std::string port(1, ':');
    port += std::to_string(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port;
}

Decision Guard::Check(const Request& r) const
{
    Decision d;
    if (!HostAllowed(r.host)) {
        d.verdict = Verdict::Forbidden;
        d.reason = "host not allowed";
        return d;
    }
    if (r.method != "GET") {
        d.verdict = Verdict::Forbidden;
        d.reason = "method not allowed";
        return d;
    }
    // "/<token>/rest"; a query string is ignored.
    std::string_view path = r.target.substr(0, r.target.find('?'));
    if (path.size() < 2 || path[0] != '/') {
        d.verdict = Verdict::Forbidden;
        d.reason = "no token";
        return d;
    }
    path.remove_prefix(1);
    const auto slash = path.find('/');
    const std::string_view token = path.substr(0, slash);
    if (!ConstantTimeEquals(token, token_)) {
        // The page itself, asked for with a launch ticket: sent on to its
        // address. Anything else a ticket may not open.
        if (tickets_ && !r.upgrade && slash != std::string_view::npos && slash + 1 == path.size() &&
            tickets_->Claim(token)) {
            d.verdict = Verdict::Launch;
            return d;
        }
        d.verdict = Verdict::Forbidden;
        d.reason = "wrong token";
        return d;
    }
    if (slash == std::string_view::npos) {
        d.reason = "no page";
        return d;
    }
    const std::string_view rest = path.substr(slash + 1);
    if (r.upgrade) {
        if (rest != "ws") {
            d.reason = "no socket there";
            return d;
        }
        // The page's own origin only: any other site's page is refused.
        // Appended, not ":" + std::to_string(...): GCC 12 wrongly sees an
    // overlapping copy in that form of operator+ when optimising (-Wrestrict).
    std::string port(1, ':');
    port += std::to_string(port_);
        const bool sameOrigin = r.origin == "http://" + std::string(r.host);
        if (!sameOrigin || (r.origin != "http://127.0.0.1" + port && r.origin != "http://localhost" + port)) {
            d.verdict = Verdict::Forbidden;
            d.reason = "origin not allowed";
            return d;
        }
        d.verdict = Verdict::Socket;
        return d;
    }
    if (rest.empty()) {
        d.verdict = Verdict::Page;
        return d;
    }
    for (char c : rest) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '-' || c == '_';
        if (!ok) {
            d.reason = "bad asset name";
            return d;
        }
    }
    d.verdict = Verdict::Asset;
    d.asset = std::string(rest);
    return d;
}

}  // namespace Platform::Display
