// The strategy desk against sessions that race it: one placement sent
// again while the first is still on its way, and a start that meets the
// disabling of its user.
#include "tests/SimServer/StrategyDeskFixture.h"

#include <future>

namespace BookTesting {

namespace {

class DeskRaces : public DeskTest {};

// A client that sends its placement again (its answer late, the call made
// on a second connection) is answered as the first was: one strategy placed
// and no placement of it refused as one that exists.
TEST_F(DeskRaces, OnePlacementSentAgainAtOnceIsPlacedOnceAndAnsweredEachTime)
{
    AddTestAccounts();
    const std::string gold = Gold();
    for (std::uint8_t round = 1; round <= 30; ++round) {
        const Remote::StrategyData data = Limit(Id(round), {{"Ticker", gold}, {"Shares", "2"}, {"Price", "1"}});
        std::promise<void> go;
        std::shared_future<void> ready = go.get_future().share();
        std::vector<std::future<std::vector<std::string>>> racers;
        for (std::uint64_t r = 0; r < 6; ++r)
            racers.push_back(std::async(std::launch::async, [&, r] {
                const SimServer::Book::Caller dave{.Session = 100 + r, .User = "dave", .Rights = {}};
                ready.wait();
                return S().Place(dave, "T-1", data);
            }));
        go.set_value();
        for (auto& r : racers)
            ASSERT_EQ(r.get(), std::vector<std::string>{}) << "round " << int(round);
        ASSERT_EQ(S().Ids("T-1").size(), round);
    }
}

// A start that passed the check of its user while he was being disabled
// ends as the disabling would have left it: what he placed is stopped, what
// another owner placed runs on.
TEST_F(DeskRaces, AStartMeetingTheDisablingOfItsUserEndsAsTheDisablingLeavesIt)
{
    struct Case {
        const char* placer;
        const char* starter;
        const char* account;
        bool runs;
    };
    AddTestAccounts();
    const std::string gold = Gold();
    const std::string low =
        SimServer::Strategies::WriteDouble(SimServer::Market::RoundToStep(M().State(gold).PrevSettl * 0.9, 0.1));
    std::uint8_t n = 0;
    for (const Case c : {Case{"dave", "dave", "T-1", false}, Case{"trader", "manager", "SIM-01", true}}) {
        SCOPED_TRACE(c.starter);
        const Core::Uuid id = Id(++n);
        Client& placer = Login(c.placer);
        ASSERT_EQ(Place(placer, c.account, Limit(id, {{"Ticker", gold}, {"Shares", "2"}, {"Price", low}})), "");
        Client& starter = std::string(c.placer) == c.starter ? placer : Login(c.starter);
        starter.Pump();
        server_->ClearCalls();

        // The book held: the start waits in the desk, past its user's check.
        std::unique_lock<std::mutex> book = B().Lock();
        auto start = std::async(std::launch::async, [&] { return starter.proxy.StartExecStrategy(RCF::Twoway, id); });
        ASSERT_TRUE(server_->WaitForCalls(1, 5s));
        std::this_thread::sleep_for(100ms);
        std::thread disable([&] { server_->SetUserDisabled(c.starter, true); });
        std::this_thread::sleep_for(100ms);
        book.unlock();
        disable.join();
        const std::vector<std::string> answer = start.get();

        EXPECT_EQ(S().Find(id)->Status == 3, c.runs) << ::testing::PrintToString(answer);
        EXPECT_EQ(answer,
                  c.runs ? std::vector<std::string>{}
                         : std::vector<std::string>{fmt::format("User '{}' is disabled", c.starter)});
        M().Step();
        EXPECT_EQ(S().Find(id)->Orders.empty(), !c.runs);
    }
}

// A session that asks for a long log again and again without taking its
// packets holds the server's memory to a bound: every request is answered,
// those past the bound without rows, and after a pump a request has its
// rows again.
TEST_F(DeskRaces, LogRequestsOfASessionThatDoesNotPumpHoldABoundOfRows)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    ASSERT_EQ(Place(dave, "T-1", Limit(Id(1), {{"Ticker", Gold()}, {"Shares", "2"}, {"Price", "1"}})), "");
    for (std::size_t k = 0; k < SimServer::Strategies::Desk::kMaxRows; ++k)
        S().AddRow(Id(1), "Filled 2@1");
    dave.Pump();
    constexpr std::size_t kAsked = 40;
    for (std::size_t k = 0; k < kAsked; ++k)
        dave.proxy.RequestExecStrategyLog(Id(1), std::uint16_t{65535});
    std::size_t answers = 0, rows = 0;
    for (const auto& p : dave.Pump())
        if (auto l = As<Remote::StrategyLogRequestResponse>(p)) {
            ++answers;
            rows += l->Rows.size();
        }
    EXPECT_EQ(answers, kAsked);
    EXPECT_GT(rows, 0u);
    EXPECT_LE(rows, 10 * SimServer::Strategies::Desk::kMaxRows);

    dave.proxy.RequestExecStrategyLog(Id(1), std::uint16_t{100});
    EXPECT_EQ(Lines(dave.Pump(), Id(1)), std::vector<std::string>{"34 100"});
}

}  // namespace

}  // namespace BookTesting
