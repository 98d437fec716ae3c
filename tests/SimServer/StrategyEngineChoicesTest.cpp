// The engines' choices and sides beyond their common case: a speed test's
// rounds of uneven length, a market maker quoting an option around its
// model price, the hunter's sell side, and every expiry, strike and option
// kind of the flexible options; the market stepped by hand.
#include "tests/SimServer/StrategyEngineFixture.h"

namespace BookTesting {

namespace {

namespace St = SimServer::Strategies;
using SimServer::Market::RoundToStep;

class EngineChoicesTest : public EngineTest {
protected:
    // Whether the desk works at the market's steps (the book always does).
    bool deskSees_ = true;
};

// The desk sees the market only at some of its steps (a busy server), so a
// round's acknowledgement and its cancel each take one to four steps: the
// figures are the shortest, the longest and the mean of them.
TEST_F(EngineChoicesTest, TheSpeedTestReportsTheShortestLongestAndMeanOfUnevenRounds)
{
    Client& trader = Login("trader");
    M().SetStepListener([this] {
        B().OnMarketStep();
        if (deskSees_)
            S().OnMarketStep();
    });
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("SpeedTestExecStrategy", id, {{"Ticker", Futures()}, {"BidIndent", "40"}, {"OrderCount", "3"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    M().Step();
    ASSERT_EQ(S().Find(id)->Orders.size(), 1u);
    // The steps to each look of the desk: a round's acknowledgement, then
    // its cancel (whose look sends the next round's order).
    for (const int steps : {2, 3, 1, 1, 4, 2}) {
        deskSees_ = false;
        M().Step(steps - 1);
        deskSees_ = true;
        M().Step();
    }
    const auto state = S().Find(id);
    EXPECT_EQ(state->Status, 5);
    std::vector<std::string> rounds;
    for (const std::string& message : Messages(id))
        if (const auto at = message.find(": pending in "); at != std::string::npos)
            rounds.push_back(message.substr(at + 2));
    EXPECT_EQ(
        rounds,
        (std::vector<std::string>{"pending in 200 ms, cancelled in 300 ms", "pending in 100 ms, cancelled in 100 ms",
                                  "pending in 400 ms, cancelled in 200 ms"}));
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"OrdersSend", "3"},
                                                          {"MinPending", "100"},
                                                          {"MaxPending", "400"},
                                                          {"AvgPending", St::WriteDouble(700.0 / 3)},
                                                          {"MinCanceled", "100"},
                                                          {"MaxCanceled", "300"},
                                                          {"AvgCanceled", "200.0"}})
        EXPECT_EQ(state->Params.at(name), value) << name;
}

// On an option the market maker quotes both sides around the model's price
// at the volatility its Type picks: "TPrice" its own Volatility,
// "DefVolatility" the trader's market-maker volatility (not the position's,
// nor its own); the quotes follow the underlying.
TEST_F(EngineChoicesTest, TheMarketMakerQuotesAnOptionAroundItsModelPrice)
{
    Client& trader = Login("trader");
    const std::string call = Call(0);
    const double step = I(call).PriceStep;
    const double vol = std::round(M().State(call).Volatility * 10) / 10;
    trader.proxy.SetDefVolatility("", call, D(vol), D(vol + 5));
    const struct {
        std::uint8_t id;
        const char* type;
        double own;
    } cases[] = {{1, "TPrice", vol}, {2, "DefVolatility", vol - 5}};
    for (const auto& c : cases) {
        ASSERT_EQ(Place(trader, "SIM-01",
                        Of("MarketMakerExecStrategy", Id(c.id),
                           {{"Ticker", call},
                            {"Shares", "2"},
                            {"Spread", "120"},
                            {"Indent", "0.0"},
                            {"Type", c.type},
                            {"Volatility", St::WriteDouble(c.own)}})),
                  "");
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, Id(c.id)).empty()) << c.type;
    }
    for (const double move : {1.0, 1.0005}) {
        ASSERT_TRUE(M().SetPrice("SXI", M().Price("SXI") * move));
        M().Step();
        const double reference = Model(call, vol);
        const double buy = Below(reference - 60 * step, step), sell = Above(reference + 60 * step, step);
        // Within the day's limits: nothing but the reference placed them.
        ASSERT_GT(buy, M().State(call).LimitDown);
        ASSERT_LT(sell, M().State(call).LimitUp);
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{} after {}", c.type, move));
            EXPECT_DOUBLE_EQ(N(Id(c.id), "UseVolatility"), vol);
            EXPECT_DOUBLE_EQ(N(Id(c.id), "ReferenceValue"), reference);
            EXPECT_EQ(N(Id(c.id), "BuyPrice"), buy);
            EXPECT_EQ(N(Id(c.id), "SellPrice"), sell);
            std::set<std::pair<std::int64_t, double>> working;
            const auto state = S().Find(Id(c.id));
            for (const auto& o : state->Orders)
                working.emplace(o.Shares, o.Price);
            EXPECT_EQ(working, (std::set<std::pair<std::int64_t, double>>{{2, buy}, {-2, sell}}));
        }
    }
}

// A seller (Shares below 0) waits while the bid's volatility is under its
// target, then sells at the bid, basket by basket, until done.
TEST_F(EngineChoicesTest, TheHunterSellsAtTheBidOnceItsVolatilityReachesTheTarget)
{
    Client& trader = Login("trader");
    const std::string call = Call(0);
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("HunterIVExecStrategy", id, {{"Ticker", call}, {"Price", "999.0"}, {"Shares", "-2"}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    M().Step(3);
    EXPECT_TRUE(S().Find(id)->Orders.empty());
    EXPECT_EQ(P(id, "SharesRest"), "-2");
    EXPECT_EQ(P(id, "OpenShares"), "0");
    const double bidVol = N(id, "BidVol");
    ASSERT_GT(bidVol, 5);

    ASSERT_TRUE(trader.proxy.StopExecStrategy(RCF::Twoway, id).empty());
    Change(trader, id, "Price", St::WriteDouble(std::floor(bidVol) - 3));
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    trader.Pump();
    const auto lines = Run(trader, id, 10);
    EXPECT_EQ(S().Find(id)->Status, 5);
    EXPECT_EQ(P(id, "SharesRest"), "0");
    EXPECT_EQ(P(id, "OpenShares"), "-2");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("15 Filled -1@", 0) == 0; }),
              2);
    const auto messages = Messages(id);
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.rfind("Order ", 0) == 0 && m.find(" -1@") != std::string::npos &&
            m.find(": bid volatility ") != std::string::npos;
    })) << ::testing::PrintToString(messages);
}

// With UseAsVolatilityLimit the seller's order goes at the model's price at
// its target, shifted OrderIndent steps against it (a negative indent puts
// it above: it rests).
TEST_F(EngineChoicesTest, TheHuntersSellOrderRestsAtTheModelPriceShiftedAway)
{
    Client& trader = Login("trader");
    const std::string call = Call(0);
    const double step = I(call).PriceStep;
    const auto s = M().State(call);
    const double target = std::floor(Exchange::BlackScholesPriceModel::SolveImpVolatilityForYears(
                                         s.UnderlyingPrice, s.Instrument->Strike, false, s.Bid, s.Years, 0)
                                         .Volatility) -
        3;
    ASSERT_GT(target, 1);
    const int above = static_cast<int>(std::ceil((s.Ask - Model(call, target)) / step)) + 2;
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("HunterIVExecStrategy", id,
                       {{"Ticker", call},
                        {"Price", St::WriteDouble(target)},
                        {"Shares", "-1"},
                        {"UseAsVolatilityLimit", "true"},
                        {"OrderIndent", St::WriteDouble(-above)}})),
              "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    M().Step();
    const double expected = Below(Model(call, target) + above * step, step);
    ASSERT_LT(expected, M().State(call).LimitUp);
    const auto state = S().Find(id);
    ASSERT_EQ(state->Orders.size(), 1u);
    EXPECT_EQ(state->Orders[0].Shares, -1);
    EXPECT_EQ(state->Orders[0].Price, expected);
    EXPECT_EQ(P(id, "ExpectedOrderPrice"), St::WriteDouble(expected));
    EXPECT_EQ(state->Status, 3);
}

// Every expiry and strike choice of both flexible kinds, on calls and puts:
// the expiry ExpDateCount hours or days from the start, or the fixed
// moment; the strike as entered, or the last price shifted StrikeIndent
// steps. The option is valued with them (a put's delta below zero) and the
// first hedge goes against the option's delta.
TEST_F(EngineChoicesTest, TheFlexOptionsTakeEachExpiryStrikeAndOptionKind)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double step = I(futures).PriceStep;
    const struct {
        std::uint8_t id;
        bool buyer;
        const char* expiryType;
        const char* count;
        const char* strikeType;
        int indent;
        const char* option;
        pt::time_duration expiresIn;
    } cases[] = {
        {1, true, "Hours", "30", "Last", 3, "Call", pt::hours(30)},
        {2, false, "Hours", "30", "Fixed", 0, "Put", pt::hours(30)},
        {3, true, "Days", "2", "Fixed", 0, "Put", pt::hours(48)},
        {4, false, "Days", "2", "Last", -2, "Call", pt::hours(48)},
        {5, true, "Fixed", "1", "Last", -3, "Put", pt::hours(36)},
        {6, false, "Fixed", "1", "Fixed", 0, "Call", pt::hours(36)},
    };
    // One at a time, the hedges resting away from the touch: a trade would
    // move the last price the option was valued at.
    for (const auto& c : cases) {
        SCOPED_TRACE(
            fmt::format("{} {} {} {} {}", c.buyer ? "buy" : "sell", c.expiryType, c.strikeType, c.indent, c.option));
        const Core::Uuid id = Id(c.id);
        const pt::ptime start = M().Now();
        const double last = LastOf(M().State(futures));
        const std::string fixedStrike = St::WriteDouble(RoundToStep(last + 2 * step, step));
        ASSERT_EQ(Place(trader, "SIM-01",
                        Of(c.buyer ? "BuyFlexOptionExecStrategy" : "SellFlexOptionExecStrategy", id,
                           {{"Ticker", futures},
                            {"ExpDateType", c.expiryType},
                            {"ExpDateCount", c.count},
                            {"ExpDateFixed", Ticks(start + pt::hours(36))},
                            {"StrikeType", c.strikeType},
                            {"Strike", fixedStrike},
                            {"StrikeIndent", std::to_string(c.indent)},
                            {"OptionType", c.option},
                            {"Volatility", "25.0"},
                            {"Shares", c.buyer ? "10" : "-10"},
                            {"BasketSize", "3"},
                            {"OrderIndent", "-50"},
                            {"MinLevel", "-1.0"},
                            {"MaxLevel", "1.0"}})),
                  "");
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
        const pt::ptime expiry = start + c.expiresIn;
        EXPECT_EQ(P(id, "ExpDateValue"), Ticks(expiry));
        const std::string strike = std::string(c.strikeType) == "Last"
            ? St::WriteDouble(RoundToStep(last + c.indent * step, step))
            : fixedStrike;
        EXPECT_EQ(P(id, "StrikeValue"), strike);

        M().Step();
        const bool put = std::string(c.option) == "Put";
        const double years = static_cast<double>((expiry - M().Now()).total_milliseconds()) / (365.0 * 86400000.0);
        Exchange::OptionGreeks g;
        ASSERT_TRUE(Exchange::BlackScholesPriceModel::CalculateForYears(
            LastOf(M().State(futures)), St::ReadNumber(strike), put, 25, 0, years,
            Exchange::OptionGreeks::kPrice | Exchange::OptionGreeks::kDelta, g));
        EXPECT_DOUBLE_EQ(N(id, "CurOptPrice"), g.Price);
        EXPECT_DOUBLE_EQ(N(id, "CurOptDelta"), g.Delta);
        EXPECT_EQ(g.Delta < 0, put);
        const double held = (c.buyer ? 10 : -10) * g.Delta;
        EXPECT_DOUBLE_EQ(N(id, "CurrentDelta"), held);
        const auto messages = Messages(id);
        const std::string hedge = held > 0 ? " -3@" : " 3@";
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.rfind("Hedge ", 0) == 0 && m.find(hedge) != std::string::npos;
        })) << ::testing::PrintToString(messages);
        ASSERT_TRUE(trader.proxy.StopExecStrategy(RCF::Twoway, id).empty());
    }
}

// A "Last" strike is fixed again, StrikeIndent steps from the last price,
// each time that price has moved StrikeSens steps from where it was fixed,
// and only then.
TEST_F(EngineChoicesTest, ALastStrikeIsFixedAgainOnceTheLastPriceMovesStrikeSensSteps)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double step = I(futures).PriceStep;
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Of("BuyFlexOptionExecStrategy", id,
                       {{"Ticker", futures},
                        {"ExpDateType", "Hours"},
                        {"ExpDateCount", "30"},
                        {"StrikeType", "Last"},
                        {"StrikeIndent", "2"},
                        {"StrikeSens", "3"},
                        {"Volatility", "25.0"},
                        {"MinLevel", "-100.0"},
                        {"MaxLevel", "100.0"}})),
              "");
    double fixedAt = LastOf(M().State(futures));
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    std::string strike = St::WriteDouble(RoundToStep(fixedAt + 2 * step, step));
    EXPECT_EQ(P(id, "StrikeValue"), strike);
    int fixes = 0;
    for (int k = 0; k < 300; ++k) {
        if (k % 20 == 19) {
            ASSERT_TRUE(M().SetPrice("SXI", M().Price("SXI") * 1.002));
        }
        M().Step();
        const double last = LastOf(M().State(futures));
        if (std::abs(last - fixedAt) >= 3 * step - 1e-9) {
            fixedAt = last;
            strike = St::WriteDouble(RoundToStep(last + 2 * step, step));
            ++fixes;
            const auto messages = Messages(id);
            EXPECT_EQ(messages.back(), "Strike fixed at " + strike);
        }
        ASSERT_EQ(P(id, "StrikeValue"), strike) << "step " << k;
    }
    EXPECT_GE(fixes, 2);
}

// Two speed tests place and cancel an order each in the same market steps:
// the session gets each cancel as the order's final state (its canceling
// state adds nothing to it) and one account update a step, with the
// account's transaction count after the step.
TEST_F(EngineChoicesTest, AStepsCancelsComeAsTheOrdersFinalStateWithOneAccountUpdate)
{
    Client& trader = Login("trader");
    Ledger ledger;
    ledger.Take(login_);
    for (const std::uint8_t n : {1, 2}) {
        ASSERT_EQ(Place(trader, "SIM-01",
                        Of("SpeedTestExecStrategy", Id(n),
                           {{"Ticker", Futures()}, {"BidIndent", "40"}, {"OrderCount", "3"}})),
                  "");
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, Id(n)).empty());
    }
    ledger.Take(trader.Pump());
    std::size_t canceled = 0;
    // Three rounds: a step places both orders, the next cancels them.
    for (int k = 0; k < 6; ++k) {
        M().Step();
        const auto packets = trader.Pump();
        ledger.Take(packets);
        std::size_t updates = 0;
        for (const auto& u : All<Remote::UpdateAccountResponse>(packets)) {
            if (u->Account != "SIM-01")
                continue;
            ++updates;
            EXPECT_EQ(static_cast<std::int64_t>(u->TransactionCount),
                      static_cast<std::int64_t>(B().AccountPacket("SIM-01")->Account.TransactionCount));
        }
        EXPECT_EQ(updates, 1u) << "step " << k;
        for (const auto& u : All<Remote::UpdateOrderResponse>(packets)) {
            EXPECT_NE(u->Status, Status::Canceling);
            canceled += u->Status == Status::Canceled;
        }
    }
    EXPECT_EQ(canceled, 6u);
    EXPECT_EQ(ledger.faults, std::vector<std::string>{});
    for (const auto& [order, seen] : ledger.orders) {
        if (seen.Account == "SIM-01" && seen.ID != 0) {
            EXPECT_EQ(seen.Statuses.back(), B().Progress("SIM-01", seen.ID)->Status);
        }
    }
}

}  // namespace

}  // namespace BookTesting
