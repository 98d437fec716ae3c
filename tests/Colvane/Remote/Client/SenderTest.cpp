// Calls to the server leave through the connection's sender thread, in their
// order; bursts of calls a loop turn apart (a market's own volumes, a
// trader's clicks) go out through one thread, not a thread a burst; calls
// queued together keep their order around a two-way call among them.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Protocol/Session/ServerPort.h"
#include "tests/Colvane/Remote/Client/SessionFixture.h"

namespace RemoteTest {

TEST_F(SessionTest, BurstsOfCallsATurnApartLeaveThroughOneSenderInTheirOrder)
{
    ASSERT_TRUE(ConnectAndWait());
    server->ClearCalls();
    const std::size_t before = client->SendersStarted();
    constexpr int kBursts = 12, kCalls = 3;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int k = 0; k < kCalls; ++k)
            Remote::CallServer(Remote::Calls::RunConsoleCommand{"burst " + std::to_string(burst * kCalls + k)});
        // Sent and the sender idle again before the next burst.
        ASSERT_TRUE(server->WaitForCalls(std::size_t((burst + 1) * kCalls), 5s));
        loop.RunFor(40ms);
    }
    EXPECT_LE(client->SendersStarted() - before, 1u);
    std::vector<std::string> seen;
    for (const auto& call : server->CallsOf(Remote::ISession::Id_RunConsoleCommand))
        seen.push_back(std::get<Remote::Calls::RunConsoleCommand>(call.Args).Command);
    ASSERT_EQ(seen.size(), std::size_t(kBursts * kCalls));
    for (int i = 0; i < kBursts * kCalls; ++i)
        EXPECT_EQ(seen[std::size_t(i)], "burst " + std::to_string(i));
}

TEST_F(SessionTest, CallsQueuedTogetherArriveInTheirOrderAroundATwoWayCall)
{
    ASSERT_TRUE(ConnectAndWait());
    server->ClearCalls();
    // Queued in one turn, faster than they leave.
    std::vector<std::string> sent;
    std::optional<Remote::CallAnswer> answer;
    for (int i = 0; i < 30; ++i) {
        sent.push_back("queued " + std::to_string(i));
        if (i == 12) {
            Remote::ServerPort::Instance().CallAsync(Remote::Calls::RunConsoleCommand{sent.back()},
                                                     [&](const Remote::CallAnswer& a) { answer = a; });
        } else {
            Remote::CallServer(Remote::Calls::RunConsoleCommand{sent.back()});
        }
    }
    ASSERT_TRUE(server->WaitForCalls(sent.size(), 5s));
    ASSERT_TRUE(WaitFor([&] { return answer.has_value(); }, 5s));
    EXPECT_EQ(answer->Result, Remote::CallAnswer::Outcome::Answered);
    std::vector<std::string> seen;
    for (const auto& call : server->CallsOf(Remote::ISession::Id_RunConsoleCommand))
        seen.push_back(std::get<Remote::Calls::RunConsoleCommand>(call.Args).Command);
    EXPECT_EQ(seen, sent);
}

}  // namespace RemoteTest
