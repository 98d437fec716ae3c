// SimServer's strategy desk against careless and hostile sessions: the
// server's bounds on what a strategy may hold and do, a placement made again,
// a delete of what the server does not hold, a start on an account that may
// not trade, and a user disabled while his strategies run.
#include "tests/SimServer/StrategyDeskFixture.h"

#include "SimServer/Strategies/Schema.h"

namespace BookTesting {

namespace {

namespace St = SimServer::Strategies;
using SimServer::Strategies::Desk;

class DeskBounds : public DeskTest {
protected:
    static Remote::StrategyData Arbitrage(const Core::Uuid& id, Params params)
    {
        Remote::StrategyData d = Limit(id, std::move(params));
        d.SrvClassName = "ArbitrageExecStrategy";
        return d;
    }
    // Legs on the first count options of the market that are quoted both
    // ways, each entering by a limit indent steps from its touch.
    Params Legs(std::size_t count, bool limitEnter)
    {
        Params p;
        for (const auto& i : M().GetUniverse().Instruments) {
            if (p.size() / 5 == count)
                break;
            if (i.Type != Type::Option || i.NoOffers)
                continue;
            const auto s = M().State(i.Ticker);
            if (s.Expired || s.Bid <= 0 || s.Ask <= 0 || s.LimitDown <= 0 || s.Ask >= s.LimitUp)
                continue;
            p[i.Ticker + "|Ticker"] = i.Ticker;
            p[i.Ticker + "|Shares"] = "1";
            p[i.Ticker + "|EnableLimitEnter"] = limitEnter ? "true" : "false";
            p[i.Ticker + "|MaxOrderDepth"] = "3";
            p[i.Ticker + "|Coeff"] = "1";
        }
        EXPECT_EQ(p.size(), 5 * count);
        return p;
    }
    static Params With(Params p, const Params& more)
    {
        for (const auto& [name, value] : more)
            p[name] = value;
        return p;
    }
    static std::vector<std::string> Split(const std::string& text)
    {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
            out.push_back(text.substr(from, at - from));
        out.push_back(text.substr(from));
        return out;
    }
};

TEST_F(DeskBounds, APlacementPastTheServersBoundsIsRefusedInWords)
{
    Client& trader = Login("trader");
    const std::size_t held = S().Ids("SIM-01").size();
    Params unknown;
    for (int k = 0; k < 100000; ++k)
        unknown[fmt::format("Unknown{:06}", k)] = "1";
    const std::string longName(100000, 'n');
    const struct {
        Remote::StrategyData Data;
        std::string Error;
    } cases[] = {
        {Arbitrage(Id(1), Legs(Desk::kMaxLegs + 1, true)), "51 legs, more than the 50 the server allows"},
        {Limit(Id(2), {{"Comment", std::string(Desk::kMaxText + 1, 'c')}}), "'Comment' is longer than 4096 bytes"},
        {Limit(Id(3), {{"MaxOrdersCount", "1001"}}), "MaxOrdersCount must be from 0 to 1000 (0: 1000)"},
        {Limit(Id(4), {{longName, "1"}}), "Unknown parameter '" + std::string(64, 'n') + "...'"},
        {Arbitrage(Id(8), {{longName + "|Ticker", "SIMCO"}, {"B|Ticker", "SIMCO"}}),
         "The leg's name '" + std::string(64, 'n') + "...' is longer than 64 bytes"},
        {Arbitrage(Id(9), {{longName + "|Status", "x"}}),
         "Parameter '" + std::string(64, 'n') + "...' is set by the server"},
        {Arbitrage(Id(10), {{longName + "|Shares", "x"}}), "Bad value 'x' for '" + std::string(64, 'n') + "...'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Place(trader, "SIM-01", c.Data), c.Error) << c.Error;

    // 100,000 unknown parameters: the reasons that fit in the bound, then
    // how many more.
    const std::string refusal = Place(trader, "SIM-01", Limit(Id(5), unknown));
    EXPECT_LE(refusal.size(), Desk::kMaxRefusal);
    const std::vector<std::string> lines = Split(refusal);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unknown parameter 'Unknown000000'");
    EXPECT_EQ(lines.back(), fmt::format("... and {} more", 100000 - (lines.size() - 1)));
    EXPECT_EQ(S().Ids("SIM-01").size(), held);

    // At the bounds: placed.
    EXPECT_EQ(Place(trader, "SIM-01", Arbitrage(Id(6), Legs(Desk::kMaxLegs, true))), "");
    EXPECT_EQ(Place(trader, "SIM-01",
                    Limit(Id(7), {{"Comment", std::string(Desk::kMaxText, 'c')}, {"MaxOrdersCount", "1000"}})),
              "");
    trader.Pump();

    // A change past a bound is refused with the value kept.
    const struct {
        Core::Uuid Id;
        std::string Name, Value, Row, Kept;
    } changes[] = {
        {Id(7), "Comment", std::string(Desk::kMaxText + 1, 'd'), "15! 'Comment' is longer than 4096 bytes",
         "13 k=1000 {Comment=" + std::string(Desk::kMaxText, 'c') + "}"},
        {Id(7), "MaxOrdersCount", "5000", "15! MaxOrdersCount must be from 0 to 1000 (0: 1000)",
         "13 k=1000 {MaxOrdersCount=1000}"},
        {Id(6), "XTRA|Ticker", "SIMCO", "15! 50 legs already, the most the server allows", "13 k=1000 {XTRA|Ticker=}"},
        {Id(6), std::string(65, 'L') + "|Ticker", "SIMCO",
         "15! The leg's name '" + std::string(64, 'L') + "...' is longer than 64 bytes",
         "13 k=1000 {" + std::string(65, 'L') + "|Ticker=}"},
    };
    for (const auto& c : changes) {
        Change(trader, c.Id, c.Name, c.Value);
        EXPECT_EQ(Lines(trader.Pump(), c.Id), (std::vector<std::string>{c.Row, c.Kept})) << c.Name;
    }
    EXPECT_EQ(S().Find(Id(6))->Params.count("XTRA|Ticker"), 0u);
}

TEST_F(DeskBounds, AnAccountHoldsAtMostTheServersCountOfStrategies)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    const SimServer::Book::Caller caller{.Session = 0, .User = "dave", .Rights = {}};
    // Placed straight on the desk: a session's flood, without its wire.
    for (std::size_t k = 0; k < Desk::kMaxStrategies; ++k) {
        Core::Uuid id = Id(0);
        id.bytes[4] = static_cast<std::uint8_t>(k >> 8);
        id.bytes[5] = static_cast<std::uint8_t>(k);
        ASSERT_TRUE(S().Place(caller, "T-1", Limit(id, {})).empty()) << k;
    }
    EXPECT_EQ(Place(dave, "T-1", Limit(Id(1), {})), "Account 'T-1' holds 10000 strategies, the most the server allows");
    EXPECT_FALSE(S().Find(Id(1)));
    // Another account is not held back by it; one deleted makes room.
    ASSERT_TRUE(B().AddAccount({"T-4", "Dave", {"dave"}, 100000, true}));
    EXPECT_EQ(Place(dave, "T-4", Limit(Id(2), {})), "");
    Core::Uuid first = Id(0);
    dave.proxy.DeleteExecStrategy(first);
    dave.Pump();
    EXPECT_EQ(Place(dave, "T-1", Limit(Id(1), {})), "");
}

// A strategy's working orders and the orders of one step stop at their
// bounds: the order past one is refused as the book refuses one, and the
// strategy fails with the reason.
TEST_F(DeskBounds, ARunningStrategysOrdersStopAtItsBounds)
{
    Client& trader = Login("trader");
    const struct {
        std::string Name;
        Params Given;
        std::string Row;
    } cases[] = {
        // Two legs, three lots each one order a leg: the fourth order is past
        // MaxOrdersCount 3.
        {"MaxOrdersCount", With(Legs(2, true), {{"MaxOrdersCount", "3"}, {"Indent", "-2"}}),
         "15! Order on leg {} refused: MaxOrdersCount 3 reached"},
        // Fifty-one orders a leg on two legs: the 101st in the step is past
        // the server's bound.
        {"a step", With(Legs(2, true), {{"BasketSize", "51"}, {"Indent", "-2"}}),
         "15! Order on leg {} refused: the server's bound of 100 orders in one step reached"},
    };
    std::uint8_t n = 1;
    for (const auto& c : cases) {
        const Core::Uuid id = Id(n++);
        Params given =
            With(c.Given, {{"MinimalOrders", "true"}, {"LotCount", "1000"}, {"TargetProfit", "1000000000.0"}});
        if (!given.count("BasketSize"))
            given["BasketSize"] = "3";
        ASSERT_EQ(Place(trader, "SIM-01", Arbitrage(id, given)), "") << c.Name;
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty()) << c.Name;
        trader.Pump();
        M().Step();
        const auto lines = Lines(trader.Pump(), id);
        std::vector<std::string> errors;
        for (const auto& l : lines)
            if (l.rfind("15! ", 0) == 0)
                errors.push_back(l);
        ASSERT_EQ(errors.size(), 1u) << c.Name << ::testing::PrintToString(lines);
        const std::string leg =
            errors[0].substr(errors[0].find("leg ") + 4, errors[0].find(" refused") - errors[0].find("leg ") - 4);
        EXPECT_EQ(errors[0], fmt::format(fmt::runtime(c.Row), leg)) << c.Name;
        const auto state = S().Find(id);
        EXPECT_EQ(state->Status, 6) << c.Name;
        EXPECT_TRUE(state->Orders.empty()) << c.Name;
    }
}

// With EnablePriceCorridor on, an order priced past the instrument's day
// limits goes at the limit; off, it goes as priced and the book refuses it.
TEST_F(DeskBounds, ThePriceCorridorKeepsAnOrderWithinTheDayLimits)
{
    Client& trader = Login("trader");
    const std::string gold = Gold();
    const auto state = M().State(gold);
    ASSERT_GT(state.LimitUp, 0);
    const std::string above = St::WriteDouble(SimServer::Market::RoundToStep(state.LimitUp * 1.5, 0.1));
    std::uint8_t n = 1;
    for (const std::string corridor : {"true", "false"}) {
        const Core::Uuid id = Id(n++);
        ASSERT_EQ(Place(trader, "SIM-01",
                        Limit(id,
                              {{"Ticker", gold},
                               {"Shares", "-3"},
                               {"BasketSize", "3"},
                               {"Price", above},
                               {"EnablePriceCorridor", corridor}})),
                  "");
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
        trader.Pump();
        M().Step();
        const auto lines = Lines(trader.Pump(), id);
        const auto s = S().Find(id);
        if (corridor == "true") {
            // A sale at the upper limit rests.
            ASSERT_EQ(s->Status, 3) << ::testing::PrintToString(lines);
            ASSERT_EQ(s->Orders.size(), 1u);
            EXPECT_LE(s->Orders[0].Price, state.LimitUp);
            EXPECT_GT(s->Orders[0].Price, state.LimitUp - 0.1 - 1e-9);
            EXPECT_EQ(lines[0],
                      fmt::format("13 k=101 {{ID={} Price={} Shares=-3 Ticker={}}}", s->OrderId,
                                  St::WriteDouble(s->Orders[0].Price), gold));
        } else {
            EXPECT_EQ(s->Status, 6) << ::testing::PrintToString(lines);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].rfind("15! Order refused: Price ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find("is above the upper limit"), std::string::npos) << lines[0];
        }
    }
}

// An answer lost on the way: the same placement again places nothing and
// gives the placing session the strategy as the server holds it.
TEST_F(DeskBounds, APlacementMadeAgainGivesTheStrategyHeld)
{
    AddTestAccounts();
    Client& trader = Login("trader");
    Client& manager = Login("manager");
    Client& dave = Login("dave");
    const std::string gold = Gold();
    const std::string low = St::WriteDouble(SimServer::Market::RoundToStep(M().State(gold).PrevSettl * 0.9, 0.1));
    const Core::Uuid id = Id(1);
    const Remote::StrategyData data =
        Limit(id, {{"Ticker", gold}, {"Shares", "2"}, {"BasketSize", "2"}, {"Price", low}});
    ASSERT_EQ(Place(trader, "SIM-01", data), "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    M().Step();
    trader.Pump();
    manager.Pump();
    const std::size_t held = S().Ids("SIM-01").size();
    const auto state = S().Find(id);
    ASSERT_NE(state->OrderId, 0);

    // Made again by a session of an owner, with other values even: the one held.
    Remote::StrategyData again = data;
    again.Params["Shares"] = "9";
    EXPECT_EQ(Place(manager, "SIM-01", again), "");
    EXPECT_EQ(S().Ids("SIM-01").size(), held);
    EXPECT_EQ(S().Find(id)->Params.at("Shares"), "2");
    const auto lines = Lines(manager.Pump(), id);
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("13 k=1000 {", 0), 0u);
    EXPECT_NE(lines[0].find("Shares=2 "), std::string::npos);
    EXPECT_NE(lines[0].find("StgName=" + state->Params.at("StgName")), std::string::npos);
    EXPECT_EQ(lines[1], "13 k=3");
    EXPECT_EQ(lines[2], fmt::format("13 k=101 {{ID={} Price={} Shares=2 Ticker={}}}", state->OrderId, low, gold));
    EXPECT_TRUE(Lines(trader.Pump(), id).empty()) << "only the placing session is answered";

    // On another account, or by someone else: refused as before.
    EXPECT_EQ(Place(dave, "T-1", data), "Strategy " + id.ToString() + " exists");
    EXPECT_EQ(Place(dave, "SIM-01", data), "Account 'SIM-01' is not yours\nStrategy " + id.ToString() + " exists");
}

// Delete of an id the caller has no strategy of: packet 14 to the caller
// alone, so that its list lets the row go; nobody else's strategy goes.
TEST_F(DeskBounds, DeletingAnUnknownStrategyTellsTheCallerItIsGone)
{
    AddTestAccounts();
    Client& trader = Login("trader");
    Client& manager = Login("manager");
    Client& dave = Login("dave");
    ASSERT_EQ(Place(trader, "SIM-01", Limit(Id(1), {})), "");
    trader.Pump();
    manager.Pump();

    trader.proxy.DeleteExecStrategy(Id(2));
    EXPECT_EQ(Lines(trader.Pump(), Id(2)), std::vector<std::string>{"14"});
    EXPECT_TRUE(Lines(manager.Pump(), Id(2)).empty());

    dave.proxy.DeleteExecStrategy(Id(1));
    EXPECT_EQ(Lines(dave.Pump(), Id(1)), std::vector<std::string>{"14"});
    EXPECT_TRUE(S().Find(Id(1)));
    EXPECT_TRUE(Lines(trader.Pump(), Id(1)).empty());
}

// Start on an account whose transactions are off is refused with Place's
// reason; the strategy stays as it was.
TEST_F(DeskBounds, StartIsRefusedOnAnAccountThatMayNotTrade)
{
    AddTestAccounts();
    Client& carol = Login("carol");
    const std::string gold = Gold();
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(carol, "T-2", Limit(id, {{"Ticker", gold}, {"Price", St::WriteDouble(Through(gold, true))}})), "");
    carol.proxy.EnableTransactions("T-2", false);
    carol.Pump();
    EXPECT_EQ(carol.proxy.StartExecStrategy(RCF::Twoway, id),
              std::vector<std::string>{"Transactions are not allowed on account 'T-2'"});
    EXPECT_EQ(S().Find(id)->Status, 0);
    EXPECT_TRUE(Lines(carol.Pump(), id).empty());
    carol.proxy.EnableTransactions("T-2", true);
    EXPECT_TRUE(carol.proxy.StartExecStrategy(RCF::Twoway, id).empty());
}

// A user disabled while his strategies run: they stop, their working orders
// cancelled, with a row saying why, and his session may not start them
// again; another user's keep running.
TEST_F(DeskBounds, DisablingAUserStopsTheStrategiesHePlaced)
{
    AddTestAccounts();
    Client& dave = Login("dave");
    Client& carol = Login("carol");
    const std::string gold = Gold();
    const std::string low = St::WriteDouble(SimServer::Market::RoundToStep(M().State(gold).PrevSettl * 0.9, 0.1));
    const std::pair<Client*, std::string> whose[] = {{&dave, "T-1"}, {&carol, "T-2"}};
    std::uint8_t n = 1;
    for (const auto& [c, account] : whose) {
        ASSERT_EQ(Place(*c, account, Limit(Id(n), {{"Ticker", gold}, {"Shares", "2"}, {"Price", low}})), "");
        ASSERT_TRUE(c->proxy.StartExecStrategy(RCF::Twoway, Id(n)).empty());
        ++n;
    }
    M().Step();
    dave.Pump();
    carol.Pump();
    ASSERT_NE(S().Find(Id(1))->OrderId, 0);

    server_->SetUserDisabled("dave", true);
    const auto lines = Lines(dave.Pump(), Id(1));
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("Shares=0"), std::string::npos);
    EXPECT_EQ(lines[1], "13 k=4");
    EXPECT_EQ(lines[2], "15! Stopped: user dave was disabled");
    EXPECT_EQ(S().Find(Id(1))->Status, 4);
    EXPECT_TRUE(S().Find(Id(1))->Orders.empty());
    EXPECT_EQ(S().Find(Id(2))->Status, 3);
    EXPECT_TRUE(Lines(carol.Pump(), Id(2)).empty());

    // His session, still connected, acts no more: it neither starts them
    // again nor places another.
    EXPECT_EQ(dave.proxy.StartExecStrategy(RCF::Twoway, Id(1)), std::vector<std::string>{"User 'dave' is disabled"});
    EXPECT_EQ(Place(dave, "T-1", Limit(Id(3), {{"Ticker", gold}})), "User 'dave' is disabled");
    M().Step();
    EXPECT_EQ(S().Find(Id(1))->Status, 4);
    EXPECT_TRUE(S().Find(Id(1))->Orders.empty());
    EXPECT_FALSE(S().Find(Id(3)));
}

// A call whose answer is held past the client's time-out: the client closes
// its connection and logs in again at once, while the server still holds
// the first session's call. The session whose connection is gone does not
// refuse the new login "User already connected.".
class LoginAgain : public BookTest {};

TEST_F(LoginAgain, AfterATimedOutCallIsNotRefusedByTheSessionLeftBehind)
{
    Client& first = Login("carol");
    SimServer::Fault hold;
    hold.Kind = SimServer::FaultKind::Stall;
    hold.MethodId = Remote::ISession::Id_PumpNDO;
    hold.StallFor = 5s;
    server_->InjectFault(hold);
    first.proxy.getClientStub().setRemoteCallTimeoutMs(300);
    EXPECT_THROW(first.Pump(), RCF::Exception);

    Client again(server_->Endpoint(), "carol");  // expects a success
    EXPECT_NO_THROW(again.Pump());
}

}  // namespace

}  // namespace BookTesting
