#include "Platform/Display/Guard.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

using namespace Platform::Display;

TEST(DisplayToken, HasAtLeast128BitsAndDiffersEachLaunch)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string t = MakeToken();
        EXPECT_EQ(t.size(), 32u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(DisplayGuard, DecidesEveryRequest)
{
    const std::string token(32, 'a');
    const Guard guard(token, 4711);
    const std::string page = "/" + token + "/";
    struct Case {
        const char* what;
        std::string method, target, host, origin;
        bool upgrade;
        Verdict verdict;
    } cases[] = {
        {"the page", "GET", page, "127.0.0.1:4711", "", false, Verdict::Page},
        {"the page by localhost", "GET", page, "localhost:4711", "", false, Verdict::Page},
        {"a file of the page", "GET", page + "desktop.js", "127.0.0.1:4711", "", false, Verdict::Asset},
        {"the socket", "GET", page + "ws", "127.0.0.1:4711", "http://127.0.0.1:4711", true, Verdict::Socket},
        {"no token", "GET", "/", "127.0.0.1:4711", "", false, Verdict::Forbidden},
        {"wrong token", "GET", fmt::format("/{}/", std::string(32, 'b')), "127.0.0.1:4711", "", false,
         Verdict::Forbidden},
        {"token prefix", "GET", fmt::format("/{}/", token.substr(0, 31)), "127.0.0.1:4711", "", false,
         Verdict::Forbidden},
        {"rebound host", "GET", page, "evil.example:4711", "", false, Verdict::Forbidden},
        {"other port", "GET", page, "127.0.0.1:80", "", false, Verdict::Forbidden},
        {"no host", "GET", page, "", "", false, Verdict::Forbidden},
        {"socket from another site", "GET", page + "ws", "127.0.0.1:4711", "http://evil.example", true,
         Verdict::Forbidden},
        {"socket without origin", "GET", page + "ws", "127.0.0.1:4711", "", true, Verdict::Forbidden},
        {"socket origin of the other loopback name", "GET", page + "ws", "127.0.0.1:4711", "http://localhost:4711",
         true, Verdict::Forbidden},
        {"socket of a wrong token", "GET", "/x/ws", "127.0.0.1:4711", "http://127.0.0.1:4711", true,
         Verdict::Forbidden},
        {"post", "POST", page, "127.0.0.1:4711", "", false, Verdict::Forbidden},
        {"path outside", "GET", page + "..%2f..%2fetc%2fpasswd", "127.0.0.1:4711", "", false, Verdict::NotFound},
        {"nested path", "GET", page + "a/b.js", "127.0.0.1:4711", "", false, Verdict::NotFound},
    };
    for (const Case& c : cases) {
        const Decision d = guard.Check({c.method, c.target, c.host, c.origin, c.upgrade});
        EXPECT_EQ(d.verdict, c.verdict) << c.what;
        EXPECT_EQ(d.reason.find(token), std::string::npos) << c.what;
    }
}

// A launch ticket opens the page once, only the page, only in time, and a
// request refused for another reason leaves it unspent.
TEST(DisplayGuard, ALaunchTicketOpensThePageOnceInTime)
{
    using namespace std::chrono_literals;
    const std::string token(32, 'a');
    const auto t0 = LaunchTickets::Clock::now();
    LaunchTickets tickets(30s);
    const Guard guard(token, 4711, &tickets);
    const auto check = [&](const std::string& target, const std::string& host = "127.0.0.1:4711",
                           const std::string& method = "GET", bool upgrade = false) {
        return guard.Check({method, target, host, upgrade ? "http://127.0.0.1:4711" : "", upgrade}).verdict;
    };
    const std::string ticket = tickets.Issue(t0);
    ASSERT_NE(ticket, token);
    EXPECT_EQ(check("/" + ticket + "/ws", "127.0.0.1:4711", "GET", true), Verdict::Forbidden);
    EXPECT_EQ(check("/" + ticket + "/desktop.js"), Verdict::Forbidden);
    EXPECT_EQ(check("/" + ticket + "/", "evil.example:4711"), Verdict::Forbidden);
    EXPECT_EQ(check("/" + ticket + "/", "127.0.0.1:4711", "POST"), Verdict::Forbidden);
    EXPECT_EQ(check("/" + ticket), Verdict::Forbidden);
    EXPECT_EQ(check("/" + ticket + "/"), Verdict::Launch);
    EXPECT_EQ(check("/" + ticket + "/"), Verdict::Forbidden);  // spent
    EXPECT_EQ(check("/" + token + "/"), Verdict::Page);

    // Past its lifetime a ticket opens nothing.
    const std::string late = tickets.Issue(t0);
    EXPECT_FALSE(tickets.Claim(late, t0 + 30s + 1ms));
    EXPECT_FALSE(tickets.Claim(late, t0));  // and it is gone

    // Tickets never used lapse as newer ones come: a few stay open.
    std::vector<std::string> issued;
    for (int i = 0; i < 20; ++i)
        issued.push_back(tickets.Issue(t0));
    EXPECT_FALSE(tickets.Claim(issued.front(), t0));
    EXPECT_TRUE(tickets.Claim(issued.back(), t0));
}
