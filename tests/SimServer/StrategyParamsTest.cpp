// The desk's side of the strategy kinds' one declaration: it runs every
// declared kind with the declared parameters, defaults and rules, and
// refuses a placement or a change the declaration refuses in the words the
// client uses: the strategy, the parameter and the rule.
#include "tests/SimServer/StrategyDeskFixture.h"

#include "Protocol/Strategies/StrategyParams.h"
#include "SimServer/Strategies/Schema.h"

#include <cmath>
#include <cstring>
#include <random>

#include "CoreObjLib/TextUtils.h"

namespace BookTesting {
namespace {

namespace Decl = Remote::Strategies;
namespace St = SimServer::Strategies;

// A reported number's text is the program's own text of it, whatever the
// number: the wire carries these texts.
TEST(StrategySchemaTest, ANumberIsWrittenAsTheProgramWritesIt)
{
    std::vector<double> numbers = {0.0,
                                   -0.0,
                                   1.0,
                                   -3.0,
                                   0.1,
                                   1e21,
                                   1e-7,
                                   123456789012345680.0,
                                   0.30000000000000004,
                                   2.5e-308,
                                   1.7976931348623157e308,
                                   4.9e-324,
                                   std::nan(""),
                                   INFINITY,
                                   -INFINITY,
                                   12.26,
                                   100.0,
                                   1e15,
                                   1e16};
    std::mt19937_64 rng(11);
    for (int k = 0; k < 2000; ++k) {
        double any = 0;
        const std::uint64_t bits = rng();
        std::memcpy(&any, &bits, sizeof any);
        numbers.push_back(any);
        numbers.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000000) - 1000000) / 100);
    }
    for (const double x : numbers)
        ASSERT_EQ(St::WriteDouble(x), Core::FormatDouble(x)) << x;
}

TEST(StrategySchemaTest, TheDeskRunsEveryDeclaredKindWithTheDeclaredParameters)
{
    for (const Decl::KindDecl& kind : Decl::Kinds()) {
        const St::ClassSchema* schema = St::FindSchema(std::string(kind.ServerClass));
        ASSERT_TRUE(schema) << kind.ServerClass;
        std::vector<std::string> declared, run;
        kind.ForEach([&](const Decl::ParamDecl& p) { declared.emplace_back(p.Name); });
        for (const St::ParamRule& rule : schema->Params) {
            run.push_back(rule.Name);
            // A default is a value of its own rule.
            EXPECT_EQ(St::Canonical(rule, rule.Default), rule.Default) << kind.ServerClass << "." << rule.Name;
            EXPECT_EQ(rule.Reported, rule.Decl->Is(Decl::kReported)) << rule.Name;
        }
        EXPECT_EQ(run, declared) << kind.ServerClass;
        EXPECT_EQ(schema->LegParams.size(), kind.Legs.size()) << kind.ServerClass;
    }
}

TEST_F(DeskTest, APlacementOrAChangeTheDeclarationRefusesIsRefusedInTheClientsWords)
{
    Client& trader = Login("trader");
    const std::string shares = "Shares must be a whole number from -1,000,000 to 1,000,000, not 0";
    // SIMCO's price step is 0.01.
    const struct {
        std::string Name, Value;
        std::string Refused;  // empty: taken
    } cases[] = {
        {"Shares", "-5", ""},
        {"Shares", "1000000", ""},
        {"Shares", "1000001", shares},
        {"Shares", "0", shares},
        {"Shares", "2.5", shares},
        {"Price", "250.01", ""},
        {"Price", "250.015", "Price must be a price above 0 on the step 0.01"},
        {"Price", "250.0000001", "Price must be a price above 0 on the step 0.01"},
        {"Price", "-100", "Price must be a price above 0 on the step 0.01"},
        {"Price", "0.0", "Price must be a price above 0 on the step 0.01"},
        {"BasketSize", "-1", "BasketSize must be a whole number from 0 to 2,147,483,647"},
    };
    std::uint8_t n = 10;
    for (const auto& c : cases) {
        const Core::Uuid id = Id(n++);
        Params params{{"Ticker", "SIMCO"}, {"Price", "250"}};
        params[c.Name] = c.Value;
        const std::string placed = Place(trader, "SIM-01", Limit(id, params));
        EXPECT_EQ(placed, c.Refused.empty() ? "" : "Limit: " + c.Refused) << c.Name << "=" << c.Value;
        EXPECT_EQ(S().Find(id).has_value(), c.Refused.empty()) << c.Name << "=" << c.Value;
    }

    // A leg's count by the legs' rule.
    Remote::StrategyData legs = Limit(Id(40), {{"SIMCO|Ticker", "SIMCO"}, {"SIMCO|Shares", "1.5"}});
    legs.SrvClassName = "ArbitrageExecStrategy";
    EXPECT_EQ(Place(trader, "SIM-01", legs), "Arbitrage: Shares must be a whole number from -1,000,000 to 1,000,000");
    legs.Params["SIMCO|Shares"] = "-2";
    EXPECT_EQ(Place(trader, "SIM-01", legs), "");

    const Core::Uuid id = Id(1);
    ASSERT_EQ(Place(trader, "SIM-01", Limit(id, {{"Ticker", "SIMCO"}, {"Price", "250"}, {"Shares", "3"}})), "");
    trader.Pump();
    const std::string name = S().Find(id)->Params.at("StgName");
    for (const auto& c : cases) {
        if (c.Refused.empty())
            continue;
        const std::string kept = S().Find(id)->Params.at(c.Name);
        Change(trader, id, c.Name, c.Value);
        const std::vector<std::string> told = Lines(trader.Pump(), id);
        ASSERT_FALSE(told.empty()) << c.Name << "=" << c.Value;
        EXPECT_EQ(told.front(), "15! " + name + ": " + c.Refused) << c.Name << "=" << c.Value;
        EXPECT_EQ(S().Find(id)->Params.at(c.Name), kept) << c.Name << "=" << c.Value;
    }
}

}  // namespace
}  // namespace BookTesting
