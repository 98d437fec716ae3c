// The strategy desk under threads.
#include "tests/SimServer/StrategyDeskFixture.h"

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

}  // namespace BookTesting
