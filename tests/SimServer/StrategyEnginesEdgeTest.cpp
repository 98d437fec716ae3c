// The one-instrument engines at the edges of what they are given: a delta
// band narrower than one contract, an instrument that leaves the market
// while they run on it.
#include "tests/SimServer/StrategyDeskFixture.h"

#include "SimServer/Strategies/Schema.h"

namespace BookTesting {

namespace St = SimServer::Strategies;
using SimServer::Market::RoundToStep;

namespace {

Remote::StrategyData KindOf(const std::string& cls, const Core::Uuid& id, Params params)
{
    Remote::StrategyData d;
    d.SrvClassName = cls;
    d.StrategyOID = id;
    d.Params = std::move(params);
    return d;
}

}  // namespace

class EngineEdgeTest : public DeskTest {};

// At the default band [0, 0] a call deep in the money is hedged by one
// contract; what is left of its delta, a fraction of one, is not traded:
// a contract more would only carry the delta as far the other way, and the
// next step back again, at every step for as long as it runs.
TEST_F(EngineEdgeTest, AHedgeInABandNarrowerThanAContractTradesOnlyTowardItsMiddle)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    for (const char* cls : {"BuyFlexOptionExecStrategy", "SellFlexOptionExecStrategy"}) {
        SCOPED_TRACE(cls);
        const Core::Uuid id = Id(cls[0] == 'B' ? 1 : 2);
        ASSERT_EQ(Place(trader, "SIM-01",
                        KindOf(cls, id,
                               {{"Ticker", futures},
                                {"Shares", cls[0] == 'B' ? "1" : "-1"},
                                {"Volatility", "25.0"},
                                {"ExpDateCount", "7"},
                                {"Strike", St::WriteDouble(RoundToStep(0.9 * M().State(futures).Price, 10))}})),
                  "");
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
        for (int k = 0; k < 30; ++k) {
            M().Step();
            trader.Pump();
        }
        const auto state = S().Find(id);
        ASSERT_EQ(state->Status, 3);
        int hedges = 0;
        for (const auto& row : state->Rows) {
            const std::size_t at = row.Message.find(": delta ");
            if (row.Message.rfind("Hedge ", 0) != 0 || at == std::string::npos)
                continue;
            ++hedges;
            EXPECT_GT(std::abs(std::stod(row.Message.substr(at + 8))), 0.5) << row.Message;
        }
        EXPECT_EQ(hedges, 1);
        EXPECT_LT(std::abs(std::stod(state->Params.at("CurrentDelta"))), 0.5);
    }
}

// The futures leaves the market: the quotes on it are taken away and
// nothing more is placed on it; the speed test, whose next round cannot be
// placed, fails with the book's reason.
TEST_F(EngineEdgeTest, AnInstrumentThatLeavesTheMarketGetsNoMoreOrders)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const Core::Uuid maker = Id(1), speed = Id(2), flex = Id(3);
    ASSERT_EQ(Place(trader, "SIM-01", KindOf("MarketMakerExecStrategy", maker, {{"Ticker", futures}, {"Shares", "2"}})),
              "");
    ASSERT_EQ(
        Place(trader, "SIM-01", KindOf("SpeedTestExecStrategy", speed, {{"Ticker", futures}, {"OrderCount", "1000"}})),
        "");
    ASSERT_EQ(Place(trader, "SIM-01",
                    KindOf("BuyFlexOptionExecStrategy", flex,
                           {{"Ticker", futures},
                            {"Shares", "100"},
                            {"Volatility", "25.0"},
                            {"Strike", St::WriteDouble(M().State(futures).Price)}})),
              "");
    for (const Core::Uuid& id : {maker, speed, flex})
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    M().Step(3);
    EXPECT_EQ(S().Find(maker)->Orders.size(), 2u);

    ASSERT_TRUE(M().DeleteInstrument(futures));
    std::map<Core::Uuid, std::size_t> rows;
    M().Step(2);
    for (const Core::Uuid& id : {maker, flex})
        rows[id] = S().Find(id)->Rows.size();
    M().Step(10);
    EXPECT_TRUE(S().Find(maker)->Orders.empty());
    EXPECT_EQ(S().Find(maker)->Params.at("BuyPrice"), "0.0");
    EXPECT_TRUE(S().Find(flex)->Orders.empty());
    for (const Core::Uuid& id : {maker, flex}) {
        EXPECT_EQ(S().Find(id)->Status, 3);
        EXPECT_EQ(S().Find(id)->Rows.size(), rows[id]);  // quiet: nothing tried
    }
    const auto failed = S().Find(speed);
    EXPECT_EQ(failed->Status, 6);
    EXPECT_EQ(failed->Rows.back().Message, "Order refused: Unknown instrument '" + futures + "'");
}

}  // namespace BookTesting
