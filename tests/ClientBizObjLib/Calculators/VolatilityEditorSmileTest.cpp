// The volatility editors' smiles: the smile's formula, a smile parameter
// moving its column at once, the coefficients that follow the trading
// minutes, and a coefficient scaling its smile with the chart following.
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Calculators/Smile.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Calculators/VolatilityEditorFixture.h"

namespace {

using namespace CalculatorsTest;

TEST_F(VolatilityEditorTest, TheSmileTable)
{
    // F 100, T 0.25 (sqrt 0.5), strikes 50 to 150.
    const SmileFrame frame(100, 0.25, 50, 150);
    const double x120 = std::log(1.2) / 0.5;
    struct Case {
        const char* what;
        SmileParams p;
        double K;
        double expected;
    };
    const Case cases[] = {
        {"at the money: Level", {30, 5, 7}, 100, 30},
        {"tilt", {30, 5, 0}, 120, 30 + 5 * x120},
        {"tilt is odd in x", {30, 5, 0}, 100 / 1.2, 30 - 5 * x120},
        {"curve is even in x", {30, 0, 7}, 100 / 1.2, 30 + 7 * x120 * x120},
        {"all three", {25, -4, 6}, 120, 25 - 4 * x120 + 6 * x120 * x120},
        {"right wing flat beyond the highest strike", {30, 5, 7}, 400, frame.Volatility({30, 5, 7}, 150)},
        {"left wing flat below the lowest strike", {30, 5, 7}, 10, frame.Volatility({30, 5, 7}, 50)},
        {"floor", {1, 40, 0}, 50, Calculators::kMinSmileVolatility},
        {"floor of a negative level", {-5, 0, 0}, 100, Calculators::kMinSmileVolatility},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(frame.Volatility(c.p, c.K), c.expected, 1e-12);
    }
    EXPECT_NE(frame.Volatility({30, 5, 7}, 150), frame.Volatility({30, 5, 7}, 145));
    // Without a price or time left the smile is Level.
    EXPECT_EQ(SmileFrame(0, 0.25, 50, 150).Volatility({30, 5, 7}, 120), 30);
    EXPECT_EQ(SmileFrame(100, 0, 50, 150).Volatility({30, 5, 7}, 120), 30);
}

TEST_F(VolatilityEditorTest, ASmileParameterMovesItsColumnAtOnceAndANonNumberIsRefused)
{
    auto editor = Open("WF", 2);
    editor->OrsinLevel = 30;
    const double before = Row(*editor, 110)->OrsinIV.Get();
    editor->OrsinTilt = 6;
    EXPECT_GT(Row(*editor, 110)->OrsinIV.Get(), before);
    EXPECT_LT(Row(*editor, 90)->OrsinIV.Get(), before);
    EXPECT_NEAR(Row(*editor, 110)->OrsinIV2.Get(), Calculators::kMinSmileVolatility, 1e-12);  // set 2 untouched
    for (Core::DoubleAttr<VolatilityEditor, 8>* attr : {&editor->OrsinTilt}) {
        EXPECT_THROW(attr->Set(std::numeric_limits<double>::quiet_NaN()), Core::QVExcept);
        EXPECT_THROW(attr->Set(std::numeric_limits<double>::infinity()), Core::QVExcept);
        EXPECT_EQ(attr->Get(), 6);
    }
    EXPECT_THROW(editor->OrsinCurve2 = std::numeric_limits<double>::quiet_NaN(), Core::QVExcept);
    EXPECT_THROW(editor->CSIV = std::numeric_limits<double>::infinity(), Core::QVExcept);
    // A futures price moves the smile's centre.
    editor->FuturesLast = 110;
    EXPECT_NEAR(Row(*editor, 110)->OrsinIV.Get(), 30, 1e-12);
}

TEST_F(VolatilityEditorTest, TheCoefficientsFollowTheTradingMinutes)
{
    auto ex = Open<VolatilityEditorEx>("WF", 1);
    ex->OrsinLevel = 30;
    ex->OrsinCoefActive = true;
    ex->MinutesToExpiration = 10000;
    const double years = Exchange::YearFraction(Calculators::DateWithTimeOfDay(ex->CalcDate.Get(), Core::Now()),
                                                ex->SeriesExpDate.Get());
    const double c = std::sqrt((10000.0 / 347760.0) / years);
    EXPECT_NEAR(ex->OrsinCoef.Get(), c, 1e-12);
    EXPECT_EQ(ex->Orsin2Coef.Get(), 1.0);  // its set is not active
    EXPECT_NEAR(Row(*ex, 100)->OrsinIV.Get(), c * ex->Frame().Volatility({30, 0, 0}, 100), 1e-9);
    ex->MinutesPerYear = 2 * 347760;
    ex->CalcCoef = true;
    EXPECT_NEAR(ex->OrsinCoef.Get(), c / std::sqrt(2.0), 1e-12);
}

TEST_F(VolatilityEditorTest, ACoefficientOrItsSwitchScalesItsSmileAtOnceAndTheChartFollows)
{
    auto ex = Open<VolatilityEditorEx>("WF", 1);
    ex->OrsinLevel = 30;
    ex->OrsinLevel2 = 20;
    const double smile1 = Row(*ex, 100)->OrsinIV.Get(), smile2 = Row(*ex, 100)->OrsinIV2.Get();
    PictureWatch chart(*ex);
    const auto curve1 = [&] { return ex->Picture(5).Smile1.front().second; };
    ex->OrsinCoef = 0.5;  // its set is not active: no change
    EXPECT_NEAR(Row(*ex, 100)->OrsinIV.Get(), smile1, 1e-12);
    const struct {
        const char* step;
        std::function<void()> act;
        double expected1, expected2;
    } steps[] = {
        {"smile 1 active", [&] { ex->OrsinCoefActive = true; }, 0.5 * smile1, smile2},
        {"its coefficient", [&] { ex->OrsinCoef = 0.8; }, 0.8 * smile1, smile2},
        {"smile 2 active",
         [&] {
             ex->Orsin2Coef = 1.5;
             ex->Orsin2CoefActive = true;
         },
         0.8 * smile1, 1.5 * smile2},
        {"smile 1 off", [&] { ex->OrsinCoefActive = false; }, smile1, 1.5 * smile2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const int seen = chart.count;
        step.act();
        EXPECT_NEAR(Row(*ex, 100)->OrsinIV.Get(), step.expected1, 1e-9);
        EXPECT_NEAR(Row(*ex, 100)->OrsinIV2.Get(), step.expected2, 1e-9);
        EXPECT_NEAR(curve1(), step.expected1 * ex->Frame().Volatility(ex->Smile1(), 95) / smile1, 1e-9);
        EXPECT_GT(chart.count, seen);
    }
}

}  // namespace
