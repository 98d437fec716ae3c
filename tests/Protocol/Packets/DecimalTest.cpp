#include "Protocol/Packets/Decimal.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "tests/Protocol/Packets/WireTestUtil.h"

namespace {

using PacketsTest::Hex;
using Remote::Decimal;

struct ConversionCase {
    double value;
    std::int64_t scaled;
};

TEST(RemoteDecimal, ConvertsIntegerAndFractionSeparately)
{
    const ConversionCase cases[] = {
        {0.0, 0},
        {1.5, 1500000},
        {-1.5, -1500000},
        {12.3456785, 12345679},
        {2.3456785, 2345679},
        {-0.0000005, -1},
        {0.0000004, 0},
        {-2.3456785, -2345679},
        {100.0, 100000000},
        {9223372036854.0, 9223372036854000000},
        {-9223372036854.0, -9223372036854000000},
        {9223372036854.5, 9223372036854500000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decimal::FromDouble(c.value, Decimal::OutOfRange::Throw).Count(), c.scaled) << c.value;
    }
}

// Saturating replaces only what does not fit: a value the throwing choice
// converts gives the same count, up to the last whole number of the range.
TEST(RemoteDecimal, SaturatesOnlyWhatDoesNotFit)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const ConversionCase cases[] = {
        {1.5, 1500000},
        {-2.3456785, -2345679},
        {9223372036854.0, 9223372036854000000},
        {-9223372036854.0, -9223372036854000000},
        {9223372036854.5, 9223372036854500000},
        {-9223372036854.5, -9223372036854500000},
        {9223372036854.9, kMax},
        {-9223372036854.9, kMin},
        {1e300, kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decimal::FromDouble(c.value, Decimal::OutOfRange::Saturate).Count(), c.scaled) << c.value;
}

TEST(RemoteDecimal, RefusesValuesWithoutADecimal)
{
    const double refused[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        9223372036855.0,
        -9223372036855.0,
        1e300,
    };
    for (double v : refused) {
        try {
            Decimal::FromDouble(v, Decimal::OutOfRange::Throw);
            ADD_FAILURE() << "no error for " << v;
        } catch (const RCF::Exception& e) {
            EXPECT_EQ(e.GetErrorId(), RCF::RcfError_Conversion) << v;
        }
    }
}

TEST(RemoteDecimal, TextAndDouble)
{
    EXPECT_EQ(Decimal::FromCount(12345679).ToString(), "12.345679");
    EXPECT_EQ(Decimal::FromCount(-1).ToString(), "-0.000001");
    EXPECT_EQ(Decimal::FromCount(std::numeric_limits<std::int64_t>::min()).ToString(), "-9223372036854.775808");
    EXPECT_DOUBLE_EQ(Decimal::FromCount(-1).ToDouble(), -0.000001);
    EXPECT_DOUBLE_EQ(Decimal::FromCount(1500000).ToDouble(), 1.5);
}

TEST(RemoteDecimal, WireForm)
{
    // 1.5 is the count 1500000 = 0x16E360, little-endian over 8 bytes.
    EXPECT_EQ(SF::ToBytes(Decimal::FromCount(1500000)), Hex("60 e3 16 00 00 00 00 00"));
    // -0.000001 is the bit pattern of -1.
    EXPECT_EQ(SF::ToBytes(Decimal::FromCount(-1)), Hex("ff ff ff ff ff ff ff ff"));

    Decimal d;
    SF::FromBytes(Hex("ff ff ff ff ff ff ff ff"), d);
    EXPECT_EQ(d.Count(), -1);
    EXPECT_DOUBLE_EQ(d.ToDouble(), -0.000001);
    SF::FromBytes(Hex("60 e3 16 00 00 00 00 00"), d);
    EXPECT_EQ(d, Decimal::FromDouble(1.5, Decimal::OutOfRange::Throw));
}

}  // namespace
