// The engines of the one-instrument kinds that work orders in volatility
// terms, quote both sides, hedge a synthetic option or time the order round
// trip: placed, started and stepped by hand against the seeded market.
#include <functional>

#include "tests/SimServer/StrategyEngineFixture.h"

namespace BookTesting {

namespace St = SimServer::Strategies;
using SimServer::Market::RoundToStep;

// Why each kind refuses to start.
TEST_F(EngineTest, EachKindGivesItsStartReasons)
{
    Client& trader = Login("trader");
    const std::string futures = Futures(), call = Call(0);
    const std::string future = Ticks(M().Now() + pt::hours(1));
    // A call the trader keeps no default volatilities for.
    const auto kept = B().DefVolatilities("trader");
    int plain = 1;
    while (kept.count(Call(plain)))
        ++plain;
    // What a placement does not take, the desk may still hold (Held: set by
    // the market's script).
    const struct {
        std::string Class;
        Params Given;
        std::vector<std::string> Reasons;
        Params Held = {};
    } cases[] = {
        {"SpeedTestExecStrategy",
         {{"Ticker", futures}, {"BidIndent", "0"}, {"OrderCount", "0"}},
         {"BidIndent must not be 0", "OrderCount must be above 0"}},
        {"SpeedTestExecStrategy", {{"Ticker", "SXI"}}, {"SXI is an index and is not traded"}},
        {"VolatilityLimitExecStrategy",
         {{"Ticker", futures}, {"Shares", "1"}, {"Price", "30"}},
         {futures + " is not an option"}},
        {"VolatilityLimitExecStrategy",
         {{"Ticker", call}, {"BasketSize", "0"}, {"Price", "30"}},
         {"Shares must not be 0", "BasketSize must be above 0"},
         {{"Shares", "0"}}},
        {"VolatilityLimitExecStrategy",
         {{"Ticker", call}, {"Shares", "1"}},
         {"No volatility of type Instrument for " + call}},
        {"VolatilityLimitExecStrategy",
         {{"Ticker", Call(plain)}, {"Shares", "1"}, {"VolatilityType", "Position"}},
         {"No volatility of type Position for " + Call(plain)}},
        {"HunterIVExecStrategy",
         {{"Ticker", "SXOLD"}, {"Shares", "1"}, {"Price", "30"}},
         {"SXOLD has expired", "SXOLD is not an option"}},
        {"HunterIVExecStrategy", {{"Ticker", call}, {"Price", "30"}}, {"Shares must not be 0"}},
        {"MarketMakerExecStrategy", {{"Ticker", futures}}, {"Shares must be above 0"}},
        {"MarketMakerExecStrategy",
         {{"Ticker", futures}, {"Shares", "1"}, {"Type", "TPrice"}, {"Volatility", "20"}},
         {futures + " is not an option: its price can't come from a volatility"}},
        {"MarketMakerExecStrategy",
         {{"Ticker", call}, {"Shares", "1"}, {"Type", "TPrice"}},
         {"Volatility must be above 0"}},
        {"BuyFlexOptionExecStrategy", {{"Ticker", futures}, {"Strike", "1000"}}, {"Volatility must be above 0"}},
        {"BuyFlexOptionExecStrategy",
         {{"Ticker", call}, {"Volatility", "20"}, {"MinLevel", "1"}, {"MaxLevel", "-1"}, {"ExpDateType", "Fixed"}},
         {call + " is an option: a flex option is written on a futures or an equity",
          "MinLevel must not be above MaxLevel", "Strike must be above 0", "No expiry is set"}},
        {"SellFlexOptionExecStrategy",
         {{"Ticker", futures}, {"Volatility", "20"}, {"Strike", "1000"}, {"ExpDateCount", "0"}},
         {"Shares must not be 0", "ExpDateCount must be above 0"},
         {{"Shares", "0"}}},
        {"SellFlexOptionExecStrategy",
         {{"Ticker", futures},
          {"Volatility", "20"},
          {"Strike", "1000"},
          {"ExpDateType", "Fixed"},
          {"ExpDateFixed", Ticks(M().Now() - pt::seconds(1))}},
         {"The expiry " + pt::to_simple_string(M().Now() - pt::seconds(1)) + " has passed"}},
        {"SellFlexOptionExecStrategy",
         {{"Ticker", futures},
          {"Volatility", "20"},
          {"Strike", "1000"},
          {"ExpDateType", "Fixed"},
          {"ExpDateFixed", future}},
         {}},
    };
    std::uint8_t n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Class + " " + std::to_string(n));
        ASSERT_EQ(Place(trader, "SIM-01", Of(c.Class, Id(n), c.Given)), "");
        for (const auto& [name, value] : c.Held)
            ASSERT_TRUE(S().SetParam(Id(n), name, value)) << name;
        EXPECT_EQ(trader.proxy.StartExecStrategy(RCF::Twoway, Id(n)), c.Reasons);
        EXPECT_EQ(S().Find(Id(n))->Status, c.Reasons.empty() ? 3 : 0);
        ++n;
    }
}

// What the trader typed is what the server keeps and echoes, to the bit:
// the texts come as the client writes doubles and date-times.
TEST_F(EngineTest, NumbersAndDateTimesKeepTheirExactTexts)
{
    Client& trader = Login("trader");
    const Core::Uuid flex = Id(1), maker = Id(2);
    // A wall-clock moment to the microsecond, a day ahead.
    const pt::ptime expiry = M().Now() + pt::hours(26) + pt::microsec(123457);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("BuyFlexOptionExecStrategy", flex,
                       {{"Ticker", Futures()},
                        {"Strike", "1234567.0"},
                        {"Volatility", "23.456789"},
                        {"ExpDateType", "Fixed"},
                        {"ExpDateFixed", Ticks(expiry)}})),
              "");
    EXPECT_EQ(P(flex, "Strike"), "1234567.0");
    EXPECT_EQ(N(flex, "Strike"), 1234567.0);
    EXPECT_EQ(P(flex, "Volatility"), "23.456789");
    EXPECT_EQ(St::ReadNumber(P(flex, "Volatility")), 23.456789);
    trader.Pump();
    Change(trader, flex, "Volatility", "1e-07");
    const auto echo = Lines(trader.Pump(), flex);
    ASSERT_FALSE(echo.empty());
    EXPECT_NE(echo[0].find("Volatility=1e-07"), std::string::npos) << echo[0];
    EXPECT_EQ(St::ReadNumber(P(flex, "Volatility")), 1e-07);
    // A select text outside its list is refused and the value kept.
    Change(trader, flex, "ExpDateType", "Weeks");
    EXPECT_EQ(Lines(trader.Pump(), flex),
              (std::vector<std::string>{"15! Bad value 'Weeks' for 'ExpDateType'", "13 k=1000 {ExpDateType=Fixed}"}));

    // Started, it reports the strike and the expiry as entered.
    Change(trader, flex, "Volatility", "23.456789");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, flex).empty());
    EXPECT_EQ(P(flex, "StrikeValue"), "1234567.0");
    EXPECT_EQ(P(flex, "ExpDateValue"), Ticks(expiry));
    EXPECT_EQ(Remote::Wire::DateTimeFromWire(std::stoull(P(flex, "ExpDateValue"))), expiry);

    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("MarketMakerExecStrategy", maker,
                       {{"Ticker", Call(0)}, {"Shares", "5"}, {"Type", "TPrice"}, {"Volatility", "23.456789"}})),
              "");
    EXPECT_EQ(P(maker, "Volatility"), "23.456789");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, maker).empty());
    M().Step();
    EXPECT_EQ(St::ReadNumber(P(maker, "UseVolatility")), 23.456789);
}

// The speed test: one order at a time under the bid, cancelled once
// acknowledged, its figures in the market's milliseconds, done at the end.
TEST_F(EngineTest, TheSpeedTestTimesEachRoundAndEnds)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double step = I(futures).PriceStep;
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("SpeedTestExecStrategy", id, {{"Ticker", futures}, {"BidIndent", "3"}, {"OrderCount", "3"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    trader.Pump();
    std::set<std::int64_t> orders;
    for (int k = 0; k < 20 && S().Find(id)->Status == 3; ++k) {
        M().Step();
        const auto state = S().Find(id);
        if (state->Orders.size() == 1 && orders.insert(state->Orders[0].Id).second) {
            // Sent at this step: the bid's price less three steps.
            EXPECT_EQ(state->Orders[0].Price, RoundToStep(M().State(futures).Bid - 3 * step, step));
            EXPECT_EQ(state->Orders[0].Shares, 1);
        }
    }
    const auto state = S().Find(id);
    EXPECT_EQ(state->Status, 5);
    EXPECT_EQ(orders.size(), 3u);
    // Acknowledged at the step after the order, cancelled at the next: one
    // tick (100 ms) each.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"OrdersSend", "3"},
                                                                                      {"MinPending", "100"},
                                                                                      {"MaxPending", "100"},
                                                                                      {"AvgPending", "100.0"},
                                                                                      {"MinCanceled", "100"},
                                                                                      {"MaxCanceled", "100"},
                                                                                      {"AvgCanceled", "100.0"}})
        EXPECT_EQ(state->Params.at(name), value) << name;
    EXPECT_EQ(state->Rows.back().Message, "Done");
    EXPECT_TRUE(state->Positions.empty() || state->Positions.begin()->second.Shares == 0);
}

// Started again once done, the speed test counts from zero: its start sets
// the figures back, and the new rounds' figures are stored and sent even
// where they equal those of the run before.
TEST_F(EngineTest, ASpeedTestStartedAgainReportsTheFiguresOfItsNewRun)
{
    Client& trader = Login("trader");
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("SpeedTestExecStrategy", id, {{"Ticker", Futures()}, {"BidIndent", "3"}, {"OrderCount", "2"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    Run(trader, id, 20);
    ASSERT_EQ(S().Find(id)->Status, 5);
    ASSERT_EQ(P(id, "MinPending"), "100");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    EXPECT_EQ(P(id, "MinPending"), "0");
    trader.Pump();
    const std::vector<std::string> lines = Run(trader, id, 20);
    ASSERT_EQ(S().Find(id)->Status, 5);
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"OrdersSend", "2"},
                                                                                      {"MinPending", "100"},
                                                                                      {"MaxPending", "100"},
                                                                                      {"AvgPending", "100.0"},
                                                                                      {"MinCanceled", "100"},
                                                                                      {"MaxCanceled", "100"},
                                                                                      {"AvgCanceled", "100.0"}}) {
        EXPECT_EQ(P(id, name), value) << name;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(name + "=" + value) != std::string::npos;
        })) << name;
    }
}

// A parameter changed after the placement steers the run that follows, for
// the kinds whose steps keep what they read of their parameters.
TEST_F(EngineTest, AParameterChangedBeforeTheStartSteersTheRun)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double step = I(futures).PriceStep;
    const auto at = M().State(futures);
    struct Case {
        std::string Kind;
        Params Placed;
        std::string Name, Value;
        std::function<void(const Core::Uuid&)> Check;
    };
    const std::vector<Case> cases = {
        {"SpeedTestExecStrategy",
         {{"Ticker", futures}, {"BidIndent", "3"}, {"OrderCount", "3"}},
         "BidIndent",
         "7",
         [&](const Core::Uuid& id) {
             const auto state = S().Find(id);
             ASSERT_EQ(state->Orders.size(), 1u);
             EXPECT_EQ(state->Orders[0].Price, RoundToStep(M().State(futures).Bid - 7 * step, step));
         }},
        {"MarketMakerExecStrategy",
         {{"Ticker", futures}, {"Shares", "2"}, {"MaxShares", "10"}},
         "Shares",
         "3",
         [&](const Core::Uuid& id) {
             EXPECT_EQ(P(id, "BuyShares"), "3");
             EXPECT_EQ(P(id, "SellShares"), "3");
         }},
        {"BuyFlexOptionExecStrategy",
         {{"Ticker", futures},
          {"Strike", St::WriteDouble(RoundToStep(LastOf(at), step))},
          {"ExpDateCount", "30"},
          {"Volatility", "25.0"},
          {"Shares", "10"},
          {"MinLevel", "-1.0"},
          {"MaxLevel", "1.0"}},
         "Shares",
         "20",
         // Reported before its first hedge: the option's delta alone.
         [&](const Core::Uuid& id) { EXPECT_NEAR(N(id, "CurrentDelta"), 20 * N(id, "CurOptDelta"), 1e-9); }},
    };
    std::uint8_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        const Core::Uuid id = Id(n++);
        ASSERT_EQ(Place(trader, "SIM-01", Of(c.Kind, id, c.Placed)), "");
        Change(trader, id, c.Name, c.Value);
        trader.Pump();
        ASSERT_EQ(P(id, c.Name), c.Value);
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
        M().Step();
        c.Check(id);
        ASSERT_TRUE(trader.proxy.StopExecStrategy(RCF::Twoway, id).empty());
        trader.Pump();
    }
}

// The volatility limit: the order's price is the model's at the volatility,
// it follows the market, the fills count down to done; "MarketMaker" uses
// the trader's default volatility.
TEST_F(EngineTest, TheVolatilityLimitWorksAtTheModelPriceOfItsVolatility)
{
    Client& trader = Login("trader");
    const std::string call = Call(0);
    const double step = I(call).PriceStep;
    const auto quote = M().State(call);
    const auto volAt = [&](double price) {
        return Exchange::BlackScholesPriceModel::SolveImpVolatilityForYears(
                   quote.UnderlyingPrice, quote.Instrument->Strike, false, price, quote.Years, 0)
            .Volatility;
    };

    // Above the ask's volatility it buys through the market, one by one.
    const Core::Uuid buyer = Id(2);
    const std::string over = St::WriteDouble(std::ceil(volAt(quote.Ask)) + 1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("VolatilityLimitExecStrategy", buyer, {{"Ticker", call}, {"Price", over}, {"Shares", "2"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, buyer).empty());
    trader.Pump();
    const auto lines = Run(trader, buyer, 10);
    EXPECT_EQ(S().Find(buyer)->Status, 5);
    EXPECT_EQ(P(buyer, "SharesRest"), "0");
    EXPECT_EQ(P(buyer, "OpenShares"), "2");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("15 Filled 1@", 0) == 0; }),
              2);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "13 k=1000 {SharesRest=1}") != lines.end());
    // The volatilities at the quotes give back the quotes.
    const auto s = M().State(call);
    EXPECT_NEAR(Model(call, N(buyer, "BidVol")), s.Bid, 1e-6);
    EXPECT_NEAR(Model(call, N(buyer, "AskVol")), s.Ask, 1e-6);

    // The market maker's default volatility, to sell.
    trader.proxy.SetDefVolatility("", call, D(29.5), D(12));
    const Core::Uuid byDefault = Id(3);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("VolatilityLimitExecStrategy", byDefault,
                       {{"Ticker", call}, {"Shares", "-1"}, {"VolatilityType", "MarketMaker"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, byDefault).empty());
    M().Step();
    EXPECT_EQ(P(byDefault, "UseVolatility"), "29.5");
    ASSERT_EQ(S().Find(byDefault)->Orders.size(), 1u);
    EXPECT_EQ(S().Find(byDefault)->Orders[0].Price, Below(Model(call, 29.5), step));
    EXPECT_EQ(S().Find(byDefault)->Orders[0].Shares, -1);
    ASSERT_TRUE(trader.proxy.StopExecStrategy(RCF::Twoway, byDefault).empty());

    // Under the bid's volatility the order rests at the model's price.
    const double low = volAt(M().State(call).Bid - 1.5 * step);
    const Core::Uuid resting = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("VolatilityLimitExecStrategy", resting,
                       {{"Ticker", call}, {"Price", St::WriteDouble(low)}, {"Shares", "2"}, {"Sensibility", "1"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, resting).empty());
    M().Step();
    auto state = S().Find(resting);
    const double expected = Above(Model(call, low), step);
    ASSERT_EQ(state->Orders.size(), 1u);
    EXPECT_EQ(state->Orders[0].Price, expected);
    EXPECT_EQ(state->Orders[0].Shares, 1);
    EXPECT_EQ(state->Params.at("ExpectedOrderPrice"), St::WriteDouble(expected));
    EXPECT_DOUBLE_EQ(N(resting, "TPrice"), Model(call, low));
    EXPECT_EQ(state->Params.at("UseVolatility"), St::WriteDouble(low));
    // The underlying moves: the order follows.
    const std::int64_t first = state->Orders[0].Id;
    ASSERT_TRUE(M().SetPrice("SXI", M().Price("SXI") * 1.003));
    M().Step(2);
    state = S().Find(resting);
    ASSERT_EQ(state->Orders.size(), 1u);
    EXPECT_NE(state->Orders[0].Id, first);
    EXPECT_EQ(state->Orders[0].Price, Above(Model(call, low), step));
    const auto rows = state->Rows;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& r) {
        return r.Message.rfind(fmt::format("Order {} moved from {} to ", first, St::WriteDouble(expected)), 0) == 0;
    }));
}

// The market maker: both sides around the reference, re-quoted when it
// moves, a side stopped at MaxShares.
TEST_F(EngineTest, TheMarketMakerQuotesBothSidesUntilItsPositionIsFull)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double step = I(futures).PriceStep;
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("MarketMakerExecStrategy", id,
                       {{"Ticker", futures}, {"Shares", "2"}, {"Spread", "14"}, {"Indent", "2.0"}, {"Shift", "1"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    for (int k = 0; k < 2; ++k) {
        if (k == 1) {
            ASSERT_TRUE(M().SetPrice("SXI", M().Price("SXI") * 1.03));
        }
        M().Step();
        const auto s = M().State(futures);
        const double last = s.Last > 0 ? s.Last : s.Price;
        EXPECT_EQ(P(id, "ReferenceValue"), St::WriteDouble(last));
        EXPECT_EQ(N(id, "BuyPrice"), Below(last - 9 * step + step, step));
        EXPECT_EQ(N(id, "SellPrice"), Above(last + 9 * step + step, step));
        EXPECT_EQ(P(id, "BuyShares"), "2");
        EXPECT_EQ(P(id, "SellShares"), "2");
        EXPECT_EQ(S().Find(id)->Orders.size(), 2u);
    }

    // Shifted through the ask: the bids fill until the position holds
    // MaxShares, then only the offer stands (as large as the position
    // allows).
    const Core::Uuid full = Id(2);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("MarketMakerExecStrategy", full,
                       {{"Ticker", futures}, {"Shares", "2"}, {"Shift", "40"}, {"MaxShares", "3"}, {"Spread", "2"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, full).empty());
    M().Step(4);
    const auto state = S().Find(full);
    EXPECT_EQ(state->Positions.at(futures).Shares, 3);
    EXPECT_EQ(P(full, "BuyShares"), "0");
    EXPECT_EQ(P(full, "BuyPrice"), "0.0");
    EXPECT_EQ(state->Status, 3);
}

// The hunter buys once the ask's volatility is at or under its target, at
// the touch, and gives up an order after OrderTimer seconds.
TEST_F(EngineTest, TheHunterWaitsForItsVolatilityAndTimesOrdersOut)
{
    Client& trader = Login("trader");
    const std::string call = Call(0);
    const double step = I(call).PriceStep;
    const Core::Uuid id = Id(1);
    ASSERT_EQ(
        Place(trader, "SIM-01", Of("HunterIVExecStrategy", id, {{"Ticker", call}, {"Price", "5.0"}, {"Shares", "1"}})),
        "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    M().Step(3);
    EXPECT_TRUE(S().Find(id)->Orders.empty());
    EXPECT_EQ(P(id, "OpenShares"), "0");
    const double askVol = N(id, "AskVol");
    EXPECT_GT(askVol, 5);
    EXPECT_EQ(N(id, "if_Price"), Model(call, 5));
    // A target over the ask's volatility: it takes the ask.
    ASSERT_TRUE(trader.proxy.StopExecStrategy(RCF::Twoway, id).empty());
    Change(trader, id, "Price", St::WriteDouble(std::ceil(askVol) + 2));
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    trader.Pump();
    const auto lines = Run(trader, id, 5);
    EXPECT_EQ(S().Find(id)->Status, 5);
    EXPECT_EQ(P(id, "OpenShares"), "1");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"13 k=5", "15 Done"}));

    // Shifted under the bid, the order rests and is given up after a second
    // (ten steps), then placed again.
    const double target = std::ceil(askVol) + 2;
    const double under = std::ceil((Model(call, target) - M().State(call).Bid) / step) + 50;
    const Core::Uuid timed = Id(2);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("HunterIVExecStrategy", timed,
                       {{"Ticker", call},
                        {"Price", St::WriteDouble(target)},
                        {"Shares", "1"},
                        {"UseAsVolatilityLimit", "true"},
                        {"OrderIndent", St::WriteDouble(-under)},
                        {"OrderTimer", "1"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, timed).empty());
    M().Step();
    ASSERT_EQ(S().Find(timed)->Orders.size(), 1u);
    const auto first = S().Find(timed)->Orders[0];
    EXPECT_EQ(first.Price, Above(Model(call, target) - under * step, step));
    M().Step(9);
    EXPECT_EQ(S().Find(timed)->Orders.at(0).Id, first.Id);
    M().Step(2);
    const auto rows = S().Find(timed)->Rows;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& r) {
        return r.Message == fmt::format("Order {} cancelled after 1 s", first.Id);
    }));
    ASSERT_EQ(S().Find(timed)->Orders.size(), 1u);
    EXPECT_NE(S().Find(timed)->Orders[0].Id, first.Id);
}

// The flexible options, bought and sold: the synthetic option's delta is
// hedged into the band in the underlying; done at the expiry.
TEST_F(EngineTest, TheFlexOptionsHedgeTheirDeltaIntoTheBandUntilExpiry)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double step = I(futures).PriceStep;
    for (const bool buyer : {true, false}) {
        SCOPED_TRACE(buyer ? "buy" : "sell");
        const Core::Uuid id = Id(buyer ? 1 : 2);
        const auto s = M().State(futures);
        ASSERT_EQ(Place(trader, "SIM-01",
                        Of(buyer ? "BuyFlexOptionExecStrategy" : "SellFlexOptionExecStrategy", id,
                           {{"Ticker", futures},
                            {"Strike", St::WriteDouble(RoundToStep(s.Last > 0 ? s.Last : s.Price, step))},
                            {"ExpDateCount", "30"},
                            {"Volatility", "25.0"},
                            {"Shares", buyer ? "10" : "-10"},
                            {"BasketSize", "3"},
                            {"MinLevel", "-1.0"},
                            {"MaxLevel", "1.0"}})),
                  "");
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
        EXPECT_EQ(P(id, "ExpDateValue"), Ticks(M().Now() + pt::hours(24 * 30)));
        M().Step();
        // At the money: the option's delta is near a half, ten contracts
        // hold five; the first hedge is a basket against it.
        EXPECT_NEAR(N(id, "CurOptDelta"), 0.5, 0.1);
        EXPECT_GT(N(id, "CurOptPrice"), 0);
        const auto first = S().Find(id)->Rows;
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const auto& r) {
            return r.Message.rfind("Hedge ", 0) == 0 && r.Message.find(buyer ? " -3@" : " 3@") != std::string::npos;
        }));
        M().Step(5);
        const auto state = S().Find(id);
        const double delta = N(id, "CurrentDelta");
        EXPECT_GE(delta, -1.0);
        EXPECT_LE(delta, 1.0);
        const std::int64_t hedge = state->Positions.at(futures).Shares;
        EXPECT_NEAR(delta, (buyer ? 10 : -10) * N(id, "CurOptDelta") + static_cast<double>(hedge), 1e-9);
        EXPECT_EQ(hedge, buyer ? -5 : 5);
        EXPECT_GT(N(id, "BuyPrice"), N(id, "SellPrice"));

        // Three seconds to a fixed expiry: done once it passes.
        ASSERT_TRUE(trader.proxy.StopExecStrategy(RCF::Twoway, id).empty());
        const pt::ptime expiry = M().Now() + pt::seconds(3);
        Change(trader, id, "ExpDateType", "Fixed");
        Change(trader, id, "ExpDateFixed", Ticks(expiry));
        trader.Pump();
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
        trader.Pump();
        const auto lines = Run(trader, id, 40);
        EXPECT_EQ(S().Find(id)->Status, 5);
        EXPECT_EQ(M().Now(), expiry);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
                  (std::vector<std::string>{"15 Expired", "13 k=5", "15 Done"}));
        EXPECT_EQ(P(id, "ExpDateValue"), Ticks(expiry));
    }
}

// The demo: one stopped strategy of each kind on SIM-01, carried by its
// packet 22 with their statuses.
TEST_F(EngineTest, TheDemoHoldsOneStoppedStrategyOfEachKind)
{
    Login("trader");
    const auto accounts = All<Remote::AddAccountResponse>(login_);
    ASSERT_EQ(accounts.at(0)->Account.Number, "SIM-01");
    std::map<std::string, int> stopped;
    for (const auto& record : accounts[0]->Strategies) {
        const auto state = S().Find(record.StrategyOID);
        ASSERT_TRUE(state);
        if (record.SrvClassName == "LimitExecStrategy")
            continue;
        EXPECT_EQ(state->Status, 4) << record.SrvClassName;
        EXPECT_EQ(Lines(login_, record.StrategyOID), std::vector<std::string>{"13 k=4"});
        ++stopped[record.SrvClassName];
    }
    EXPECT_EQ(stopped,
              (std::map<std::string, int>{{"ArbitrageExecStrategy", 1},
                                          {"BuyFlexOptionExecStrategy", 1},
                                          {"HedgingExecStrategy", 1},
                                          {"HunterIVExecStrategy", 1},
                                          {"MarketMakerExecStrategy", 1},
                                          {"RangeHedgerExecStrategy", 1},
                                          {"ReHedgerExecStrategy", 1},
                                          {"SellFlexOptionExecStrategy", 1},
                                          {"SpeedTestExecStrategy", 1},
                                          {"VolatilityLimitExecStrategy", 1}}));
}

// A busy desk: copies of the demo's one-instrument strategies, started in
// turn, run beside it with the market (the speed test without end).
TEST_F(EngineTest, CopiesOfTheDemoStrategiesRunBesideThem)
{
    const std::size_t before = S().Ids("SIM-01").size();
    ASSERT_EQ(S().StartDemoCopies(14), 14u);
    const std::vector<Core::Uuid> ids = S().Ids("SIM-01");
    ASSERT_EQ(ids.size(), before + 14);
    for (int k = 0; k < 200; ++k)
        M().Step();
    std::map<std::string, int> running;
    for (const Core::Uuid& id : ids) {
        const auto state = S().Find(id);
        if (state->Status == 3 && state->Class != "LimitExecStrategy")
            ++running[state->Class];
    }
    EXPECT_EQ(running,
              (std::map<std::string, int>{{"BuyFlexOptionExecStrategy", 2},
                                          {"HunterIVExecStrategy", 2},
                                          {"MarketMakerExecStrategy", 2},
                                          {"SellFlexOptionExecStrategy", 2},
                                          {"SpeedTestExecStrategy", 3},
                                          {"VolatilityLimitExecStrategy", 3}}));
}

}  // namespace BookTesting
