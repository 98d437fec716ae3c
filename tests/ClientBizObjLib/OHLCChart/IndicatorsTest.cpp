// The indicator lines against values worked out by hand, and the sliding
// sums of the long lines against a plain computation of every window.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/OHLCChart/Indicators.h"

namespace {

namespace I = Exchange::Indicators;
constexpr double N = std::numeric_limits<double>::quiet_NaN();

void ExpectLine(const I::Line& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << got[i];
        else
            EXPECT_NEAR(got[i], want[i], 1e-6);
    }
}

struct Case {
    const char* name;
    std::vector<double> closes;
    double period;
    std::vector<std::vector<double>> lines;
};

TEST(Indicators, KnownClosesGiveKnownLines)
{
    const std::vector<double> doubling = {1, 2, 4, 8, 16};
    const Case cases[] = {
        // (1+2+4)/3, (2+4+8)/3, (4+8+16)/3
        {"MovAvg", doubling, 3, {{N, N, 7.0 / 3, 14.0 / 3, 28.0 / 3}}},
        // The period's fraction is dropped: 2.9 is 2.
        {"MovAvg", doubling, 2.9, {{N, 1.5, 3, 6, 12}}},
        // alpha 2/(3+1) = 0.5 from the 3-bar average: 7/3, 31/6, 127/12.
        {"ExpMovAvg", doubling, 3, {{N, N, 7.0 / 3, 31.0 / 6, 127.0 / 12}}},
        // alpha 1/3 from the first close: 1, 4/3, 20/9, 112/27, 656/81.
        {"ExpAvg", doubling, 3, {{1, 4.0 / 3, 20.0 / 9, 112.0 / 27, 656.0 / 81}}},
        // Closes on an exponential are their own trend.
        {"ExpTrend", doubling, 3, {{N, N, 4, 8, 16}}},
        // A window holding a close <= 0 has no trend; the next whole one has.
        {"ExpTrend", {1, -1, 2, 4, 8}, 2, {{N, N, N, 4, 8}}},
        // Mean 7/3, population deviation sqrt(42/27) for the first window.
        {"Bollinger",
         doubling,
         3,
         {{N, N, 7.0 / 3, 14.0 / 3, 28.0 / 3},
          {N, N, 7.0 / 3 + 2 * std::sqrt(42.0 / 27), 14.0 / 3 + 4 * std::sqrt(42.0 / 27),
           28.0 / 3 + 8 * std::sqrt(42.0 / 27)},
          {N, N, 7.0 / 3 - 2 * std::sqrt(42.0 / 27), 14.0 / 3 - 4 * std::sqrt(42.0 / 27),
           28.0 / 3 - 8 * std::sqrt(42.0 / 27)}}},
        // No line: a period below 1, NaN, or longer than the bars.
        {"MovAvg", doubling, 0.5, {{N, N, N, N, N}}},
        {"ExpAvg", doubling, N, {{N, N, N, N, N}}},
        {"Bollinger", doubling, 6, {{N, N, N, N, N}, {N, N, N, N, N}, {N, N, N, N, N}}},
        {"ExpMovAvg", {}, 3, {{}}},
        // An unknown name draws nothing.
        {"Stochastic", doubling, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " period " + std::to_string(c.period));
        const std::vector<I::Line> lines = I::Compute(c.name, c.closes, c.period);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k)
            ExpectLine(lines[k], c.lines[k]);
    }
}

// Long histories: the sliding sums must give what summing each window does,
// also for prices far from zero and across windows with a bad close.
TEST(Indicators, LongLinesMatchEveryWindowSummedAlone)
{
    std::mt19937_64 rng(7);
    std::normal_distribution<double> move(0, 3);
    std::vector<double> closes;
    double price = 150000;
    for (int i = 0; i < 5000; ++i) {
        price += move(rng);
        closes.push_back(i == 2500 ? 0.0 : price);  // one bad close in the middle
    }
    for (const double period : {1.0, 7.0, 20.0, 333.0}) {
        SCOPED_TRACE(period);
        const auto n = static_cast<std::size_t>(period);
        const I::Bands bands = I::Bollinger(closes, period);
        const I::Line trend = I::ExponentialTrend(closes, period);
        const I::Line average = I::MovingAverage(closes, period);
        for (std::size_t t = n - 1; t < closes.size(); t += 37) {
            double sum = 0, squares = 0, sy = 0, sky = 0;
            bool valid = true;
            for (std::size_t k = 0; k < n; ++k)
                sum += closes[t + 1 - n + k];
            const double mean = sum / static_cast<double>(n);
            for (std::size_t k = 0; k < n; ++k) {
                const double c = closes[t + 1 - n + k];
                squares += (c - mean) * (c - mean);
                valid = valid && c > 0;
                if (c > 0) {
                    sy += std::log(c);
                    sky += static_cast<double>(k) * std::log(c);
                }
            }
            const double deviation = std::sqrt(squares / static_cast<double>(n));
            EXPECT_NEAR(average[t], mean, 1e-6);
            EXPECT_NEAR(bands.Upper[t], mean + 2 * deviation, 1e-5);
            EXPECT_NEAR(bands.Lower[t], mean - 2 * deviation, 1e-5);
            if (!valid) {
                EXPECT_TRUE(std::isnan(trend[t]));
            } else if (n == 1) {
                EXPECT_NEAR(trend[t], closes[t], 1e-9);
            } else {
                const double m = static_cast<double>(n);
                const double sk = m * (m - 1) / 2, skk = (m - 1) * m * (2 * m - 1) / 6;
                const double b = (m * sky - sk * sy) / (m * skk - sk * sk);
                const double a = (sy - b * sk) / m;
                EXPECT_NEAR(trend[t], std::exp(a + b * (m - 1)), 1e-4);
            }
        }
    }
}

}  // namespace
