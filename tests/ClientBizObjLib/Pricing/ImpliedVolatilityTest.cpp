#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"

using namespace Exchange;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

namespace {

void PriceAndVega(double S, double K, bool isPut, double vol, double r, double T, double& price, double& vega)
{
    BlackScholesPriceModel::CalculateForYears(S, K, isPut, vol, r, T, &price, nullptr, nullptr, nullptr, &vega, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// Strikes from -3 to +3 standard deviations around the forward, one day to
// five years, 1 % to 300 %, calls and puts, with and without a rate. Where the
// price moves by more than its own rounding when the volatility moves by
// 1e-10 of itself, the volatility must come back to that precision; everywhere
// else within the bounds the solution must give the price back.
TEST(ImpliedVolatility, RoundTripOverTheGrid)
{
    const double S = 100;
    const double years[] = {1.0 / 365, 7.0 / 365, 30.0 / 365, 0.25, 1, 5};
    const double vols[] = {1, 5, 15, 30, 60, 120, 300};
    int solved = 0;
    int maxIterations = 0;
    for (double T : years)
        for (double vol : vols)
            for (double r : {0.0, 0.05})
                for (int k = -12; k <= 12; ++k)
                    for (bool isPut : {false, true}) {
                        const double sd = vol * 0.01 * std::sqrt(T);
                        const double K = S * std::exp(r * T) * std::exp(k * 0.25 * sd);
                        double price = 0, vega = 0;
                        PriceAndVega(S, K, isPut, vol, r, T, price, vega);
                        const ImpVolResult res =
                            BlackScholesPriceModel::SolveImpVolatilityForYears(S, K, isPut, price, T, r);
                        const std::string where = "T=" + std::to_string(T) + " vol=" + std::to_string(vol) +
                            " r=" + std::to_string(r) + " k=" + std::to_string(k) + (isPut ? " put" : " call");
                        if (price <= res.LowerBound) {
                            // Rounded onto its intrinsic value: no volatility gives it.
                            EXPECT_EQ(res.Status, ImpVolStatus::OutOfBounds) << where;
                            continue;
                        }
                        ASSERT_EQ(res.Status, ImpVolStatus::Solved) << where;
                        ++solved;
                        maxIterations = std::max(maxIterations, res.Iterations);
                        EXPECT_GT(res.Volatility, 0) << where;
                        // Elasticity of the price in the volatility.
                        const double elasticity = vega * vol / price;
                        if (elasticity > 1e-5) {
                            EXPECT_NEAR(res.Volatility, vol, 1e-10 * vol) << where;
                        }
                        double back = 0, unused = 0;
                        PriceAndVega(S, K, isPut, res.Volatility, r, T, back, unused);
                        EXPECT_NEAR(back, price, 1e-14 * std::max(S, K)) << where;
                    }
    EXPECT_GT(solved, 1500);
    EXPECT_LE(maxIterations, 6);
}

TEST(ImpliedVolatility, ExtremeButSolvable)
{
    struct Case {
        double S, K, vol, r, T;
        bool isPut;
    };
    const Case cases[] = {
        {100, 100, 0.5, 0, 1.0 / 365, false},  // tiny total deviation at the money
        {100, 100, 400, 0, 4, true},  // close to the upper bound
        {100, 140, 20, 0, 0.1, false},  // far out of the money, price near zero
        {100, 250, 80, 0.05, 2, false},       {100, 100.0001, 25, 0, 1, false},  // almost at the money
    };
    for (const Case& c : cases) {
        double price = 0, vega = 0;
        PriceAndVega(c.S, c.K, c.isPut, c.vol, c.r, c.T, price, vega);
        const ImpVolResult res = BlackScholesPriceModel::SolveImpVolatilityForYears(c.S, c.K, c.isPut, price, c.T, c.r);
        ASSERT_EQ(res.Status, ImpVolStatus::Solved) << c.K << " " << c.vol;
        EXPECT_NEAR(res.Volatility, c.vol, 1e-8 * c.vol) << c.K << " " << c.vol;
    }
}

TEST(ImpliedVolatility, PricesOutsideTheBoundsHaveNoSolution)
{
    const double S = 100, T = 0.5, r = 0.05;
    const double D = std::exp(-r * T);
    struct Case {
        const char* name;
        double K;
        bool isPut;
        double price;
    };
    const Case cases[] = {
        {"call below intrinsic", 90, false, S - 90 * D - 0.01},
        {"call at intrinsic", 90, false, S - 90 * D},
        {"call at the underlying", 90, false, S},
        {"call above the underlying", 90, false, S + 1},
        {"put below intrinsic", 120, true, 120 * D - S - 0.01},
        {"put at the discounted strike", 120, true, 120 * D},
        {"zero price", 100, false, 0},
        // Positive, but its time value is lost below the smallest double: as good as intrinsic.
        {"smallest positive price", 120, false, std::numeric_limits<double>::denorm_min()},
        {"smallest positive price of a put", 80, true, std::numeric_limits<double>::denorm_min()},
        {"negative price", 100, true, -1},
        {"infinite price", 100, true, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        const ImpVolResult res = BlackScholesPriceModel::SolveImpVolatilityForYears(S, c.K, c.isPut, c.price, T, r);
        EXPECT_EQ(res.Status, ImpVolStatus::OutOfBounds) << c.name;
        EXPECT_EQ(res.Volatility, 0) << c.name;
    }
    const ImpVolResult nan = BlackScholesPriceModel::SolveImpVolatilityForYears(S, 100, false, std::nan(""), T, r);
    EXPECT_EQ(nan.Status, ImpVolStatus::NoTime);
}

TEST(ImpliedVolatility, OptionEntryReturnsPercentOrZeroWithALogLine)
{
    const PriceModel holder;  // without a calendar: calendar seconds
    const BlackScholesPriceModel model(holder);
    const ptime now = time_from_string("2026-03-02 10:00:00");
    const ptime expiry = time_from_string("2026-06-19 18:45:00");
    double price = 0;
    model.Calculate(2000, 2100, false, 27.5, 0.04, now, expiry, &price, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr);
    // The start value and the price step do not change the answer.
    EXPECT_NEAR(model.CalcImpVolatility(2000, 0, 2100, false, price, now, expiry, 0.04, 1.0), 27.5, 1e-12);
    EXPECT_NEAR(model.CalcImpVolatility(2000, 80, 2100, false, price, now, expiry, 0.04, 0), 27.5, 1e-12);

    LogCapture log;
    EXPECT_EQ(model.CalcImpVolatility(2000, 30, 2100, false, 2500, now, expiry, 0.04, 1.0), 0);
    EXPECT_NE(log.Text().find("info|IOptionPriceModel::CalcImpVolatility: option price 2500.0 outside the "
                              "no-arbitrage bounds (0.0, 2000.0) on strike 2100.0"),
              std::string::npos)
        << log.Text();
    // Expired: no time value to solve for, nothing to log.
    EXPECT_EQ(model.CalcImpVolatility(2000, 30, 2100, false, price, expiry, now, 0.04, 1.0), 0);
    EXPECT_EQ(log.Text().find("expir"), std::string::npos);
}
