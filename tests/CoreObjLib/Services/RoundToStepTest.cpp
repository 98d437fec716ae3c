#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CoreObjLib/RoundToStep.h"

TEST(RoundToStep, Table)
{
    struct Case {
        double value, step, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1.37, 0.25, 1.25}, {-1.37, 0.25, -1.25},
        {7.9, 5, 7},  // a step of 1 or more counts as 1
        {7.9, 1, 7},        {0, 0.25, 0},
        {0, 0, 0},          {2.6, 0, 2},  // zero step counts as 1, no division by zero
        {2.6, -0.5, 2},  // negative step counts as 1
        {2.6, nan, 2},  // not a number counts as 1
        {1e12, 0.5, 1e12},  // quotient beyond 32 bits: no overflow
        {-5e9, 1, -5e9},    {3e9 + 0.7, 1, 3e9 + 1},  // within 1e-9 of its size from a whole quotient: that quotient
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Core::RoundToStep(c.value, c.step), c.expected) << c.value << " step " << c.step;
}

TEST(RoundToPriceStep, Table)
{
    struct Case {
        double price, step, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {12.37, 0.05, 12.35},
        {-12.37, 0.05, -12.35},
        {5.3, 0.1, 5.3},  // the quotient is 52.999...: a plain truncation
                          // gives 5.2
        {0.29, 0.01, 0.29},
        {13.7, 5, 10},
        {10.6, 0.25, 10.5},
        {-10.6, 0.25, -10.5},
        {7.5, 0, 7.5},
        {7.5, -0.5, 7.5},
        {7.5, inf, 7.5},
        {1e10, 0.5, 1e10},
        {-5e9, 1, -5e9},  // quotients beyond 32 bits
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Core::RoundToPriceStep(c.price, c.step), c.expected) << c.price << " step " << c.step;
    EXPECT_TRUE(std::isnan(Core::RoundToPriceStep(nan, 0.05)));
    EXPECT_DOUBLE_EQ(Core::RoundToPriceStep(7.5, nan), 7.5);
}
