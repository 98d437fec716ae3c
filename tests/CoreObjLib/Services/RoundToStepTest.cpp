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
        {1.37, 0.25, 1.25}, {-1.37, 0.25, -1.25}, {7.9, 5, 7},  // a step of 1 or more counts as 1
        {7.9, 1, 7},        {0, 0.25, 0},         {0, 0, 0},
        {2.6, 0, 2},  // zero step counts as 1, no division by zero
        {2.6, -0.5, 2},  // negative step counts as 1
        {2.6, nan, 2},  // not a number counts as 1
        {1e12, 0.5, 1e12},  // quotient beyond 32 bits: no overflow
        {-5e9, 1, -5e9},    {3e9 + 0.7, 1, 3e9},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Core::RoundToStep(c.value, c.step), c.expected) << c.value << " step " << c.step;
}
