// SimServer's strategies of several instruments: legs through the
// parameters, the start checks, lots executed against the market stepped by
// hand, the per-leg reports, the connected orders and the demo's spread.
#include "tests/SimServer/StrategyDeskFixture.h"

#include "SimServer/Strategies/Schema.h"

namespace BookTesting {

namespace {

namespace St = SimServer::Strategies;

class ArbitrageDeskTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        for (const auto& i : M().GetUniverse().Instruments)
            if (i.Type == Type::Futures && i.Parent >= 0 && M().GetUniverse().Instruments[i.Parent].Ticker == "SXI")
                futures.push_back(i.Ticker);
        ASSERT_EQ(futures.size(), 2u);
        nearFut = futures[0];
        farFut = futures[1];
    }

    static Remote::StrategyData Data(const std::string& srvClass, const Core::Uuid& id, Params params)
    {
        Remote::StrategyData d = Limit(id, std::move(params));
        d.SrvClassName = srvClass;
        return d;
    }
    // A leg's five settings.
    static void AddLeg(Params& p, const std::string& ticker, int shares, bool limitEnter = false, int depth = 0)
    {
        p[ticker + "|Ticker"] = ticker;
        p[ticker + "|Shares"] = std::to_string(shares);
        p[ticker + "|EnableLimitEnter"] = limitEnter ? "true" : "false";
        p[ticker + "|MaxOrderDepth"] = std::to_string(depth);
        p[ticker + "|Coeff"] = "1";
    }
    // Steps while the strategy runs (at most count steps); its packets' lines.
    std::vector<std::string> Run(Client& c, const Core::Uuid& id, int count)
    {
        std::vector<std::string> lines;
        for (int k = 0; k < count && S().Find(id)->Status == 3; ++k) {
            M().Step();
            for (auto& l : Lines(c.Pump(), id))
                lines.push_back(l);
        }
        return lines;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& start)
    {
        for (const auto& l : lines)
            if (l.rfind(start, 0) == 0)
                return true;
        return false;
    }

    std::vector<std::string> futures;
    std::string nearFut, farFut;
};

TEST_F(ArbitrageDeskTest, LegsComeAndGoThroughTheParametersWhileTheStrategyIsNew)
{
    Client& trader = Login("trader");
    const Core::Uuid id = Id(40);
    Params p{{"TargetProfit", "-1500.0"}};
    AddLeg(p, nearFut, 1);
    ASSERT_EQ(Place(trader, "SIM-01", Data("ArbitrageExecStrategy", id, p)), "");
    trader.Pump();
    // A leg of a ticker without its Ticker, a value the server reports and
    // an unknown instrument are refused.
    Params bad = p;
    bad["XYZ|Shares"] = "1";
    bad[nearFut + "|TPrice"] = "1.0";
    EXPECT_NE(Place(trader, "SIM-01", Data("ArbitrageExecStrategy", Id(41), bad)).find("Unknown leg 'XYZ'"),
              std::string::npos);

    Change(trader, id, farFut + "|Ticker", farFut);
    Change(trader, id, farFut + "|Shares", "-1");
    Change(trader, id, "XYZ|Shares", "2");
    auto lines = Lines(trader.Pump(), id);
    ASSERT_GE(lines.size(), 5u);
    // A new leg: its settings at their defaults with it.
    for (const char* setting : {"|Coeff=1 ", "|EnableLimitEnter=true ", "|MaxOrderDepth=0 ", "|Shares=0 "})
        EXPECT_NE(lines[0].find(farFut + setting), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(farFut + "|Ticker=" + farFut), std::string::npos);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(farFut + "|Shares=-1") != std::string::npos; }),
              1);
    EXPECT_TRUE(Has(lines, "15! Unknown leg 'XYZ'"));
    EXPECT_EQ(S().Find(id)->Params.at(farFut + "|Shares"), "-1");

    Change(trader, id, "DeleteTicker", farFut);
    lines = Lines(trader.Pump(), id);
    EXPECT_EQ(lines,
              (std::vector<std::string>{fmt::format("13 k=1000 {{DeleteTicker={}}}", farFut),
                                        fmt::format("15 Leg {} removed", farFut)}));
    EXPECT_EQ(S().Find(id)->Params.count(farFut + "|Shares"), 0u);
    Change(trader, id, "DeleteTicker", "XYZ");
    EXPECT_EQ(Lines(trader.Pump(), id), std::vector<std::string>{"15! Unknown leg 'XYZ'"});

    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    trader.Pump();
    Change(trader, id, "DeleteTicker", nearFut);
    EXPECT_EQ(
        Lines(trader.Pump(), id),
        std::vector<std::string>{fmt::format("15! Leg {} can't be removed once the strategy has started", nearFut)});
    EXPECT_EQ(S().Find(id)->Params.count(nearFut + "|Ticker"), 1u);
}

// A login lists the strategy as it is: without a leg removed, with one
// added after the placement, and each value as last changed.
TEST_F(ArbitrageDeskTest, ALoginListsTheLegsAsTheyAreNow)
{
    Client& trader = Login("trader");
    const Core::Uuid id = Id(40);
    Params p{{"TargetProfit", "-1500.0"}};
    AddLeg(p, nearFut, 1);
    AddLeg(p, farFut, -1);
    ASSERT_EQ(Place(trader, "SIM-01", Data("ArbitrageExecStrategy", id, p)), "");
    Change(trader, id, "DeleteTicker", nearFut);
    Change(trader, id, nearFut + "|Ticker", nearFut);
    Change(trader, id, nearFut + "|Shares", "2");
    Change(trader, id, "TargetProfit", "-1400.0");
    trader.Pump();
    const auto held = S().Find(id)->Params;
    ASSERT_EQ(held.at(nearFut + "|Shares"), "2");
    ASSERT_EQ(held.at("TargetProfit"), "-1400.0");

    Login("manager");
    std::map<std::string, std::string> listed;
    for (const auto& account : All<Remote::AddAccountResponse>(login_))
        for (const auto& record : account->Strategies)
            if (record.StrategyOID == id)
                listed = {record.Params.begin(), record.Params.end()};
    EXPECT_EQ(listed, held);
}

TEST_F(ArbitrageDeskTest, StartIsRefusedWithoutALegATargetALotOrATradableLeg)
{
    Client& trader = Login("trader");
    const struct {
        Params params;
        std::vector<std::string> reasons;
    } cases[] = {
        {{{"TargetProfit", "10.0"}}, {"The strategy has no leg"}},
        {{{"SXI|Ticker", "SXI"}, {"SXI|Shares", "1"}, {"LotCount", "0"}},
         {"Value of 'TargetProfit' should not be empty!", "LotCount must be at least 1",
          "SXI is an index and is not traded"}},
        {{{"SXOLD|Ticker", "SXOLD"}, {"SXOLD|Shares", "0"}, {"TargetProfit", "1.0"}}, {"SXOLD has expired"}},
    };
    std::uint8_t n = 50;
    for (const auto& c : cases) {
        const Core::Uuid id = Id(n++);
        ASSERT_EQ(Place(trader, "SIM-01", Data("ConnectedOrdersExecStrategy", id, c.params)), "");
        EXPECT_EQ(trader.proxy.StartExecStrategy(RCF::Twoway, id), c.reasons);
        EXPECT_EQ(S().Find(id)->Status, 0);
    }
    const Core::Uuid noShares = Id(n++);
    Params p{{"TargetProfit", "1.0"}};
    AddLeg(p, nearFut, 0);
    ASSERT_EQ(Place(trader, "SIM-01", Data("ArbitrageExecStrategy", noShares, p)), "");
    EXPECT_EQ(trader.proxy.StartExecStrategy(RCF::Twoway, noShares),
              std::vector<std::string>{fmt::format("Leg {} has no shares", nearFut)});
}

TEST_F(ArbitrageDeskTest, LotsExecuteAtMarketWhileTheSpreadPaysTheTargetUntilLotCount)
{
    Client& trader = Login("trader");
    // Never paid: nothing trades, the targets are reported.
    const Core::Uuid waiting = Id(60);
    Params p{{"TargetProfit", "-1000000.0"}, {"LotCount", "2"}};
    AddLeg(p, nearFut, 1);
    AddLeg(p, farFut, -1);
    ASSERT_EQ(Place(trader, "SIM-01", Data("ArbitrageExecStrategy", waiting, p)), "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, waiting).empty());
    trader.Pump();
    auto lines = Run(trader, waiting, 3);
    const auto nearState = M().State(nearFut);
    const auto farState = M().State(farFut);
    auto state = S().Find(waiting);
    EXPECT_EQ(state->Status, 3);
    EXPECT_TRUE(state->Orders.empty());
    EXPECT_EQ(state->Params.at("MarketTarget"), St::WriteDouble(nearState.Ask - farState.Bid));
    EXPECT_EQ(state->Params.at("TheorTarget"),
              St::WriteDouble((nearState.Ask + nearState.Bid) / 2 - (farState.Ask + farState.Bid) / 2));
    EXPECT_EQ(state->Params.at(farFut + "|TPrice"), St::WriteDouble((farState.Ask + farState.Bid) / 2));
    EXPECT_EQ(state->Params.at(nearFut + "|Status"), "0 of 2");
    EXPECT_TRUE(Has(lines, "13 k=1000 {"));
    trader.proxy.StopExecStrategy(RCF::Twoway, waiting);

    // Always paid, one lot a step, single-lot orders: two lots, then done.
    const Core::Uuid paid = Id(61);
    p["TargetProfit"] = "1000000.0";
    p["MinimalOrders"] = "true";
    ASSERT_EQ(Place(trader, "SIM-01", Data("ArbitrageExecStrategy", paid, p)), "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, paid).empty());
    trader.Pump();
    lines = Run(trader, paid, 6);
    state = S().Find(paid);
    EXPECT_EQ(state->Status, 5);
    EXPECT_EQ(state->Params.at("ExecLot"), "2");
    EXPECT_EQ(state->Positions.at(nearFut).Shares, 2);
    EXPECT_EQ(state->Positions.at(farFut).Shares, -2);
    EXPECT_EQ(state->Params.at(farFut + "|Status"), "-2 of -2");
    // Per leg: its position and its orders by its ticker.
    EXPECT_TRUE(Has(lines, fmt::format("13 k=100 {{OpenPrice=")));
    int positions = 0;
    for (const auto& l : lines)
        if (l.rfind("13 k=100 ", 0) == 0 && l.find("Ticker=" + farFut) != std::string::npos)
            ++positions;
    EXPECT_EQ(positions, 2);
    EXPECT_TRUE(Has(lines, "15 Executing 1 lot(s) at "));
    EXPECT_EQ(lines.back(), "15 Done");
    const double total = std::stod(state->Params.at("TotalExecTarget"));
    EXPECT_NEAR(std::stod(state->Params.at("ExecTarget")) * 2, total, 1e-6);
}

TEST_F(ArbitrageDeskTest, ALegEnteringByALimitLeadsAndTheOthersFollowItsFills)
{
    Client& trader = Login("trader");
    // The far leg follows the near one at market; then both enter by a
    // limit: each trades its own lots, never more.
    for (const bool farEnters : {false, true}) {
        const Core::Uuid id = Id(farEnters ? 66 : 62);
        Params p{{"TargetProfit", "1000000.0"},
                 {"LotCount", "3"},
                 {"BasketSize", "3"},
                 {"Indent", "5"},
                 {"InvisibleOrders", "true"}};
        AddLeg(p, nearFut, 1, true);
        AddLeg(p, farFut, -2, farEnters, 3);
        ASSERT_EQ(Place(trader, "SIM-01", Data("ArbitrageExecStrategy", id, p)), "");
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
        trader.Pump();
        auto lines = Run(trader, id, 5);
        auto state = S().Find(id);
        EXPECT_EQ(state->Status, 5) << farEnters;
        EXPECT_EQ(state->Positions.at(nearFut).Shares, 3) << farEnters;
        EXPECT_EQ(state->Positions.at(farFut).Shares, -6) << farEnters;
        // One order of the lead for the three lots.
        bool leadOrder = false;
        for (const auto& l : lines)
            if (l.rfind("15 Order ", 0) == 0 && l.find(nearFut + " 3@") != std::string::npos)
                leadOrder = true;
        EXPECT_TRUE(leadOrder) << ::testing::PrintToString(lines);
    }
}

TEST_F(ArbitrageDeskTest, ConnectedOrdersWorkTheFirstLegAndSendTheOthersOnEachFill)
{
    Client& trader = Login("trader");
    const Core::Uuid id = Id(63);
    // A target no price of the first leg can miss: it buys at once (at the
    // day's upper limit at most).
    Params p{{"TargetProfit", "100000000.0"}, {"LotCount", "2"}};
    AddLeg(p, nearFut, 1);  // the first leg by key
    AddLeg(p, farFut, -1);
    ASSERT_LT(nearFut, farFut);
    ASSERT_EQ(Place(trader, "SIM-01", Data("ConnectedOrdersExecStrategy", id, p)), "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    trader.Pump();
    auto lines = Run(trader, id, 6);
    auto state = S().Find(id);
    EXPECT_EQ(state->Status, 5) << ::testing::PrintToString(lines);
    EXPECT_EQ(state->Positions.at(nearFut).Shares, 2);
    EXPECT_EQ(state->Positions.at(farFut).Shares, -2);
    EXPECT_EQ(state->Params.at("ExecLot"), "2");

    // A target no price reaches: the first leg's order rests, nothing follows.
    const Core::Uuid resting = Id(64);
    p["TargetProfit"] = "-1000000.0";
    ASSERT_EQ(Place(trader, "SIM-01", Data("ConnectedOrdersExecStrategy", resting, p)), "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, resting).empty());
    trader.Pump();
    Run(trader, resting, 2);
    state = S().Find(resting);
    EXPECT_EQ(state->Status, 3);
    ASSERT_EQ(state->Orders.size(), 1u);
    EXPECT_EQ(state->Orders[0].Ticker, nearFut);
    EXPECT_EQ(state->Orders[0].Shares, 2);
    EXPECT_EQ(state->Positions.count(farFut) ? state->Positions.at(farFut).Shares : 0, 0);
}

// The first leg's order moved with the market: the old order's end is
// reported before the order that replaces it, so the leg's last report is
// always the order working.
TEST_F(ArbitrageDeskTest, AMovedOrderOfTheFirstLegIsReportedAfterTheOldOnesEnd)
{
    Client& trader = Login("trader");
    const Core::Uuid id = Id(65);
    const double step = I(nearFut).PriceStep;
    // Fifty steps under the near ask while the far bid stays where it is;
    // moved on every move of the far bid.
    const double target = M().State(nearFut).Ask - 50 * step - M().State(farFut).Bid;
    Params p{{"TargetProfit", St::WriteDouble(target)}, {"LotCount", "2"}, {"Sensibility", "0"}};
    AddLeg(p, nearFut, 1);
    AddLeg(p, farFut, -1);
    ASSERT_EQ(Place(trader, "SIM-01", Data("ConnectedOrdersExecStrategy", id, p)), "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    trader.Pump();
    int moves = 0;
    for (int k = 0; k < 30 && moves < 3; ++k) {
        const auto lines = Run(trader, id, 1);
        std::string last;
        for (const auto& l : lines) {
            if (l.rfind("13 k=101 ", 0) == 0 && l.find("Ticker=" + nearFut + "}") != std::string::npos)
                last = l;
            if (l.rfind("15 Order ", 0) == 0 && l.find(" moved to ") != std::string::npos)
                ++moves;
        }
        const auto state = S().Find(id);
        ASSERT_EQ(state->Status, 3);
        ASSERT_EQ(state->Orders.size(), 1u) << "the order rests, nothing follows";
        if (!last.empty()) {
            EXPECT_NE(last.find(" Shares=2 "), std::string::npos) << last << ::testing::PrintToString(lines);
        }
    }
    EXPECT_GE(moves, 1);
}

TEST_F(ArbitrageDeskTest, ALegWithNothingToTradeAgainstLeavesTheLotUnpricedAndNothingTrades)
{
    Client& trader = Login("trader");
    // A call nobody offers: buying it has no price at market, not a price of
    // 0. Its leg comes after the equity's (the connected orders' first).
    std::string unoffered;
    for (const auto& i : M().GetUniverse().Instruments)
        if (i.NoOffers && unoffered.empty() && !M().State(i.Ticker).Expired && M().State(i.Ticker).Ask == 0)
            unoffered = i.Ticker;
    ASSERT_FALSE(unoffered.empty());
    const std::string quoted = "SIMCO";
    ASSERT_GT(M().State(quoted).Ask, 0);
    ASSERT_LT(quoted + "|", unoffered + "|");
    const struct {
        const char* srvClass;
        std::uint8_t id;
    } cases[] = {{"ArbitrageExecStrategy", 70}, {"ConnectedOrdersExecStrategy", 71}};
    for (const auto& c : cases) {
        const Core::Uuid id = Id(c.id);
        // Any priced lot pays this target.
        Params p{{"TargetProfit", "100000000.0"}, {"LotCount", "1"}};
        AddLeg(p, quoted, 1);
        AddLeg(p, unoffered, 1);
        ASSERT_EQ(Place(trader, "SIM-01", Data(c.srvClass, id, p)), "") << c.srvClass;
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty()) << c.srvClass;
        trader.Pump();
        const auto lines = Run(trader, id, 4);
        const auto state = S().Find(id);
        EXPECT_EQ(state->Status, 3) << c.srvClass << ::testing::PrintToString(lines);
        EXPECT_TRUE(state->Orders.empty()) << c.srvClass << ::testing::PrintToString(lines);
        EXPECT_FALSE(Has(lines, "15 Executing")) << c.srvClass;
        EXPECT_EQ(state->Positions.count(quoted) ? state->Positions.at(quoted).Shares : 0, 0) << c.srvClass;
        // Nothing priced yet: no lowest price either.
        EXPECT_EQ(state->Params.at("MinTarget"), "0.0") << c.srvClass;
        trader.proxy.StopExecStrategy(RCF::Twoway, id);
    }
}

// A lot's cost weighs each leg by its Coeff: the same two legs, near bought
// and far sold, pay a target between their weighed and their plain costs or
// miss it, by their coefficients; the executed lot is weighed alike.
TEST_F(ArbitrageDeskTest, ALegsCoeffWeighsItsPriceInTheLotsCost)
{
    Client& trader = Login("trader");
    const struct {
        std::uint8_t id;
        int nearCoeff, farCoeff;
        bool pays;
    } cases[] = {{80, 2, 3, true}, {81, 3, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} and {}", c.nearCoeff, c.farCoeff));
        const Core::Uuid id = Id(c.id);
        const auto nearQuote = M().State(nearFut), farQuote = M().State(farFut);
        const double plain = nearQuote.Ask - farQuote.Bid;
        const double weighed = c.nearCoeff * nearQuote.Ask - c.farCoeff * farQuote.Bid;
        ASSERT_EQ(weighed < plain, c.pays);
        Params p{{"TargetProfit", St::WriteDouble(std::round((plain + weighed) / 2))}, {"LotCount", "1"}};
        AddLeg(p, nearFut, 1);
        AddLeg(p, farFut, -1);
        p[nearFut + "|Coeff"] = std::to_string(c.nearCoeff);
        p[farFut + "|Coeff"] = std::to_string(c.farCoeff);
        ASSERT_EQ(Place(trader, "SIM-01", Data("ArbitrageExecStrategy", id, p)), "");
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
        trader.Pump();
        Run(trader, id, 4);
        const auto state = S().Find(id);
        if (c.pays) {
            EXPECT_EQ(state->Status, 5);
            const auto nearHeld = state->Positions.at(nearFut), farHeld = state->Positions.at(farFut);
            EXPECT_EQ(nearHeld.Shares, 1);
            EXPECT_EQ(farHeld.Shares, -1);
            const std::string cost = St::WriteDouble(c.nearCoeff * nearHeld.OpenPrice - c.farCoeff * farHeld.OpenPrice);
            EXPECT_EQ(state->Params.at("TotalExecTarget"), cost);
            EXPECT_EQ(state->Params.at("ExecTarget"), cost);
        } else {
            EXPECT_EQ(state->Status, 3);
            EXPECT_TRUE(state->Orders.empty());
            EXPECT_EQ(state->Positions.count(nearFut) ? state->Positions.at(nearFut).Shares : 0, 0);
            const auto nearNow = M().State(nearFut), farNow = M().State(farFut);
            EXPECT_EQ(state->Params.at("MarketTarget"),
                      St::WriteDouble(c.nearCoeff * nearNow.Ask - c.farCoeff * farNow.Bid));
            EXPECT_EQ(state->Params.at("TheorTarget"),
                      St::WriteDouble(c.nearCoeff * (nearNow.Bid + nearNow.Ask) / 2 -
                                      c.farCoeff * (farNow.Bid + farNow.Ask) / 2));
            trader.proxy.StopExecStrategy(RCF::Twoway, id);
        }
    }
}

TEST_F(ArbitrageDeskTest, TheDemoHoldsAStoppedCalendarSpreadOnTheTwoIndexFutures)
{
    std::optional<St::StrategyState> spread;
    for (const Core::Uuid& id : S().Ids("SIM-01"))
        if (auto s = S().Find(id); s && s->Class == "ArbitrageExecStrategy")
            spread = s;
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->Status, 4);
    EXPECT_EQ(spread->Params.at(nearFut + "|Shares"), "1");
    EXPECT_EQ(spread->Params.at(farFut + "|Shares"), "-1");
    EXPECT_NE(spread->Params.at("TargetProfit"), "0.0");
}

}  // namespace

}  // namespace BookTesting
