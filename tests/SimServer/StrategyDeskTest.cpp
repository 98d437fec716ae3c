// SimServer's strategy desk: placing, changing, starting, stopping and
// deleting strategies, the limit engine stepped by hand, the logs and the
// packets a session gets.
#include "tests/SimServer/StrategyDeskFixture.h"

#include "Protocol/Packets/WireForms.h"
#include "SimServer/Strategies/Schema.h"

namespace BookTesting {

namespace St = SimServer::Strategies;

std::map<std::string, std::string> Sorted(const Params& values)
{
    return {values.begin(), values.end()};
}

// The canonical texts: what a value is stored and sent as, or refused.
TEST(StrategySchema, KeepsValuesInTheirOneTextAndRefusesTheRest)
{
    const St::ClassSchema& limit = *St::FindSchema("LimitExecStrategy");
    const pt::ptime last(gr::date(9999, 12, 31),
                         pt::hours(23) + pt::minutes(59) + pt::seconds(59) + pt::microsec(999999));
    const std::string lastTicks = std::to_string(Remote::Wire::DateTimeToWire(last));
    const std::string oneMicro =
        std::to_string(Remote::Wire::DateTimeToWire(pt::ptime(gr::date(1601, 1, 1), pt::microsec(1))));
    const struct {
        std::string Param, Text;
        std::optional<std::string> Kept;
    } cases[] = {
        {"Price", "12345.67", "12345.67"},
        {"Price", "1234567", "1234567.0"},
        {"Price", "0.0000001", "1e-07"},
        {"Price", "-0.0", "-0.0"},
        {"Price", "12345.670", "12345.67"},
        {"Price", "-1", std::nullopt},
        {"Price", "abc", std::nullopt},
        {"Price", "nan", std::nullopt},
        {"Price", "inf", std::nullopt},
        {"Price", "1e999", std::nullopt},
        {"Price", " 1", std::nullopt},
        {"Price", "1 ", std::nullopt},
        {"Price", "", std::nullopt},
        {"Shares", "-7", "-7"},
        {"Shares", "007", "7"},
        {"Shares", "1000000", "1000000"},
        {"Shares", "-1000000", "-1000000"},
        {"Shares", "1000001", std::nullopt},
        {"Shares", "-1000001", std::nullopt},
        {"Shares", "2147483648", std::nullopt},
        {"Shares", "-2147483648", std::nullopt},
        {"Shares", "+1", std::nullopt},
        {"Shares", "1.5", std::nullopt},
        {"BasketSize", "-1", std::nullopt},
        {"AutoReStart", "true", "true"},
        {"AutoReStart", "false", "false"},
        {"AutoReStart", "True", std::nullopt},
        {"AutoReStart", "1", std::nullopt},
        {"LastStartDate", "0", "0"},
        {"LastStartDate", oneMicro, oneMicro},
        {"LastStartDate", lastTicks, lastTicks},
        {"LastStartDate", std::to_string(std::stoll(lastTicks) + 10), std::nullopt},
        {"LastStartDate", "15", std::nullopt},
        {"LastStartDate", "-10", std::nullopt},
        {"Comment", " any text ", " any text "},
    };
    EXPECT_EQ(oneMicro, "10");
    for (const auto& c : cases)
        EXPECT_EQ(St::Canonical(*limit.Find(c.Param), c.Text), c.Kept) << c.Param << " '" << c.Text << "'";
}

TEST_F(DeskTest, APlacementKeepsItsExactTextsAndEveryOtherSessionOfTheAccountListsIt)
{
    Client& trader = Login("trader");
    Client& manager = Login("manager");
    // The demo's limit strategies took the names before this one's.
    std::size_t seeded = 0;
    for (const Core::Uuid& demo : S().Ids("SIM-01"))
        seeded += S().Find(demo)->Class == "LimitExecStrategy" ? 1 : 0;
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Limit(id,
                          {{"Ticker", "SIMCO"},
                           {"Price", "12345.67"},
                           {"Shares", "-7"},
                           {"BasketSize", "7"},
                           {"StopPrice", "0.0"},
                           {"PosGroup", "Desk"},
                           {"Comment", "first"}})),
              "");
    // Named after its kind, numbered after the demo's strategies.
    const std::string name = S().Find(id)->Params.at("StgName");
    EXPECT_EQ(name, fmt::format("Limit-{}", seeded + 1));
    const std::map<std::string, std::string> kept = {
        {"AutoReStart", "false"},
        {"BasketSize", "7"},
        {"Comment", "first"},
        {"CurrentStatusText", "Placed"},
        {"Description", "Sell 7 SIMCO at 12345.67"},
        {"EnablePriceCorridor", "true"},
        {"LastStartDate", "0"},
        {"MaxOrdersCount", "0"},
        {"OpenPrice", "0.0"},
        {"OpenShares", "0"},
        {"OrderPrice", "0.0"},
        {"OrderShares", "0"},
        {"PosGroup", "Desk"},
        {"Price", "12345.67"},
        {"Shares", "-7"},
        {"SharesRest", "-7"},
        {"StgName", name},
        {"StopPrice", "0.0"},
        {"Ticker", "SIMCO"},
    };
    const auto state = S().Find(id);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Account, "SIM-01");
    EXPECT_EQ(state->Status, 0);
    EXPECT_EQ(state->Params, kept);
    std::string whole = "13 k=1000 {";
    for (const auto& [name, value] : kept)
        whole += fmt::format("{}{}={}", whole.back() == '{' ? "" : " ", name, value);
    whole += "}";
    EXPECT_EQ(Lines(trader.Pump(), id), (std::vector<std::string>{whole, "13 k=0", "15 Placed"}));
    // The other owner's session lists it from the account's packet 22, as at
    // a login: the account's record and this strategy alone (its positions,
    // orders and trades are the session's already), then its row.
    const Remote::PacketList toManager = manager.Pump();
    std::vector<std::shared_ptr<Remote::AddAccountResponse>> records;
    for (const auto& p : toManager)
        if (auto a = As<Remote::AddAccountResponse>(p))
            records.push_back(a);
    ASSERT_EQ(records.size(), 1u);
    const Remote::AddAccountResponse& record = *records[0];
    EXPECT_EQ(record.Account.Number, "SIM-01");
    EXPECT_TRUE(record.Account.AllowTransaction);
    EXPECT_TRUE(record.Positions.empty() && record.Orders.empty() && record.Trades.empty());
    ASSERT_EQ(record.Strategies.size(), 1u);
    EXPECT_EQ(record.Strategies[0].SrvClassName, "LimitExecStrategy");
    EXPECT_EQ(record.Strategies[0].StrategyOID, id);
    const auto& listed = record.Strategies[0].Params;
    EXPECT_EQ((std::map<std::string, std::string>{listed.begin(), listed.end()}), kept);
    EXPECT_EQ(Lines(toManager, id), (std::vector<std::string>{"15 Placed"}));
    // Every trader of the account can stop it.
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    EXPECT_TRUE(manager.proxy.StopExecStrategy(RCF::Twoway, id).empty());
    EXPECT_EQ(S().Find(id)->Status, 4);
}

// An empty text is a value like any other: a text or an instrument changed
// to it is stored, echoed and logged (only an empty name with it asks for
// the map again); a number is refused it and keeps its value.
TEST_F(DeskTest, AParameterChangedToAnEmptyTextIsStoredAndEchoed)
{
    Client& trader = Login("trader");
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01",
                    Limit(id, {{"Ticker", "SIMCO"}, {"Price", "250"}, {"Comment", "first"}, {"PosGroup", "Desk"}})),
              "");
    trader.Pump();
    const struct {
        std::string Name;
        std::vector<std::string> Told;
    } cases[] = {
        {"Comment", {"13 k=1000 {Comment=}", "15 Comment set to "}},
        {"PosGroup", {"13 k=1000 {PosGroup=}", "15 PosGroup set to "}},
        {"Ticker", {"13 k=1000 {Description=Buy 1  at 250.0 Ticker=}", "15 Ticker set to "}},
        {"Price", {"15! Bad value '' for 'Price'", "13 k=1000 {Price=250.0}"}},
    };
    for (const auto& c : cases) {
        Change(trader, id, c.Name, "");
        EXPECT_EQ(Lines(trader.Pump(), id), c.Told) << c.Name;
    }
    const auto kept = S().Find(id)->Params;
    EXPECT_EQ(kept.at("Comment"), "");
    EXPECT_EQ(kept.at("PosGroup"), "");
    EXPECT_EQ(kept.at("Ticker"), "");
    EXPECT_EQ(kept.at("Price"), "250.0");
}

TEST_F(DeskTest, APlacementIsRefusedWithEveryReasonAndNothingIsKept)
{
    AddTestAccounts();
    Client& trader = Login("trader");
    Client& dave = Login("dave");
    const std::size_t demo = S().Ids("SIM-01").size();
    ASSERT_EQ(Place(trader, "SIM-01", Limit(Id(1), {{"Ticker", "SIMCO"}})), "");
    Remote::StrategyData otherClass = Limit(Id(9), {});
    otherClass.SrvClassName = "SpreadExecStrategy";
    const struct {
        Client* By;
        std::string Account;
        Remote::StrategyData Data;
        std::string Error;
    } cases[] = {
        {&dave, "SIM-01", Limit(Id(2), {}), "Account 'SIM-01' is not yours"},
        // Held, but not to be traded on: the strategy would trade on it.
        {&dave, "T-3", Limit(Id(2), {}), "Transactions are not allowed on account 'T-3'"},
        {&trader, "NOPE-1", Limit(Id(2), {}), "Account 'NOPE-1' is not yours"},
        {&trader, "SIM-02", Limit(Id(1), {}),
         "Transactions are not allowed on account 'SIM-02'\nStrategy " + Id(1).ToString() + " exists"},
        {&trader, "SIM-01", Limit(Core::Uuid(), {}), "The strategy has no id"},
        {&trader, "SIM-01", otherClass, "Unknown strategy class 'SpreadExecStrategy'"},
        {&trader, "SIM-01", Limit(Id(3), {{"Price", "abc"}, {"Shares", "nan"}}),
         "Bad value 'abc' for 'Price'\nBad value 'nan' for 'Shares'"},
        {&trader, "SIM-01", Limit(Id(3), {{"Price", "1e999"}}), "Bad value '1e999' for 'Price'"},
        {&trader, "SIM-01", Limit(Id(3), {{"Ticker", "NOPE"}}), "Unknown instrument 'NOPE'"},
        {&trader, "SIM-01", Limit(Id(3), {{"Colour", "red"}}), "Unknown parameter 'Colour'"},
        {&trader, "SIM-01", Limit(Id(3), {{"SharesRest", "5"}}), "Parameter 'SharesRest' is set by the server"},
        {&dave, "SIM-01", Limit(Id(1), {{"Price", "x"}}),
         "Account 'SIM-01' is not yours\nStrategy " + Id(1).ToString() + " exists\nBad value 'x' for 'Price'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Place(*c.By, c.Account, c.Data), c.Error) << c.Error;
    // A scripted refusal meets the next placement that passes the checks.
    S().RefusePlacement("The desk is closed");
    EXPECT_EQ(Place(trader, "SIM-01", Limit(Id(4), {{"Price", "x"}})), "Bad value 'x' for 'Price'");
    EXPECT_EQ(Place(trader, "SIM-01", Limit(Id(4), {})), "The desk is closed");
    EXPECT_EQ(S().Ids("SIM-01").size(), demo + 1);  // the demo's and Id(1)
    for (std::uint8_t n : {2, 3, 4, 9}) {
        EXPECT_FALSE(S().Find(Id(n))) << int(n);
        EXPECT_TRUE(Lines(trader.Pump(), Id(n)).empty()) << int(n);
    }
    EXPECT_EQ(Place(trader, "SIM-01", Limit(Id(4), {})), "");
    // Several scripted reasons come one per line.
    S().RefusePlacement(std::vector<std::string>{"Market closed", "No money"});
    EXPECT_EQ(Place(trader, "SIM-01", Limit(Id(5), {})), "Market closed\nNo money");
    EXPECT_FALSE(S().Find(Id(5)));
    // A refusal after one more accepted placement.
    S().RefusePlacement(std::vector<std::string>{"Later"}, 1);
    EXPECT_EQ(Place(trader, "SIM-01", Limit(Id(5), {})), "");
    EXPECT_EQ(Place(trader, "SIM-01", Limit(Id(6), {})), "Later");
    EXPECT_EQ(Place(trader, "SIM-01", Limit(Id(6), {})), "");
}

TEST_F(DeskTest, TheRecordTellsTheCallsForAStrategyBeforeItsPlacement)
{
    AddTestAccounts();
    Client& trader = Login("trader");
    server_->ClearCalls();
    Change(trader, Id(16), "Price", "1.0");
    Change(trader, Id(7), "Price", "1.0");
    ASSERT_EQ(Place(trader, "SIM-01", Limit(Id(16), {})), "");
    Change(trader, Id(16), "Price", "2.0");
    ASSERT_TRUE(server_->WaitForCalls(4, std::chrono::seconds(10)));
    const auto early = server_->CallsBeforePlacement(Id(16));
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].As<Remote::Calls::ChangeExecStrategy>()->Value, "1.0");
    // Never placed: every call that names it.
    EXPECT_EQ(server_->CallsBeforePlacement(Id(7)).size(), 1u);
    EXPECT_TRUE(server_->CallsBeforePlacement(Id(8)).empty());
}

TEST_F(DeskTest, AChangeIsEchoedAndLoggedOrRefusedWithTheValueKept)
{
    Client& trader = Login("trader");
    Client& manager = Login("manager");
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01", Limit(id, {{"Ticker", "SIMCO"}, {"Price", "250"}})), "");
    trader.Pump();
    manager.Pump();
    const struct {
        std::string Name, Value;
        std::vector<std::string> Told;
    } stopped[] = {
        {"Price",
         "12345.670",
         {"13 k=1000 {Description=Buy 1 SIMCO at 12345.67 Price=12345.67}", "15 Price set to 12345.67"}},
        {"Shares",
         "-7",
         {"13 k=1000 {Description=Sell 7 SIMCO at 12345.67 Shares=-7 SharesRest=-7}", "15 Shares set to -7"}},
        {"BasketSize", "7", {"13 k=1000 {BasketSize=7}", "15 BasketSize set to 7"}},
        {"Price", "nan", {"15! Bad value 'nan' for 'Price'", "13 k=1000 {Price=12345.67}"}},
        {"Ticker", "NOPE", {"15! Unknown instrument 'NOPE'", "13 k=1000 {Ticker=SIMCO}"}},
        {"SharesRest", "3", {"15! Unknown parameter 'SharesRest'", "13 k=1000 {SharesRest=-7}"}},
        {"Colour", "red", {"15! Unknown parameter 'Colour'"}},
    };
    for (const auto& c : stopped) {
        Change(trader, id, c.Name, c.Value);
        EXPECT_EQ(Lines(trader.Pump(), id), c.Told) << c.Name << " " << c.Value;
        EXPECT_EQ(Lines(manager.Pump(), id), c.Told) << c.Name << " " << c.Value;
    }
    // A refresh: the whole map, to the asking session only.
    Change(trader, id, "", "");
    const auto refreshed = All<Remote::StrategyUpdateResponse>(trader.Pump());
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0]->UpdateKind, 1000);
    EXPECT_EQ(Sorted(refreshed[0]->Values), S().Find(id)->Params);
    EXPECT_TRUE(Lines(manager.Pump(), id).empty());

    // Running, only AutoReStart may change.
    ASSERT_TRUE(S().ForceStatus(id, 3));
    trader.Pump();
    const struct {
        std::string Name, Value;
        std::vector<std::string> Told;
    } running[] = {
        {"Price", "1", {"15! 'Price' can't be changed while the strategy runs", "13 k=1000 {Price=12345.67}"}},
        {"Comment", "x", {"15! 'Comment' can't be changed while the strategy runs", "13 k=1000 {Comment=}"}},
        {"AutoReStart", "true", {"13 k=1000 {AutoReStart=true}", "15 AutoReStart set to true"}},
    };
    for (const auto& c : running) {
        Change(trader, id, c.Name, c.Value);
        EXPECT_EQ(Lines(trader.Pump(), id), c.Told) << c.Name;
    }
    const auto kept = S().Find(id)->Params;
    EXPECT_EQ(kept.at("Price"), "12345.67");
    EXPECT_EQ(kept.at("Shares"), "-7");
    EXPECT_EQ(kept.at("AutoReStart"), "true");
    // Another user's change reaches nothing.
    AddTestAccounts();
    Client& dave = Login("dave");
    Change(dave, id, "AutoReStart", "false");
    dave.Pump();
    EXPECT_EQ(S().Find(id)->Params.at("AutoReStart"), "true");
}

TEST_F(DeskTest, StartGivesItsReasonsOrRunsAndStopCancelsTheWorkingOrder)
{
    AddTestAccounts();
    Client& trader = Login("trader");
    Client& dave = Login("dave");
    const std::string gold = Gold();
    const double settl = M().State(gold).PrevSettl;
    const std::string offStep = St::WriteDouble(settl + 0.05);
    // Why a start is refused. What a placement does not take, the desk may
    // still hold (Held: set by the market's script).
    const struct {
        Params Given;
        std::vector<std::string> Reasons;
        Params Held = {};
    } refused[] = {
        {{}, {"No instrument is set"}},
        {{{"Ticker", "SXI"}, {"Price", "100"}}, {"SXI is an index and is not traded"}},
        {{{"Ticker", "SXOLD"}, {"Price", "1000"}}, {"SXOLD has expired"}},
        {{{"Ticker", gold}, {"BasketSize", "0"}},
         {"Shares must not be 0", "BasketSize must be above 0",
          fmt::format("Price {} is not on the price step 0.1", offStep)},
         {{"Shares", "0"}, {"Price", offStep}}},
        {{{"Ticker", gold}}, {"Price 0.0 is not on the price step 0.1"}},
    };
    std::uint8_t n = 10;
    for (const auto& c : refused) {
        ASSERT_EQ(Place(trader, "SIM-01", Limit(Id(n), c.Given)), "");
        for (const auto& [name, value] : c.Held)
            ASSERT_TRUE(S().SetParam(Id(n), name, value)) << name;
        EXPECT_EQ(trader.proxy.StartExecStrategy(RCF::Twoway, Id(n)), c.Reasons);
        EXPECT_EQ(S().Find(Id(n))->Status, 0);
        ++n;
    }

    // A buy far below the market: its order rests.
    const Core::Uuid id = Id(1);
    const std::string low = St::WriteDouble(SimServer::Market::RoundToStep(settl * 0.9, 0.1));
    ASSERT_EQ(
        Place(
            trader, "SIM-01",
            Limit(id, {{"Ticker", gold}, {"Shares", "3"}, {"BasketSize", "3"}, {"Price", low}, {"PosGroup", "Algo"}})),
        "");
    const std::string name = S().Find(id)->Params.at("StgName");
    trader.Pump();
    EXPECT_EQ(dave.proxy.StartExecStrategy(RCF::Twoway, id),
              std::vector<std::string>{"Unknown strategy " + id.ToString()});
    EXPECT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    const auto ticks = std::to_string(Remote::Wire::DateTimeToWire(M().Now()));
    EXPECT_EQ(Lines(trader.Pump(), id),
              (std::vector<std::string>{"13 k=1000 {LastStartDate=" + ticks + "}", "13 k=1", "13 k=3", "15 Started"}));
    EXPECT_EQ(trader.proxy.StartExecStrategy(RCF::Twoway, id),
              std::vector<std::string>{"Strategy " + name + " is already running"});
    trader.proxy.DeleteExecStrategy(id);
    EXPECT_EQ(Lines(trader.Pump(), id),
              std::vector<std::string>{"15! Strategy " + name + " is running: stop it before deleting it"});

    M().Step();
    const auto state = S().Find(id);
    ASSERT_NE(state->OrderId, 0);
    const std::string orderId = std::to_string(state->OrderId);
    const auto stepped = trader.Pump();
    EXPECT_EQ(Lines(stepped, id),
              (std::vector<std::string>{"13 k=101 {ID=" + orderId + " Price=" + low + " Shares=3 Ticker=" + gold + "}",
                                        "15 Order " + orderId + " 3@" + low}));
    // The order took the book's path: the owners saw it placed.
    const auto placed = All<Remote::AddOrderResponse>(stepped);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->Order.Comment, "stg " + name);
    EXPECT_EQ(placed[0]->Order.Account, "SIM-01");

    EXPECT_TRUE(trader.proxy.StopExecStrategy(RCF::Twoway, id).empty());
    const auto stopped = trader.Pump();
    EXPECT_EQ(Lines(stopped, id),
              (std::vector<std::string>{"13 k=101 {ID=" + orderId + " Price=" + low + " Shares=0 Ticker=" + gold + "}",
                                        "13 k=4", "15 Stopped"}));
    Remote::PacketList both = stepped;
    both.insert(both.end(), stopped.begin(), stopped.end());
    EXPECT_EQ(Ledger::StatusesOf(both),
              (std::vector<int>{Status::Received, Status::Pending, Status::Canceling, Status::Canceled}));
    EXPECT_EQ(S().Find(id)->OrderId, 0);
    EXPECT_EQ(trader.proxy.StopExecStrategy(RCF::Twoway, id),
              std::vector<std::string>{"Strategy " + name + " is not running"});

    // Deleted: packet 14 to every owner, and gone.
    Client& manager = Login("manager");
    trader.proxy.DeleteExecStrategy(id);
    EXPECT_EQ(Lines(trader.Pump(), id), std::vector<std::string>{"14"});
    EXPECT_EQ(Lines(manager.Pump(), id), std::vector<std::string>{"14"});
    EXPECT_FALSE(S().Find(id));
}

// The limit engine, stepped by hand: baskets through the market until done.
TEST_F(DeskTest, TheLimitEngineWorksItsBasketsUntilDone)
{
    Client& trader = Login("trader");
    const std::string gold = Gold();
    const Core::Uuid id = Id(1);
    const std::string price = St::WriteDouble(Through(gold, true));
    ASSERT_EQ(
        Place(trader, "SIM-01",
              Limit(id,
                    {{"Ticker", gold}, {"Shares", "5"}, {"BasketSize", "2"}, {"Price", price}, {"PosGroup", "Algo"}})),
        "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    trader.Pump();
    std::vector<std::string> lines;
    Remote::PacketList all;
    for (int k = 0; k < 10 && S().Find(id)->Status == 3; ++k) {
        M().Step();
        const auto packets = trader.Pump();
        all.insert(all.end(), packets.begin(), packets.end());
        for (auto& l : Lines(packets, id))
            lines.push_back(l);
    }
    // Orders of 2, 2 and 1; each fill tells the rest, the position and the
    // order, then logs itself; done at the end.
    std::vector<std::string> orders;
    double filled = 0, cost = 0, rest = 5;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        if (l.rfind("15 Order ", 0) == 0) {
            orders.push_back(l.substr(l.find(' ', 9) + 1));
        } else if (l.rfind("15 Filled ", 0) == 0) {
            const double shares = std::stod(l.substr(10));
            const double at = std::stod(l.substr(l.find('@') + 1));
            filled += shares;
            cost += shares * at;
            rest -= shares;
            ASSERT_GE(k, 3u);
            EXPECT_EQ(lines[k - 3], fmt::format("13 k=1000 {{SharesRest={}}}", rest));
            EXPECT_EQ(lines[k - 2].rfind("13 k=100 {", 0), 0u) << lines[k - 2];
            EXPECT_NE(lines[k - 2].find(fmt::format("OpenShares={} Ticker={}", filled, gold)), std::string::npos);
            EXPECT_EQ(lines[k - 1].rfind("13 k=101 {", 0), 0u) << lines[k - 1];
        }
    }
    EXPECT_EQ(orders, (std::vector<std::string>{"2@" + price, "2@" + price, "1@" + price}));
    EXPECT_EQ(filled, 5);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"13 k=5", "15 Done"}));
    const auto state = S().Find(id);
    EXPECT_EQ(state->Status, 5);
    EXPECT_EQ(state->Params.at("SharesRest"), "0");
    EXPECT_EQ(state->Params.at("OpenShares"), "5");
    EXPECT_EQ(state->Params.at("OrderShares"), "0");
    EXPECT_NEAR(std::stod(state->Params.at("OpenPrice")), cost / filled, 1e-9);
    // The fills are the account's: in the strategy's group, with its comment.
    const auto account = *B().AccountPacket("SIM-01");
    const auto position = std::find_if(account.Positions.begin(), account.Positions.end(),
                                       [&](const auto& p) { return p.Ticker == gold; });
    ASSERT_NE(position, account.Positions.end());
    EXPECT_EQ(position->Shares.ToDouble(), 5);
    EXPECT_EQ(position->Group, "Algo");
    double traded = 0;
    for (const auto& t : account.Trades) {
        if (t.Comment == "stg " + state->Params.at("StgName"))
            traded += t.Shares.ToDouble();
    }
    EXPECT_EQ(traded, 5);
    EXPECT_EQ(All<Remote::AddTradeResponse>(all).size(),
              static_cast<std::size_t>(std::count_if(
                  lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("15 Filled ", 0) == 0; })));
}

TEST_F(DeskTest, TheLimitEngineWaitsForTheStopPriceEachWay)
{
    Client& trader = Login("trader");
    const std::string gold = Gold();
    for (const bool buy : {true, false}) {
        const Core::Uuid id = Id(buy ? 1 : 2);
        const double now = M().State(gold).Price;
        const double stop = SimServer::Market::RoundToStep(buy ? now + 20 : now - 20, 0.1);
        ASSERT_EQ(Place(trader, "SIM-01",
                        Limit(id,
                              {{"Ticker", gold},
                               {"Shares", buy ? "1" : "-1"},
                               {"Price", St::WriteDouble(Through(gold, buy))},
                               {"StopPrice", St::WriteDouble(stop)}})),
                  "");
        ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
        M().Step(3);
        const auto waiting = S().Find(id);
        EXPECT_EQ(waiting->OrderId, 0) << buy;
        EXPECT_EQ(waiting->Status, 3) << buy;
        EXPECT_EQ(waiting->Rows.back().Message, "Started") << buy;
        // The price goes through the stop: the order goes out.
        ASSERT_TRUE(M().SetPrice(gold, buy ? stop + 5 : stop - 5));
        M().Step();
        const auto rows = S().Find(id)->Rows;
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& r) {
            return r.Message.rfind("Order ", 0) == 0;
        })) << buy;
        ASSERT_TRUE(M().SetPrice(gold, now));
        trader.Pump();
    }
}

TEST_F(DeskTest, ARefusedOrderFailsTheStrategy)
{
    AddTestAccounts();
    Client& carol = Login("carol");
    const std::string gold = Gold();
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(carol, "T-2", Limit(id, {{"Ticker", gold}, {"Price", St::WriteDouble(Through(gold, true))}})), "");
    // Transactions are turned off on the account after the start.
    ASSERT_TRUE(carol.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    carol.proxy.EnableTransactions("T-2", false);
    carol.Pump();
    M().Step();
    EXPECT_EQ(Lines(carol.Pump(), id),
              (std::vector<std::string>{"15! Order refused: Transactions are not allowed on account 'T-2'", "13 k=6"}));
    EXPECT_EQ(S().Find(id)->Status, 6);
    M().Step();
    EXPECT_TRUE(Lines(carol.Pump(), id).empty());
}

TEST_F(DeskTest, TheLogKeepsItsLatestRowsAndAnswersTheCountAsked)
{
    Client& trader = Login("trader");
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01", Limit(id, {{"Ticker", "SIMCO"}})), "");
    for (int k = 0; k < 10050; ++k)
        ASSERT_TRUE(S().AddRow(id, fmt::format("row {}", k)));
    const auto rows = S().Find(id)->Rows;
    ASSERT_EQ(rows.size(), 10000u);
    EXPECT_EQ(rows.front().Message, "row 50");
    EXPECT_EQ(rows.back().Message, "row 10049");
    EXPECT_EQ(rows.back().Num, 10051);
    EXPECT_EQ(S().Find(id)->Params.at("CurrentStatusText"), "row 10049");
    trader.Pump();

    for (const auto& [lines, count] :
         std::vector<std::pair<std::uint16_t, std::size_t>>{{5, 5}, {0, 0}, {65535, 10000}}) {
        trader.proxy.RequestExecStrategyLog(id, lines);
        const auto answers = All<Remote::StrategyLogRequestResponse>(trader.Pump());
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0]->StrategyId, id);
        ASSERT_EQ(answers[0]->Rows.size(), count) << lines;
        if (count == 5) {
            EXPECT_EQ(answers[0]->Rows.front().Message, "row 10045");
            EXPECT_EQ(answers[0]->Rows.back().Message, "row 10049");
        }
    }
    // Another user's strategy has no log for dave.
    AddTestAccounts();
    Client& dave = Login("dave");
    dave.proxy.RequestExecStrategyLog(id, std::uint16_t{50});
    EXPECT_EQ(Lines(dave.Pump(), id), std::vector<std::string>{"34 0"});
}

TEST_F(DeskTest, PacketTwentyTwoCarriesTheStrategiesAndTheirStatesFollow)
{
    Client& trader = Login("trader");
    // The demo's limits: a new one and a running one.
    const auto accounts = All<Remote::AddAccountResponse>(login_);
    ASSERT_EQ(accounts.at(0)->Account.Number, "SIM-01");
    const auto& demo = accounts[0]->Strategies;
    std::vector<int> statuses;
    for (const auto& record : demo) {
        if (record.SrvClassName != "LimitExecStrategy")
            continue;  // the other kinds' own demos
        const auto state = S().Find(record.StrategyOID);
        ASSERT_TRUE(state);
        EXPECT_EQ(Sorted(record.Params), state->Params);
        statuses.push_back(state->Status);
        // An hour of rows: a log viewer's first 50 are all there.
        EXPECT_EQ(state->Rows.size(), 60u);
        EXPECT_EQ(state->Rows.back().Moment, M().Now());
        EXPECT_EQ(Lines(login_, record.StrategyOID),
                  state->Status ? std::vector<std::string>{"13 k=3"} : std::vector<std::string>{});
    }
    EXPECT_EQ(statuses, (std::vector<int>{0, 3}));
    EXPECT_TRUE(accounts.at(1)->Strategies.empty());

    // One with a position and a working order: a basket of 2 of which 1 fills.
    const std::string gold = Gold();
    const Core::Uuid id = Id(1);
    const std::string price = St::WriteDouble(Through(gold, true));
    ASSERT_EQ(
        Place(trader, "SIM-01", Limit(id, {{"Ticker", gold}, {"Shares", "2"}, {"BasketSize", "2"}, {"Price", price}})),
        "");
    ASSERT_TRUE(trader.proxy.StartExecStrategy(RCF::Twoway, id).empty());
    B().ScriptFillLimit(1);
    M().Step();
    const auto state = S().Find(id);
    ASSERT_NE(state->OrderId, 0);
    ASSERT_EQ(state->Params.at("OpenShares"), "1");
    Login("manager");
    std::vector<int> ids;
    for (const auto& p : login_) {
        if (p->GetPacketId() == 22 ||
            (p->GetPacketId() == 13 && As<Remote::StrategyUpdateResponse>(p)->StrategyId == id))
            ids.push_back(p->GetPacketId());
    }
    EXPECT_EQ(ids, (std::vector<int>{22, 13, 13, 13, 22}));
    EXPECT_EQ(Lines(login_, id),
              (std::vector<std::string>{
                  "13 k=3",
                  fmt::format("13 k=100 {{OpenPrice={} OpenShares=1 Ticker={}}}", state->Params.at("OpenPrice"), gold),
                  fmt::format("13 k=101 {{ID={} Price={} Shares=1 Ticker={}}}", state->OrderId, price, gold)}));
    const auto sim01 = All<Remote::AddAccountResponse>(login_).at(0);
    EXPECT_EQ(sim01->Strategies.size(), demo.size() + 1);
    // The values the step changed (its position, its order, its last row)
    // are the record's.
    const auto listed = std::find_if(sim01->Strategies.begin(), sim01->Strategies.end(),
                                     [&](const Remote::StrategyData& d) { return d.StrategyOID == id; });
    ASSERT_NE(listed, sim01->Strategies.end());
    EXPECT_EQ(Sorted(listed->Params), state->Params);
    EXPECT_EQ(state->Params.at("OrderShares"), "1");
}

TEST_F(DeskTest, ScriptsForceAStatusAndAddARow)
{
    Client& trader = Login("trader");
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01", Limit(id, {})), "");
    trader.Pump();
    ASSERT_TRUE(S().ForceStatus(id, 6));
    ASSERT_TRUE(S().AddRow(id, "The exchange is slow", true));
    EXPECT_EQ(Lines(trader.Pump(), id), (std::vector<std::string>{"13 k=6", "15! The exchange is slow"}));
    EXPECT_FALSE(S().ForceStatus(Id(2), 3));
    EXPECT_FALSE(S().AddRow(Id(2), "x"));
}

// The server's own change reaches a running strategy, which the trader's
// may not; what the strategy does not have or refuses changes nothing.
TEST_F(DeskTest, AScriptSetsARunningStrategysParameterAndTellsTheOwners)
{
    Client& trader = Login("trader");
    Client& manager = Login("manager");
    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01", Limit(id, {{"Ticker", "SIMCO"}, {"Price", "250"}})), "");
    ASSERT_TRUE(S().ForceStatus(id, 3));
    trader.Pump();
    manager.Pump();
    ASSERT_TRUE(S().SetParam(id, "Price", "12345.670"));
    const std::vector<std::string> told{"13 k=1000 {Description=Buy 1 SIMCO at 12345.67 Price=12345.67}",
                                        "15 Price set to 12345.67"};
    EXPECT_EQ(Lines(trader.Pump(), id), told);
    EXPECT_EQ(Lines(manager.Pump(), id), told);
    EXPECT_EQ(S().Find(id)->Params.at("Price"), "12345.67");
    EXPECT_EQ(S().Find(id)->Status, 3);

    const struct {
        Core::Uuid Id;
        std::string Name, Value;
    } refused[] = {
        {Id(2), "Price", "1"}, {id, "Colour", "red"},  {id, "SharesRest", "3"},
        {id, "Price", "nan"},  {id, "Ticker", "NOPE"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(S().SetParam(c.Id, c.Name, c.Value)) << c.Name << " " << c.Value;
        EXPECT_TRUE(Lines(trader.Pump(), id).empty()) << c.Name << " " << c.Value;
    }
    EXPECT_EQ(S().Find(id)->Params.at("Price"), "12345.67");
    EXPECT_EQ(S().Find(id)->Params.at("Ticker"), "SIMCO");
}

}  // namespace BookTesting
