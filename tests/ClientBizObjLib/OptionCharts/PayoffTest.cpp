// The payoff of each kind of position, the grid, break-evens, extremes and
// tail slopes.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/ClientBizObjLib/OptionCharts/OptionChartFixture.h"

namespace OptionChartsTest {
namespace {

class PayoffTest : public OptionChartFixture {};

struct PayoffCase {
    const char* what;
    const char* ticker;
    double shares, open, close;
    const char* board;
    bool money;
    double at90, at100, at110;
};

TEST_F(PayoffTest, EachPositionPaysAtExpiryAsItsKindDoes)
{
    Instr("CFC100")->PriceStep = 0.5;
    Instr("CFC100")->PriceStepPrice = 10.0;
    const PayoffCase cases[] = {
        {"long call", "CFC100", 2, 5, 0, "", false, -10, -10, 10},
        {"long call, CBOE: 100 a contract", "CFC100", 2, 5, 0, "CBOE", false, -1000, -1000, 1000},
        {"long call in money: x PriceStepPrice / PriceStep", "CFC100", 2, 5, 0, "", true, -200, -200, 200},
        {"long put", "CFP100", 1, 5, 0, "", false, 5, -5, -5},
        {"short futures", "CF", -3, 50, 0, "", false, -120, -150, -180},
        {"closed futures", "CF", -3, 50, 49, "", false, 3, 3, 3},
        {"closed CBOE call", "CFC100", 2, 5, 7, "CBOE", false, 400, 400, 400},
    };
    for (const PayoffCase& c : cases) {
        SCOPED_TRACE(c.what);
        Instr(c.ticker)->SecBoard = std::string(c.board);
        auto chart = Chart();
        chart->Point.Set(!c.money);
        auto p = Add(*chart, c.ticker, c.shares, c.open, c.close);
        EXPECT_DOUBLE_EQ(p->GetPLAtExpiry(90), c.at90);
        EXPECT_DOUBLE_EQ(p->GetPLAtExpiry(100), c.at100);
        EXPECT_DOUBLE_EQ(p->GetPLAtExpiry(110), c.at110);
        Instr(c.ticker)->SecBoard = std::string();
    }
    auto chart = Chart();
    EXPECT_DOUBLE_EQ(Add(*chart, "CF", -3, 50)->GetPLAtExpiry(48), 6);
}

TEST_F(PayoffTest, EveryValueOfACBOEOptionCountsAHundredAContract)
{
    Instr("CFC100")->SecBoard = std::string("CBOE");
    UseFixedModel(7.0);
    auto chart = Chart();
    auto p = Add(*chart, "CFC100", 2, 5);
    Work(*chart);
    // PL, greeks and premium all on 200 units.
    EXPECT_DOUBLE_EQ(p->PL.Get(), 200 * (7 - 5));
    EXPECT_DOUBLE_EQ(p->Delta.Get(), 200 * 0.5);
    EXPECT_DOUBLE_EQ(p->Premium.Get(), 200 * 7);
    EXPECT_DOUBLE_EQ(p->GetTheorPL(100, Core::Now()), 200 * (7 - 5));
    EXPECT_DOUBLE_EQ(p->GetPLAtExpiry(110), 200 * (10 - 5));
    EXPECT_DOUBLE_EQ(chart->Debit.Get(), 200 * 5);
}

TEST_F(PayoffTest, AnOptionAtOrAfterExpiryIsWorthItsIntrinsicValueEverywhere)
{
    UseFixedModel(7.0);
    auto chart = Chart();
    auto p = Add(*chart, "CFC100", 2, 5);
    const Core::DateTime after = Instr("CFC100")->ExpDate.Get() + boost::posix_time::hours(1);
    EXPECT_DOUBLE_EQ(p->GetTheorPL(108, after), 2 * (8 - 5));
    EXPECT_DOUBLE_EQ(p->GetTheorPL(95, after), 2 * (0 - 5));
    EXPECT_DOUBLE_EQ(p->CalcDelta(108, after), 0);
    double d = 0, g = 0, t = 0, v = 0, pl = 0, gc = 0;
    p->CalcValues(after, d, g, t, v, pl, gc, 108);
    EXPECT_DOUBLE_EQ(pl, 6);
    // Expired now: the position's PL is its exercise at the base price.
    Instr("CFC100")->ExpDate = Core::Now() - boost::posix_time::hours(1);
    Work(*chart);
    EXPECT_DOUBLE_EQ(chart->BaseSymbolPrice.Get(), 100);
    Instr("CF")->Last = 112.0;
    p->Recalculate();
    EXPECT_DOUBLE_EQ(p->PL.Get(), 2 * (12 - 5));
}

TEST_F(PayoffTest, TheGridSpansTheRangeInItsCountOfSteps)
{
    auto chart = Chart();
    Add(*chart, "CF", 1, 100);
    Work(*chart);
    const std::vector<double>& grid = chart->CommonXAxis.Get();
    ASSERT_EQ(grid.size(), 200u);
    EXPECT_DOUBLE_EQ(grid.front(), 85);
    EXPECT_NEAR(grid[1] - grid[0], 0.15, 1e-12);
    EXPECT_NEAR(grid.back(), 114.85, 1e-9);

    // A strike outside the range pulls it to 5 % beyond the strike.
    Instr("CFC90")->Strike = 60.0;
    Instr("CFP110")->Strike = 130.0;
    auto wide = Chart();
    Add(*wide, "CFC90", 1, 5);
    Add(*wide, "CFP110", 1, 5);
    Add(*wide, "CFC100", 1, 5, 6);  // closed: never widens
    Work(*wide);
    EXPECT_DOUBLE_EQ(wide->CommonXAxis.Get().front(), 55);
    EXPECT_LT(wide->CommonXAxis.Get().back(), 135);
    EXPECT_GT(wide->CommonXAxis.Get().back(), 134.5);
}

TEST_F(PayoffTest, TheGridsSizeAndRangeAreBounded)
{
    auto chart = Chart();
    EXPECT_ANY_THROW(chart->PricePointCount.Set(-5));
    EXPECT_ANY_THROW(chart->PricePointCount.Set(10001));
    EXPECT_ANY_THROW(chart->PriceRange.Set(0));
    EXPECT_ANY_THROW(chart->PriceRange.Set(101));
    EXPECT_EQ(chart->PricePointCount.Get(), 200);
    // A saved layout is read without the checks: the grid bounds it.
    chart->PricePointCount.Set(-5, true);
    chart->PriceRange.Set(1000, true);
    Add(*chart, "CF", 1, 100);
    Work(*chart);
    EXPECT_EQ(chart->CommonXAxis.Get().size(), 10u);
    EXPECT_DOUBLE_EQ(chart->CommonXAxis.Get().front(), 0);
    chart->PricePointCount.Set(1000000000, true);
    chart->Refresh();
    EXPECT_EQ(chart->CommonXAxis.Get().size(), 10000u);
}

TEST_F(PayoffTest, AStraddleHasTwoInterpolatedBreakEvensItsPremiumAsLossAndUnlimitedProfit)
{
    auto chart = Chart();
    Add(*chart, "CFC100", 1, 5.1);
    Add(*chart, "CFP100", 1, 4.9);
    Work(*chart);
    ASSERT_EQ(chart->GrossPLs.GetCount(), 2u);
    EXPECT_EQ(chart->GrossPLs.At(0)->ItemName.Get(), "Gross P/L 0");
    EXPECT_NEAR(chart->GrossPLs.At(0)->ItemValue.Get(), 90, 1e-9);
    EXPECT_EQ(chart->GrossPLs.At(1)->ItemName.Get(), "Gross P/L 1");
    EXPECT_NEAR(chart->GrossPLs.At(1)->ItemValue.Get(), 110, 1e-9);
    EXPECT_NEAR(chart->GrossPL0P.Get(), 10, 1e-9);
    EXPECT_EQ(chart->MaxLoss.Get(), "-10.00");  // the legs' step of 0.01
    EXPECT_EQ(chart->MaxProfit.Get(), "<Unlimited>");
    EXPECT_EQ(chart->MaxProfitP.Get(), "<Unlimited>");
    // No futures or equity: nothing invested, no percentages.
    EXPECT_EQ(chart->MaxLossP.Get(), "");
    EXPECT_DOUBLE_EQ(chart->Inv.Get(), 0);
    // A coarse grid that steps over the strike (98.64, 101.36) still loses the premium.
    chart->PricePointCount.Set(11, true);
    chart->Refresh();
    ASSERT_EQ(chart->CommonXAxis.Get().size(), 11u);
    EXPECT_EQ(chart->MaxLoss.Get(), "-10.00");  // the legs' step of 0.01
    // Its premium narrower than a step: both grid prices beside the strike
    // gain, yet the break-evens are found exactly.
    auto narrow = Chart();
    narrow->PricePointCount.Set(11, true);
    Add(*narrow, "CFC100", 1, 0.25);
    Add(*narrow, "CFP100", 1, 0.25);
    Work(*narrow);
    ASSERT_EQ(narrow->GrossPLs.GetCount(), 2u);
    EXPECT_NEAR(narrow->GrossPLs.At(0)->ItemValue.Get(), 99.5, 1e-9);
    EXPECT_NEAR(narrow->GrossPLs.At(1)->ItemValue.Get(), 100.5, 1e-9);

    // A curve that changes sign three times (92, 108, 112): none shown.
    auto three = Chart();
    Add(*three, "CFC90", 1, 4);
    Add(*three, "CFC100", -2, 5);
    Add(*three, "CFC110", 2, 4);
    Work(*three);
    EXPECT_EQ(three->GrossPLs.GetCount(), 0u);
    EXPECT_DOUBLE_EQ(three->GrossPL0P.Get(), 100);
}

TEST_F(PayoffTest, ABreakEvenOnAGridPriceCountsOnceThere)
{
    auto chart = Chart();
    Add(*chart, "CF", 1, 100);
    Work(*chart);
    ASSERT_EQ(chart->GrossPLs.GetCount(), 1u);
    EXPECT_NEAR(chart->GrossPLs.At(0)->ItemValue.Get(), 100, 1e-9);
    // Long futures: all it pays for is lost at price 0, the rise has no end.
    EXPECT_EQ(chart->MaxLoss.Get(), "-100");
    EXPECT_EQ(chart->MaxLossP.Get(), "100");
    EXPECT_EQ(chart->MaxProfit.Get(), "<Unlimited>");
    EXPECT_EQ(chart->MaxProfitP.Get(), "<Unlimited>");
}

TEST_F(PayoffTest, ExtremesStartFromTheCurveAndAnEmptyGridShowsNothing)
{
    auto chart = Chart();
    Add(*chart, "CF", 1, 50, 2e7 + 50);  // closed: 20,000,000 at every price
    Work(*chart);
    EXPECT_EQ(chart->MaxLoss.Get(), "20000000");
    EXPECT_EQ(chart->MaxProfit.Get(), "20000000");

    auto empty = Chart();
    empty->SetMode(Core::bomWork);
    EXPECT_TRUE(empty->CommonXAxis.Get().empty());
    EXPECT_EQ(empty->MaxLoss.Get(), "");
    EXPECT_EQ(empty->MaxProfit.Get(), "");
    EXPECT_EQ(empty->MaxLossP.Get(), "");
    EXPECT_DOUBLE_EQ(empty->BaseSymbolPrice.Get(), 0);
    EXPECT_TRUE(empty->ChartMode.Get());
}

// Max loss and max profit keep the decimals of the finest price step among
// the underlying and the legs: a loss of 5.62 is not shown as 6.
TEST_F(PayoffTest, ExtremesShowThePriceDigitsOfTheInstruments)
{
    struct Case {
        const char* what;
        double legStep, baseStep;
        const char* maxLoss;
    };
    const Case cases[] = {
        {"steps of 0.01", 0.01, 0.01, "-5.62"},
        {"a leg's step of 0.5, the base's of 1", 0.5, 1, "-5.6"},
        {"steps of 1", 1, 1, "-6"},
        {"no steps known", 0, 0, "-6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instr("CFC100")->PriceStep = c.legStep;
        Instr("CFP100")->PriceStep = c.legStep;
        Instr("CF")->PriceStep = c.baseStep;
        auto chart = Chart();
        Add(*chart, "CFC100", 1, 2.81);
        Add(*chart, "CFP100", 1, 2.81);
        Work(*chart);
        EXPECT_EQ(chart->MaxLoss.Get(), c.maxLoss);
        EXPECT_EQ(chart->MaxProfit.Get(), "<Unlimited>");
    }
    // A short straddle: its bounded profit the same way.
    Instr("CFC100")->PriceStep = 0.01;
    Instr("CFP100")->PriceStep = 0.01;
    auto chart = Chart();
    Add(*chart, "CFC100", -1, 2.81);
    Add(*chart, "CFP100", -1, 2.81);
    Work(*chart);
    EXPECT_EQ(chart->MaxProfit.Get(), "5.62");
}

struct TailCase {
    const char* what;
    std::vector<std::tuple<const char*, double, double>> legs;
    const char* maxLoss;  // "" : bounded, any value
    const char* maxProfit;
};

TEST_F(PayoffTest, PricesEndAtZeroSoOnlyTheRightTailIsUnlimited)
{
    // The underlying priced 5: the old test of 10 price units inside the
    // grid ends would cross the whole grid.
    Instr("CF")->Last = 5.0;
    Instr("CFC90")->Strike = 4.5;
    Instr("CFC100")->Strike = 5.0;
    Instr("CFP100")->Strike = 5.0;
    Instr("CFP110")->Strike = 5.5;
    const TailCase cases[] = {
        {"long call", {{"CFC100", 1, 0.3}}, "", "<Unlimited>"},
        {"short call", {{"CFC100", -1, 0.3}}, "<Unlimited>", ""},
        // A put pays at most its strike less its premium, at price 0.
        {"long put", {{"CFP100", 1, 1}}, "-1.00", "4.00"},
        {"short put", {{"CFP100", -1, 1}}, "-4.00", "1.00"},
        {"long straddle", {{"CFC100", 1, 0.5}, {"CFP100", 1, 0.5}}, "-1.00", "<Unlimited>"},
        {"short straddle", {{"CFC100", -1, 0.5}, {"CFP100", -1, 0.5}}, "<Unlimited>", "1.00"},
        {"bull call spread", {{"CFC90", 1, 0.7}, {"CFC100", -1, 0.3}}, "", ""},
        // Long futures bought at 5 and a call sold for 1: 4 lost at price 0.
        {"covered call", {{"CF", 1, 5}, {"CFC100", -1, 1}}, "-4.00", "1.00"},
        {"long futures, short call, long put (collar)",
         {{"CF", 1, 5}, {"CFC100", -1, 0.3}, {"CFP110", 1, 0.6}},
         "",
         ""},
        {"ratio: 1 long, 2 short calls", {{"CFC90", 1, 0.7}, {"CFC100", -2, 0.3}}, "<Unlimited>", ""},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto chart = Chart();
        for (const auto& [ticker, shares, open] : c.legs)
            Add(*chart, ticker, shares, open);
        Work(*chart);
        // Brute force far above every strike and the grid.
        EXPECT_NEAR(chart->RightTailSlope(), chart->PLAt(1e6 + 1) - chart->PLAt(1e6), 1e-6);
        if (*c.maxLoss)
            EXPECT_EQ(chart->MaxLoss.Get(), c.maxLoss);
        else
            EXPECT_NE(chart->MaxLoss.Get(), "<Unlimited>");
        if (*c.maxProfit)
            EXPECT_EQ(chart->MaxProfit.Get(), c.maxProfit);
        else
            EXPECT_NE(chart->MaxProfit.Get(), "<Unlimited>");
    }
}

}  // namespace
}  // namespace OptionChartsTest
