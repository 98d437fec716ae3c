// Profit, loss and their ratio of every predefined template against a
// brute-force evaluation of the payoff on a dense grid, with the legs
// valued here from the instruments and the price model alone.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "tests/ClientBizObjLib/OptionStrategies/StrategyFixture.h"

namespace StrategiesTest {
namespace {

struct OracleLeg {
    double n = 0;  // shares
    double k = 0;  // money per point
    double paid = 0;  // the price paid per unit
    double strike = 0;
    bool isPut = false;
    bool option = false;
    double volatility = 0;
    Core::DateTime expiry;
};

struct Oracle {
    std::vector<OracleLeg> legs;
    Core::DateTime at;  // the earliest option expiry

    double Value(const OracleLeg& leg, double S) const
    {
        if (!leg.option)
            return (S - leg.paid) * leg.n * leg.k;
        double v = std::max(0.0, leg.isPut ? leg.strike - S : S - leg.strike);
        if (leg.expiry > at && S > 0) {
            Exchange::OptionGreeks out;
            if (Exchange::PriceModel::Instance().GetModel()->Calculate(
                    S, leg.strike, leg.isPut, leg.volatility, 0.0, at, leg.expiry, Exchange::OptionGreeks::kPrice, out))
                v = out.Price;
        }
        return (v - leg.paid) * leg.n * leg.k;
    }
    double PL(double S) const
    {
        double total = 0;
        for (const auto& leg : legs)
            total += Value(leg, S);
        return total;
    }
    // Golden-section search for the extreme between a and b.
    double Refine(double a, double b, bool lowest) const
    {
        const double sign = lowest ? -1 : 1;
        for (int i = 0; i < 200; ++i) {
            const double c = a + (b - a) / 3, d = b - (b - a) / 3;
            if (sign * PL(c) > sign * PL(d))
                b = d;
            else
                a = c;
        }
        return PL((a + b) / 2);
    }
    // {profit, loss} for prices from 0 up: 0 where the payoff grows without
    // bound.
    std::pair<double, double> Extremes(double top) const
    {
        const double h = 0.05;
        double hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
        double hiAt = 0, loAt = 0;
        for (double S = 0; S <= top; S += h) {
            const double v = PL(S);
            if (v > hi) {
                hi = v;
                hiAt = S;
            }
            if (v < lo) {
                lo = v;
                loAt = S;
            }
        }
        hi = std::max(hi, Refine(std::max(0.0, hiAt - h), hiAt + h, false));
        lo = std::min(lo, Refine(std::max(0.0, loAt - h), loAt + h, true));
        // Far out: the model's later legs are worth their exercise there.
        const double far = 1000 * top;
        const double farValue = PL(far);
        const double rightSlope = (PL(2 * far) - farValue) / far;
        if (std::fabs(rightSlope) < 1e-9) {
            hi = std::max(hi, farValue);
            lo = std::min(lo, farValue);
        }
        // Prices stop at 0, where the scan began: only the right tail runs away.
        if (rightSlope > 1e-9)
            hi = 0;
        if (rightSlope < -1e-9)
            lo = 0;
        return {hi, lo};
    }
};

Oracle OracleOf(const OptionStrategyInstance& instance)
{
    Oracle o;
    for (const auto& p : instance.Positions) {
        std::shared_ptr<Exchange::Instrument> i = p->Symbol.Get();
        OracleLeg leg;
        leg.n = p->Shares.Get();
        leg.k = i->PriceStepPrice.Get() / i->PriceStep.Get();
        leg.option = std::dynamic_pointer_cast<Exchange::Option>(i) != nullptr;
        leg.paid = leg.option ? p->TPrice.Get() : i->Last.Get();
        leg.strike = i->Strike.Get();
        leg.isPut = i->IsPut.Get();
        leg.volatility = i->Volatility.Get();
        leg.expiry = i->ExpDate.Get();
        if (leg.option && (o.at.is_not_a_date_time() || leg.expiry < o.at))
            o.at = leg.expiry;
        o.legs.push_back(leg);
    }
    return o;
}

class PayoffOracleTest : public StrategyFixture {};

TEST_F(PayoffOracleTest, EveryPredefinedTemplateAgreesWithTheBruteForcePayoff)
{
    auto monitor = Monitor("WF");
    ASSERT_EQ(monitor->StrategyModels.GetCount(), 23u);
    // Every template applies: two strikes either side, two series.
    ASSERT_EQ(monitor->StrategiesInstances.GetCount(), 23u);
    int calendars = 0;
    for (const auto& instance : monitor->StrategiesInstances) {
        const std::string name = instance->Strategy.Get()->Name.Get();
        SCOPED_TRACE(name);
        const Oracle oracle = OracleOf(*instance);
        const auto [profit, loss] = oracle.Extremes(300);
        EXPECT_NEAR(instance->Profit.Get(), profit, 1e-9);
        EXPECT_NEAR(instance->Loss.Get(), loss, 1e-9);
        const double pl = profit != 0 && loss != 0 ? std::fabs(profit / loss) : 0;
        EXPECT_NEAR(instance->PL.Get(), pl, 1e-9);
        if (instance->Strategy.Get()->StrategyClass.Get() == "Calendar Spread") {
            ++calendars;
            // Valued at the near expiry with the far leg alive: not flat.
            EXPECT_GT(instance->Profit.Get() - instance->Loss.Get(), 1.0);
            EXPECT_NEAR(instance->PLAt(102), oracle.PL(102), 1e-9);
        }
    }
    EXPECT_EQ(calendars, 4);
}

TEST_F(PayoffOracleTest, ReadsTheGridOfEveryLegAndNotOnlyTheCalls)
{
    // Puts only, on PF whose series has no calls: the old grid of the call
    // strikes read an empty map.
    for (const char* put : {"PFP90", "PFP100", "PFP110"})
        Instr(put)->Volatility = 30.0;
    auto monitor = Monitor("PF");
    auto bull = Listed(*monitor, "Bull Put Spread");
    ASSERT_TRUE(bull);
    const auto [profit, loss] = OracleOf(*bull).Extremes(300);
    EXPECT_NEAR(bull->Profit.Get(), profit, 1e-9);
    EXPECT_NEAR(bull->Loss.Get(), loss, 1e-9);
    EXPECT_GT(bull->Profit.Get(), 0.0);
    EXPECT_LT(bull->Loss.Get(), 0.0);
}

TEST_F(PayoffOracleTest, APutEndsAtPriceZeroAndOnlyARisingOrFallingRightTailIsUnlimited)
{
    auto monitor = Monitor("WF");
    for (const auto& [name, shares] : {std::pair{"Long put", 1}, std::pair{"Short put", -1}})
        ASSERT_TRUE(Core::Persistent::Save(MakeTemplate(name, {{"Option put", 0, shares, 0}})));
    monitor->Refresh();
    for (const char* name : {"Long put", "Short put"}) {
        SCOPED_TRACE(name);
        auto put = Listed(*monitor, name);
        ASSERT_TRUE(put);
        const OptionStrategyPosition& leg = *put->Positions.At(0);
        const double k = leg.Symbol.Get()->PriceToMoney(1.0);
        const double n = leg.Shares.Get();
        // At price 0 the put pays its strike less the premium; above the
        // strike the premium is what is won or lost.
        const double atZero = (leg.Symbol.Get()->Strike.Get() - leg.TPrice.Get()) * n * k;
        const double aboveStrike = -leg.TPrice.Get() * n * k;
        EXPECT_NEAR(put->Profit.Get(), std::max(atZero, aboveStrike), 1e-9);
        EXPECT_NEAR(put->Loss.Get(), std::min(atZero, aboveStrike), 1e-9);
        EXPECT_NE(put->Profit.Get(), 0.0);
        EXPECT_NE(put->Loss.Get(), 0.0);
    }
    // Straddles: unlimited (0) on the side of their right tail only.
    auto longStraddle = Listed(*monitor, "Long Straddle"), shortStraddle = Listed(*monitor, "Short Straddle");
    ASSERT_TRUE(longStraddle && shortStraddle);
    EXPECT_EQ(longStraddle->Profit.Get(), 0.0);
    EXPECT_LT(longStraddle->Loss.Get(), 0.0);
    EXPECT_GT(shortStraddle->Profit.Get(), 0.0);
    EXPECT_EQ(shortStraddle->Loss.Get(), 0.0);
    // "Limit" keeps every strategy whose loss is bounded.
    monitor->LossFilter.SetValueText("Limit");
    EXPECT_TRUE(Listed(*monitor, "Short put"));
    EXPECT_TRUE(Listed(*monitor, "Long Straddle"));
    EXPECT_FALSE(Listed(*monitor, "Short Straddle"));
}

}  // namespace
}  // namespace StrategiesTest
