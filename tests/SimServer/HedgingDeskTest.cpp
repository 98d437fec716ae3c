// SimServer's hedging strategies stepped by hand over SIM-01's book: the
// index futures held with the "Bull call" options on them. The greeks of the
// book, the size and side of a hedge, the range hedger's gates and the
// re-hedger's band orders.
#include "tests/SimServer/StrategyDeskFixture.h"

#include <cmath>

#include "SimServer/Strategies/HedgeBook.h"
#include "SimServer/Strategies/Schema.h"

namespace BookTesting {

namespace {

namespace St = SimServer::Strategies;

struct EngineOrderCopy {
    std::int64_t id = 0;
    double price = 0;
};

class HedgingDeskTest : public DeskTest {
protected:
    static Remote::StrategyData Data(const std::string& cls, const Core::Uuid& id, Params params)
    {
        Remote::StrategyData d;
        d.SrvClassName = cls;
        d.StrategyOID = id;
        d.Params = std::move(params);
        return d;
    }

    // The delta and vega of SIM-01's positions on SXI (in the group when
    // one is given), each option by the model at the smile's volatility.
    std::pair<double, double> Book(const std::string& group = {})
    {
        double delta = 0, vega = 0;
        const auto account = *B().AccountPacket("SIM-01");
        for (const auto& p : account.Positions) {
            if (!group.empty() && p.Group != group)
                continue;
            const auto& u = M().GetUniverse();
            if (St::BaseOf(u, u.ByTicker.at(p.Ticker)) != u.ByTicker.at("SXI"))
                continue;
            const auto s = M().State(p.Ticker);
            if (s.Instrument->Type != Type::Option) {
                delta += p.Shares.ToDouble();
                continue;
            }
            Exchange::OptionGreeks g;
            EXPECT_TRUE(
                St::ValueOption(s, s.Volatility, 0, Exchange::OptionGreeks::kDelta | Exchange::OptionGreeks::kVega, g));
            delta += p.Shares.ToDouble() * g.Delta;
            vega += p.Shares.ToDouble() * g.Vega;
        }
        return {delta, vega};
    }

    // Places and starts; the start's reasons (empty: running).
    std::vector<std::string> Run(Client& trader, const Remote::StrategyData& data)
    {
        EXPECT_EQ(Place(trader, "SIM-01", data), "");
        auto reasons = trader.proxy.StartExecStrategy(RCF::Twoway, data.StrategyOID);
        trader.Pump();
        return reasons;
    }
    // A call on the futures far out of the money at a volatility of 1 %:
    // its delta next to nothing but not nothing (its value 0).
    std::string FarCall(const std::string& futures)
    {
        SimServer::Market::Smile smile;
        smile.Level = 1;
        smile.Skew = 0;
        smile.Curve = 0;
        M().SetSmile(smile);
        M().Step();
        std::string call;
        double least = 1;
        const auto& u = M().GetUniverse();
        for (const auto& i : u.Instruments) {
            if (i.Type != Type::Option || i.Parent != u.ByTicker.at(futures))
                continue;
            const auto s = M().State(i.Ticker);
            Exchange::OptionGreeks g;
            if (St::ValueOption(s, s.Volatility, 0, Exchange::OptionGreeks::kDelta, g) && g.Delta > 0 &&
                g.Delta < least) {
                least = g.Delta;
                call = i.Ticker;
            }
        }
        EXPECT_LT(least, 1e-6) << call;
        return call;
    }
    double Reported(const Core::Uuid& id, const std::string& name)
    {
        return St::ReadNumber(S().Find(id)->Params.at(name));
    }
};

TEST_F(HedgingDeskTest, StartIsRefusedWithoutAHedgeableBook)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    std::string option;
    const auto& u = M().GetUniverse();
    for (const auto& i : u.Instruments)
        if (option.empty() && i.Type == Type::Option && i.Parent == u.ByTicker.at(futures))
            option = i.Ticker;
    ASSERT_FALSE(option.empty());
    const struct {
        const char* cls;
        Params given;
        std::vector<std::string> reasons;
    } cases[] = {
        {"HedgingExecStrategy", {{"Ticker", "SXI"}, {"Step", "2"}}, {"SXI is an index and is not traded"}},
        {"HedgingExecStrategy", {{"Ticker", futures}, {"Step", "0.5"}}, {"Step must be at least 1"}},
        {"HedgingExecStrategy",
         {{"Ticker", futures}, {"Step", "2"}, {"PosGroup", "Nothing"}},
         {"No positions on SXI in the group 'Nothing' to hedge"}},
        {"RangeHedgerExecStrategy",
         {{"Ticker", futures}, {"BasketSize", "2"}, {"MaxBasketSize", "1"}, {"HedgeType", "Gamma"}},
         {"HedgeType 'Gamma' is neither Delta nor Vega", "MaxBasketSize must not be below BasketSize"}},
        {"ReHedgerExecStrategy",
         {{"Ticker", option}, {"MinLevel", "-1"}, {"MaxLevel", "1"}},
         {option + " is an option: the strategy trades an equity or a futures"}},
        {"ReHedgerExecStrategy", {{"Ticker", Gold()}}, {"No positions on " + Gold() + " to hedge"}},
    };
    std::uint8_t n = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(Run(trader, Data(c.cls, Id(n), c.given)), c.reasons);
        EXPECT_EQ(S().Find(Id(n))->Status, 0);
        ++n;
    }
}

// The book is the account's positions on the Ticker's base, in PosGroup when
// given: the futures count 1 a contract, the options their model greeks.
TEST_F(HedgingDeskTest, TheHedgerReportsTheGreeksOfTheBookOnItsBaseAndGroup)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const struct {
        std::uint8_t id;
        const char* type;
        const char* group;
    } cases[] = {{1, "Delta", ""}, {2, "Delta", "Bull call"}, {3, "Vega", ""}};
    for (const auto& c : cases)
        ASSERT_TRUE(Run(trader,
                        Data("HedgingExecStrategy", Id(c.id),
                             {{"Ticker", futures}, {"HedgeType", c.type}, {"PosGroup", c.group}, {"Step", "100000"}}))
                        .empty());
    M().Step();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto [delta, vega] = Book(c.group);
        EXPECT_NEAR(Reported(Id(c.id), "CurrentLevel"), std::string(c.type) == "Vega" ? vega : delta, 1e-9);
        EXPECT_EQ(S().Find(Id(c.id))->Params.at("BaseTicker"), "SXI");
        EXPECT_EQ(Reported(Id(c.id), "TickerDelta"), 1.0);
        EXPECT_EQ(Reported(Id(c.id), "TickerVega"), 0.0);
        EXPECT_EQ(Reported(Id(c.id), "NeedShares"), 0.0);
        EXPECT_TRUE(S().Find(Id(c.id))->Orders.empty());
    }
    // The group changes the book: the options alone have a delta under one
    // contract a call, the whole book its futures' too.
    EXPECT_NE(Reported(Id(1), "CurrentLevel"), Reported(Id(2), "CurrentLevel"));
    EXPECT_GT(Reported(Id(3), "CurrentLevel"), -1e9);
}

// Outside Level ± Step the hedger trades the Ticker: -(level - Level) / the
// Ticker's delta, cut toward zero to whole baskets, sold when the book is
// long of the level; the level comes back into the band.
TEST_F(HedgingDeskTest, TheHedgerTradesTheTickerBackIntoTheBand)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double start = Book().first;
    const double level = std::round(start) - 12;
    const Core::Uuid id = Id(1);
    ASSERT_TRUE(Run(trader,
                    Data("HedgingExecStrategy", id,
                         {{"Ticker", futures},
                          {"Level", St::WriteDouble(level)},
                          {"Step", "2"},
                          {"BasketSize", "5"},
                          {"OrderType", "Market"}}))
                    .empty());
    M().Step();
    const auto state = S().Find(id);
    // About 12 to sell: two baskets of 5.
    EXPECT_EQ(state->Params.at("NeedShares"), "-10");
    bool sold = false;
    for (const auto& row : state->Rows)
        sold = sold || row.Message.find(" -10@") != std::string::npos;
    EXPECT_TRUE(sold);
    for (int k = 0; k < 20 && std::fabs(Book().first - level) > 2 + 5; ++k)
        M().Step();
    // Within a basket of the band (the cut toward zero leaves up to one).
    EXPECT_LE(std::fabs(Book().first - level), 2 + 5);
    EXPECT_LT(Book().first, start - 5);
    EXPECT_LT(S().Find(id)->Positions.at(futures).Shares, 0);
    EXPECT_EQ(S().Find(id)->Status, 3);
}

// A need past any count (a Ticker whose delta is next to nothing) is held to
// the most whole baskets an order may carry, on its side: the book then
// refuses the order and the strategy fails with the book's reason, where it
// went on running without hedging.
TEST_F(HedgingDeskTest, TheHedgerHoldsANeedPastAnyCountAndFailsOnTheBooksRefusal)
{
    Client& trader = Login("trader");
    const std::string call = FarCall(Futures());
    ASSERT_FALSE(call.empty());
    const struct {
        std::uint8_t id;
        const char* level;
        const char* need;
    } cases[] = {{1, "100000000000000.0", "2147483646"}, {2, "-100000000000000.0", "-2147483646"}};
    for (const auto& c : cases)
        ASSERT_TRUE(Run(trader,
                        Data("HedgingExecStrategy", Id(c.id),
                             {{"Ticker", call}, {"Level", c.level}, {"Step", "1"}, {"BasketSize", "7"}}))
                        .empty());
    M().Step();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const auto state = S().Find(Id(c.id));
        EXPECT_EQ(state->Params.at("NeedShares"), c.need);
        EXPECT_EQ(state->Status, 6);
        ASSERT_FALSE(state->Rows.empty());
        EXPECT_NE(state->Rows.back().Message.find("Hedge order refused: "), std::string::npos)
            << state->Rows.back().Message;
    }
}

TEST_F(HedgingDeskTest, TheRangeHedgerWaitsInsideItsRangeAndForItsStartPrice)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double delta = Book().first;
    const double price = M().State(futures).Price;
    const auto range = [&](double low, double high) {
        return Params{{"Ticker", futures},
                      {"BasketSize", "1"},
                      {"MaxBasketSize", "3"},
                      {"MinLevel", St::WriteDouble(low)},
                      {"MaxLevel", St::WriteDouble(high)}};
    };
    // Inside the range: nothing to do.
    ASSERT_TRUE(Run(trader, Data("RangeHedgerExecStrategy", Id(1), range(delta - 5, delta + 5))).empty());
    // Above it, waiting for the price to rise over a start price far above.
    Params gated = range(delta - 20, delta - 10);
    gated["StartPriceType"] = ">";
    gated["StartPrice"] = St::WriteDouble(price * 2);
    gated["OneStartPrice"] = "true";
    ASSERT_TRUE(Run(trader, Data("RangeHedgerExecStrategy", Id(2), gated)).empty());
    M().Step();
    EXPECT_TRUE(S().Find(Id(1))->Orders.empty());
    EXPECT_EQ(S().Find(Id(1))->Params.at("OrderSharesCalc"), "0");
    EXPECT_EQ(S().Find(Id(2))->Params.at("StartPriceCrossed"), "false");
    EXPECT_EQ(S().Find(Id(2))->Params.at("TradedShares"), "0");

    // A start price below the market: crossed, and it sells toward the
    // nearer bound, MaxBasketSize at a time.
    gated["StartPrice"] = St::WriteDouble(price / 2);
    ASSERT_TRUE(Run(trader, Data("RangeHedgerExecStrategy", Id(3), gated)).empty());
    M().Step();
    EXPECT_EQ(S().Find(Id(2))->Params.at("StartPriceCrossed"), "false");
    const auto state = S().Find(Id(3));
    EXPECT_EQ(state->Params.at("StartPriceCrossed"), "true");
    EXPECT_EQ(state->Params.at("OrderSharesCalc"), "-3");
    EXPECT_LE(St::ReadInt(state->Params.at("NeedShares")), -5);
    EXPECT_GT(St::ReadInt(state->Params.at("TradedShares")) + static_cast<std::int64_t>(state->Orders.size()), 0);
    EXPECT_LE(St::ReadInt(state->Params.at("TradedShares")), 3);
}

TEST_F(HedgingDeskTest, TheRangeHedgerStopsOnANeedPastItsBasketAndAtItsCap)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double delta = Book().first;
    Params params{{"Ticker", futures},
                  {"BasketSize", "1"},
                  {"MaxBasketSize", "2"},
                  {"MinLevel", St::WriteDouble(delta + 8)},
                  {"MaxLevel", St::WriteDouble(delta + 20)},
                  {"StopOnMaxBasketSize", "true"}};
    ASSERT_TRUE(Run(trader, Data("RangeHedgerExecStrategy", Id(1), params)).empty());
    M().Step();
    auto state = S().Find(Id(1));
    EXPECT_EQ(state->Status, 6);
    ASSERT_FALSE(state->Rows.empty());
    EXPECT_TRUE(state->Rows.back().IsError);
    EXPECT_NE(state->Rows.back().Message.find("more than MaxBasketSize 2"), std::string::npos)
        << state->Rows.back().Message;
    EXPECT_TRUE(S().Find(Id(1))->Orders.empty());

    // Brought to Level instead of the bound, in baskets of 2, at most 3 in all.
    params["StopOnMaxBasketSize"] = "false";
    params["HoldOnLevel"] = "true";
    params["Level"] = St::WriteDouble(delta + 10);
    params["MaxShares"] = "3";
    ASSERT_TRUE(Run(trader, Data("RangeHedgerExecStrategy", Id(2), params)).empty());
    for (int k = 0; k < 20 && S().Find(Id(2))->Status == 3; ++k)
        M().Step();
    state = S().Find(Id(2));
    EXPECT_EQ(state->Params.at("TradedShares"), "3");
    EXPECT_EQ(state->Status, 5);
}

// A Ticker whose greek is next to nothing (a call far out of the money at a
// low volatility) makes the contracts needed past any count: the need is
// held to the largest count, on its side, and the order is MaxBasketSize.
// (The call is worth nothing, so the book then refuses the order at its
// price limits; the strategy fails with the book's reason.)
TEST_F(HedgingDeskTest, TheRangeHedgerHoldsANeedPastAnyCountOnItsSide)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const std::string call = FarCall(futures);
    ASSERT_FALSE(call.empty());
    // A range far from any book: the level is brought to its nearer bound.
    const struct {
        std::uint8_t id;
        const char* low;
        const char* high;
        std::int64_t side;
    } cases[] = {{1, "100000000000000.0", "1000000000000000.0", 1},
                 {2, "-1000000000000000.0", "-100000000000000.0", -1}};
    for (const auto& c : cases)
        ASSERT_TRUE(Run(trader,
                        Data("RangeHedgerExecStrategy", Id(c.id),
                             {{"Ticker", call},
                              {"BasketSize", "1"},
                              {"MaxBasketSize", "2"},
                              {"MinLevel", c.low},
                              {"MaxLevel", c.high}}))
                        .empty());
    M().Step();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.low);
        const auto state = S().Find(Id(c.id));
        EXPECT_EQ(state->Params.at("NeedShares"), St::WriteInt(c.side * 2147483647));
        EXPECT_EQ(state->Params.at("OrderSharesCalc"), St::WriteInt(c.side * 2));
    }
}

// Resting orders where the delta would leave [MinLevel, MaxLevel]: BasketSize
// each, a buy below where the delta falls to MinLevel, a sell above where it
// rises to MaxLevel, none past the stop prices. A band the delta has
// already left on one side puts that side's order at the market's price.
TEST_F(HedgingDeskTest, TheReHedgerRestsItsOrdersAtTheEdgesOfItsBand)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double step = I(futures).PriceStep;
    const double price = M().State(futures).Price;
    const double delta = Book().first;
    const auto band = [&](double low, double high) {
        return Params{{"Ticker", futures},
                      {"BasketSize", "2"},
                      {"MinLevel", St::WriteDouble(low)},
                      {"MaxLevel", St::WriteDouble(high)}};
    };
    Params stopped = band(delta + 1, delta + 100);
    stopped["StopBuyPrice"] = St::WriteDouble(price + 10 * step);
    const struct {
        std::uint8_t id;
        Params given;
        bool buy, sell;  // an order on that side
    } cases[] = {
        {1, band(delta - 100, delta + 100), false, false},
        {2, band(delta - 100, delta - 1), false, true},
        {3, band(delta + 1, delta + 100), true, false},
        {4, stopped, false, false},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(Run(trader, Data("ReHedgerExecStrategy", Id(c.id), c.given)).empty());
    M().Step();
    // The price the strategies saw (the walk moves a step at most).
    const double now = M().State(futures).Price;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto state = S().Find(Id(c.id));
        const double traded = Reported(Id(c.id), "TradedShares");
        std::size_t working = 0;
        for (const auto& o : state->Orders) {
            ++working;
            EXPECT_EQ(std::llabs(o.Shares), 2);
            EXPECT_EQ(o.Price, now);
        }
        EXPECT_EQ(working + (traded > 0 ? 1 : 0), (c.buy ? 1u : 0u) + (c.sell ? 1u : 0u));
        if (c.buy && traded == 0) {
            EXPECT_EQ(Reported(Id(c.id), "OrderBuyPrice"), now);
        }
        if (c.sell && traded == 0) {
            EXPECT_EQ(Reported(Id(c.id), "OrderSellShares"), -2);
        }
        if (c.buy || c.sell) {
            EXPECT_EQ(Reported(Id(c.id), "OrderRefPrice"), now);
        }
    }
    EXPECT_EQ(Reported(Id(3), "BuyPriceCalc"), now);
    EXPECT_EQ(Reported(Id(4), "BuyPriceCalc"), now);
    EXPECT_EQ(Reported(Id(2), "SellPriceCalc"), now);
}

// A hedge order older than OrderTimeout seconds is cancelled and sent again.
TEST_F(HedgingDeskTest, TheRangeHedgerCancelsAnOrderPastItsTimeout)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double delta = Book().first;
    // A sell far above the market (shifted away from it): it rests.
    ASSERT_TRUE(Run(trader,
                    Data("RangeHedgerExecStrategy", Id(1),
                         {{"Ticker", futures},
                          {"BasketSize", "1"},
                          {"MaxBasketSize", "1"},
                          {"MinLevel", St::WriteDouble(delta - 20)},
                          {"MaxLevel", St::WriteDouble(delta - 10)},
                          {"OrderType", "Spread"},
                          {"Indent", "-20"},
                          {"OrderTimeout", "1"}}))
                    .empty());
    M().Step();
    ASSERT_EQ(S().Find(Id(1))->Orders.size(), 1u);
    const std::int64_t first = S().Find(Id(1))->Orders[0].Id;
    const auto placed = M().Now();
    while (M().Now() - placed < pt::seconds(1))
        M().Step();
    // The cancelled order leaves at the next step, which sends the next one.
    M().Step();
    const auto state = S().Find(Id(1));
    bool cancelled = false;
    for (const auto& row : state->Rows)
        cancelled = cancelled || row.Message == fmt::format("Order {} cancelled after 1 s", first);
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(state->Orders.size(), 1u);
    EXPECT_NE(state->Orders[0].Id, first);
    EXPECT_EQ(state->Status, 3);
}

// The re-hedger leaves its order while the price it finds stays within
// Sensibility steps of it, and moves it once the price has gone further.
TEST_F(HedgingDeskTest, TheReHedgerMovesItsOrderOnlyPastItsSensibility)
{
    Client& trader = Login("trader");
    std::string brent;
    for (const auto& i : M().GetUniverse().Instruments)
        if (brent.empty() && i.Type == Type::Futures && i.Ticker.rfind("SXBR", 0) == 0)
            brent = i.Ticker;
    const double step = I(brent).PriceStep;
    // SIM-01 is short a few of it ("Brent"), no options: the delta is under
    // MinLevel at any price, so the buy goes at the market, shifted 3 steps
    // below it.
    ASSERT_TRUE(Run(trader,
                    Data("ReHedgerExecStrategy", Id(1),
                         {{"Ticker", brent},
                          {"PosGroup", "Brent"},
                          {"BasketSize", "1"},
                          {"MinLevel", "100.0"},
                          {"MaxLevel", "200.0"},
                          {"Indent", "-3"},
                          {"Sensibility", "3"}}))
                    .empty());
    M().Step();
    auto state = S().Find(Id(1));
    ASSERT_EQ(state->Orders.size(), 1u);
    const EngineOrderCopy first{state->Orders[0].Id, state->Orders[0].Price};
    EXPECT_GT(state->Orders[0].Shares, 0);
    EXPECT_NEAR(first.price, M().State(brent).Price - 3 * step, 1e-9);

    ASSERT_TRUE(M().SetPrice(brent, first.price + 4 * step));
    M().Step();
    state = S().Find(Id(1));
    ASSERT_EQ(state->Orders.size(), 1u);
    EXPECT_EQ(state->Orders[0].Id, first.id);

    ASSERT_TRUE(M().SetPrice(brent, first.price + 12 * step));
    M().Step();
    state = S().Find(Id(1));
    ASSERT_EQ(state->Orders.size(), 1u);
    EXPECT_NE(state->Orders[0].Id, first.id);
    EXPECT_GT(state->Orders[0].Price, first.price + 5 * step);
    bool moved = false;
    for (const auto& row : state->Rows)
        moved = moved || row.Message == fmt::format("Order {} moved", first.id);
    EXPECT_TRUE(moved);
}

// With no cap on its order (MaxBasketSize past the need, no MaxShares) the
// range hedger brings the level to the nearer bound of its range: up to
// MinLevel from under it, down to MaxLevel from over it.
TEST_F(HedgingDeskTest, TheRangeHedgerBringsTheLevelToItsNearerBound)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double delta = Book().first;
    const struct {
        std::uint8_t id;
        double low, high;
        bool fromUnder;
    } cases[] = {{1, delta + 6, delta + 40, true}, {2, delta - 40, delta - 9, false}};
    for (const auto& c : cases)
        ASSERT_TRUE(Run(trader,
                        Data("RangeHedgerExecStrategy", Id(c.id),
                             {{"Ticker", futures},
                              {"BasketSize", "1"},
                              {"MaxBasketSize", "1000"},
                              {"MinLevel", St::WriteDouble(c.low)},
                              {"MaxLevel", St::WriteDouble(c.high)}}))
                        .empty());
    M().Step();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromUnder ? "from under" : "from over");
        const auto state = S().Find(Id(c.id));
        const double level = Reported(Id(c.id), "CurrentLevel");
        const std::string bound = state->Params.at(c.fromUnder ? "MinLevel" : "MaxLevel");
        const auto need =
            static_cast<std::int64_t>(std::trunc(-(level - St::ReadNumber(bound)) / Reported(Id(c.id), "TickerDelta")));
        EXPECT_EQ(need > 0, c.fromUnder);
        EXPECT_EQ(state->Params.at("NeedShares"), St::WriteInt(need));
        EXPECT_EQ(state->Params.at("OrderSharesCalc"), St::WriteInt(need));
        bool hedged = false;
        for (const auto& row : state->Rows)
            hedged = hedged ||
                row.Message.rfind(fmt::format("Hedge {} toward {}: order ", St::WriteDouble(level), bound), 0) == 0;
        EXPECT_TRUE(hedged);
    }
}

// The re-hedger's sell goes only at or under StopSellPrice (0: no limit): a
// band the delta has left upward sells at the market's price, unless that
// is above the stop.
TEST_F(HedgingDeskTest, TheReHedgerSellsNoHigherThanItsStopSellPrice)
{
    Client& trader = Login("trader");
    const std::string futures = Futures();
    const double step = I(futures).PriceStep;
    const double price = M().State(futures).Price;
    const double delta = Book().first;
    const struct {
        std::uint8_t id;
        double stop;
        bool sells;
    } cases[] = {{1, 0, true}, {2, price + 10 * step, true}, {3, price - 10 * step, false}};
    for (const auto& c : cases)
        ASSERT_TRUE(Run(trader,
                        Data("ReHedgerExecStrategy", Id(c.id),
                             {{"Ticker", futures},
                              {"BasketSize", "2"},
                              {"MinLevel", St::WriteDouble(delta - 100)},
                              {"MaxLevel", St::WriteDouble(delta - 1)},
                              {"StopSellPrice", St::WriteDouble(c.stop)}}))
                        .empty());
    M().Step();
    const double now = M().State(futures).Price;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        const auto state = S().Find(Id(c.id));
        // Found all the same: the stop only holds the order back.
        EXPECT_EQ(Reported(Id(c.id), "SellPriceCalc"), now);
        std::size_t sells = Reported(Id(c.id), "TradedShares") > 0 ? 1 : 0;
        for (const auto& o : state->Orders) {
            EXPECT_EQ(o.Shares, -2);
            EXPECT_EQ(o.Price, now);
            ++sells;
        }
        EXPECT_EQ(sells, c.sells ? 1u : 0u);
        EXPECT_EQ(Reported(Id(c.id), "OrderSellPrice"), c.sells && state->Orders.size() == 1 ? now : 0);
    }
}

TEST_F(HedgingDeskTest, TheDemoHoldsAStoppedStrategyOfEachHedgingKind)
{
    std::map<std::string, int> statuses;
    for (const Core::Uuid& id : S().Ids("SIM-01")) {
        const auto state = S().Find(id);
        if (state->Class.find("Hedg") != std::string::npos)
            statuses[state->Class] = state->Status;
    }
    EXPECT_EQ(statuses,
              (std::map<std::string, int>{
                  {"HedgingExecStrategy", 4}, {"RangeHedgerExecStrategy", 4}, {"ReHedgerExecStrategy", 4}}));
}

}  // namespace

}  // namespace BookTesting
