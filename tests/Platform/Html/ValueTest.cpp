// Typed reads of values at the edges of their types.
#include "Platform/Html/Value.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using Platform::Html::Value;

TEST(HtmlValue, AsIntTakesTheWholePartOfNumbersThatFitAndRefusesTheRest)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr int kFallback = -77;
    const struct {
        Value value;
        int expected;
    } cases[] = {
        {Value(42), 42},
        {Value(-2147483647 - 1), -2147483647 - 1},
        {Value(2.9), 2},
        {Value(-2.9), -2},
        {Value(-0.5), 0},
        {Value(2147483647.0), 2147483647},
        {Value(2147483647.9), 2147483647},
        {Value(-2147483648.0), -2147483647 - 1},
        {Value(-2147483648.9), -2147483647 - 1},
        // Out of range: the fallback, never a wrapped or undefined number.
        {Value(2147483648.0), kFallback},
        {Value(-2147483649.0), kFallback},
        {Value(1e300), kFallback},
        {Value(-1e300), kFallback},
        {Value(std::numeric_limits<double>::max()), kFallback},
        {Value(std::nan("")), kFallback},
        {Value(inf), kFallback},
        {Value(-inf), kFallback},
        // Other types.
        {Value("12"), kFallback},
        {Value(true), kFallback},
        {Value(), kFallback},
        {Value::Date(5), kFallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.AsInt(kFallback), c.expected) << c.value.ToString();
}
