// The strategy desk under threads.
#include "tests/SimServer/StrategyDeskFixture.h"

#include <condition_variable>
#include <future>

#include "SimServer/Strategies/Schema.h"

namespace BookTesting {

// The server's clock steps the market, and with it the engines, while two
// sessions place, change, start, stop, delete and ask for logs at once.
class DeskThreads : public DeskTest {};

TEST_F(DeskThreads, SessionsAndTheClockKeepEveryStrategyWhole)
{
    Restart(23, 2ms);
    AddTestAccounts();
    const std::string gold = Gold();
    Client& dave = Login("dave");
    Client& carol = Login("carol");
    M().SetPaused(false);

    auto work = [&](Client& c, const std::string& account, std::uint8_t first, std::vector<Core::Uuid>& placed) {
        std::mt19937 rng(first);
        for (std::uint8_t k = 0; k < 12; ++k) {
            const Core::Uuid id = Id(static_cast<std::uint8_t>(first + k));
            const bool buy = rng() % 2;
            const int shares = 2 + static_cast<int>(rng() % 4);
            const std::string price = SimServer::Strategies::WriteDouble(Through(gold, buy));
            ASSERT_EQ(Place(c, account,
                            Limit(id,
                                  {{"Ticker", gold},
                                   {"Shares", std::to_string(buy ? shares : -shares)},
                                   {"BasketSize", std::to_string(1 + rng() % 2)},
                                   {"Price", price}})),
                      "");
            placed.push_back(id);
            EXPECT_TRUE(c.proxy.StartExecStrategy(RCF::Twoway, id).empty());
            Change(c, id, "AutoReStart", "true");
            Change(c, id, "Price", "1");  // refused unless already done
            c.proxy.RequestExecStrategyLog(id, std::uint16_t{20});
            c.Pump();
            if (k % 3 == 1) {
                c.proxy.StopExecStrategy(RCF::Twoway, id);
                if (k % 2)
                    c.proxy.DeleteExecStrategy(id);
            }
            c.Pump();
        }
    };
    std::vector<Core::Uuid> daves, carols;
    std::thread first([&] { work(dave, "T-1", 0, daves); });
    std::thread second([&] { work(carol, "T-2", 100, carols); });
    first.join();
    second.join();
    std::this_thread::sleep_for(100ms);
    M().SetPaused(true);
    std::this_thread::sleep_for(50ms);

    for (const auto& [account, ids] : {std::pair{std::string("T-1"), &daves}, std::pair{std::string("T-2"), &carols}}) {
        const auto packet = *B().AccountPacket(account);
        std::size_t listed = 0;
        for (const Core::Uuid& id : *ids) {
            const auto s = S().Find(id);
            if (!s)
                continue;
            ++listed;
            const auto& p = s->Params;
            EXPECT_EQ(std::stoll(p.at("SharesRest")) + std::stoll(p.at("OpenShares")), std::stoll(p.at("Shares")));
            if (p.at("Price") == "1.0") {
                EXPECT_EQ(s->Status, 5);
            }
            EXPECT_EQ(p.at("AutoReStart"), "true");
            EXPECT_TRUE(s->Status == 3 || s->Status == 4 || s->Status == 5) << s->Status;
            double traded = 0;
            for (const auto& t : packet.Trades) {
                if (t.Comment == "stg " + p.at("StgName"))
                    traded += t.Shares.ToDouble();
            }
            EXPECT_EQ(traded, std::stod(p.at("OpenShares"))) << p.at("StgName");
        }
        EXPECT_EQ(listed, 10u) << account;  // two of twelve deleted
        EXPECT_EQ(packet.Strategies.size(), listed);
    }
}

// A strategy's step holds that strategy alone. One strategy is held up in
// its step (the delivery of its step's packets waits); meanwhile another
// user places, starts, stops and deletes a strategy of his own, and the
// held account's packet 22 is read, without waiting for that step.
TEST_F(DeskThreads, AStrategysStepHoldsNoOtherCall)
{
    namespace St = SimServer::Strategies;
    auto market =
        std::make_shared<SimServer::Market::Market>(SimServer::Market::MarketOptions{.Seed = 3, .Now = kStart});
    auto book =
        std::make_shared<SimServer::Book::Book>(SimServer::Book::BookOptions{.Seed = 3, .DemoOwners = {}}, market);
    auto desk = std::make_shared<St::Desk>(market, book);
    ASSERT_TRUE(book->AddAccount({"A-1", "Held", {"held"}, 1e9, true}));
    ASSERT_TRUE(book->AddAccount({"A-2", "Other", {"other"}, 1e9, true}));
    const SimServer::Book::Caller held{.Session = 1, .User = "held", .Rights = {}};
    const SimServer::Book::Caller other{.Session = 2, .User = "other", .Rights = {}};
    const Core::Uuid big = Id(1);

    std::mutex m;
    std::condition_variable cv;
    bool hold = false, entered = false;
    book->SetDeliver([](const SimServer::Book::Recipients&, const Remote::PacketList&) {});
    desk->SetDeliver([&](const SimServer::Book::Recipients&, const Remote::PacketList& packets) {
        const bool concernsBig = std::any_of(packets.begin(), packets.end(), [&](const Remote::PacketPtr& p) {
            auto u = As<Remote::StrategyUpdateResponse>(p);
            return u && u->StrategyId == big && u->UpdateKind == Remote::StrategyUpdateKind::Order;
        });
        if (!concernsBig)
            return;
        std::unique_lock lock(m);
        if (!hold)
            return;
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return !hold; });
    });

    std::string gold;
    for (const auto& i : market->GetUniverse().Instruments)
        if (i.Type == Type::Futures && i.Ticker.rfind("SXGD", 0) == 0)
            gold = i.Ticker;
    const std::string low = St::WriteDouble(SimServer::Market::RoundToStep(market->State(gold).PrevSettl * 0.9, 0.1));
    const Params resting{{"Ticker", gold}, {"Shares", "2"}, {"Price", low}};
    ASSERT_TRUE(desk->Place(held, "A-1", Limit(big, resting)).empty());
    ASSERT_TRUE(desk->Start(held, big).empty());

    {
        std::lock_guard lock(m);
        hold = true;
    }
    std::thread step([&] { desk->OnMarketStep(); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return entered; }));
    }
    auto calls = std::async(std::launch::async, [&] {
        const Core::Uuid mine = Id(2);
        std::vector<std::string> out;
        for (const auto& r : desk->Place(other, "A-2", Limit(mine, resting)))
            out.push_back(r);
        for (const auto& r : desk->Start(other, mine))
            out.push_back(r);
        for (const auto& r : desk->Stop(other, mine))
            out.push_back(r);
        desk->Delete(other, mine);
        if (desk->Find(mine))
            out.push_back("not deleted");
        if (desk->Of("A-1").Records.size() != 1)
            out.push_back("packet 22 of A-1 without its strategy");
        return out;
    });
    const bool done = calls.wait_for(60s) == std::future_status::ready;
    {
        std::lock_guard lock(m);
        hold = false;
    }
    cv.notify_all();
    step.join();
    ASSERT_TRUE(done) << "another user's calls waited for the held strategy's step";
    EXPECT_EQ(calls.get(), std::vector<std::string>{});
    EXPECT_EQ(desk->Find(big)->Orders.size(), 1u);
}

// Placements racing for the last place an account has: one of them takes it,
// the others are refused, and the account never holds more than the bound.
TEST_F(DeskThreads, PlacementsRacingForAnAccountsLastPlaceTakeItOnce)
{
    using SimServer::Strategies::Desk;
    AddTestAccounts();
    const SimServer::Book::Caller dave{.Session = 0, .User = "dave", .Rights = {}};
    auto idOf = [](std::size_t k) {
        Core::Uuid id = Id(0);
        id.bytes[4] = static_cast<std::uint8_t>(k >> 16);
        id.bytes[5] = static_cast<std::uint8_t>(k >> 8);
        id.bytes[6] = static_cast<std::uint8_t>(k);
        return id;
    };
    const Params full{{"Ticker", "SIMCO"}, {"Price", "250"}, {"Shares", "3"}, {"Comment", std::string(2000, 'c')}};
    for (int round = 0; round < 20; ++round) {
        // The account one short of the bound.
        const std::size_t first = static_cast<std::size_t>(round) * 100000;
        for (std::size_t k = S().Ids("T-1").size(); k + 1 < Desk::kMaxStrategies; ++k)
            ASSERT_TRUE(S().Place(dave, "T-1", Limit(idOf(first + k), {})).empty());
        std::promise<void> go;
        std::shared_future<void> ready = go.get_future().share();
        std::vector<std::future<bool>> racers;
        for (std::size_t r = 0; r < 8; ++r)
            racers.push_back(std::async(std::launch::async, [&, r] {
                ready.wait();
                return S().Place(dave, "T-1", Limit(idOf(first + 90000 + r), full)).empty();
            }));
        go.set_value();
        int placed = 0;
        for (auto& r : racers)
            placed += r.get() ? 1 : 0;
        ASSERT_EQ(placed, 1) << "round " << round;
        ASSERT_EQ(S().Ids("T-1").size(), Desk::kMaxStrategies);
        // Room again for the next round.
        const std::vector<Core::Uuid> held = S().Ids("T-1");
        S().Delete(dave, held.front());
    }
}

}  // namespace BookTesting
