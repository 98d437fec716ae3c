#include "Protocol/Packets/Decimal.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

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
        } catch (const Core::DecimalError& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot convert"), std::string::npos) << e.what();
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

// The boundary, way out: what the domain holds becomes the request's
// decimal by the one rounding rule, and what has no decimal is refused.
TEST(DecimalBoundary, ToWireRoundsByTheOneRuleAndRefusesWhatHasNoDecimal)
{
    const ConversionCase rounded[] = {
        {101.25, 101250000},
        {-101.25, -101250000},
        // Half-way fractions go away from zero, on either side.
        {0.0000005, 1},
        {-0.0000005, -1},
        {2.5000005, 2500001},
        {-2.5000005, -2500001},
        // The rule sees the double, not the text: the double nearest
        // 7.0000015 lies just below the half.
        {7.0000015, 7000001},
        {-7.0000015, -7000001},
        // Below half a millionth: nothing.
        {0.00000049, 0},
        {-0.00000049, 0},
        // What a form's arithmetic leaves next to a grid point is that point.
        {0.1 + 0.2, 300000},
        {-(0.1 + 0.2), -300000},
        // The largest magnitudes keep every digit the double has.
        {9223372036854.775, 9223372036854775391},
        {-9223372036854.775, -9223372036854775391},
    };
    for (const auto& c : rounded) {
        EXPECT_EQ(Remote::ToWire(c.value).Count(), c.scaled) << c.value;
        EXPECT_EQ(Decimal::OnGrid(c.value).Count(), c.scaled) << c.value;
    }
    for (double v : {9223372036855.0, -9223372036855.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(Remote::ToWire(v), Core::DecimalError) << v;
}

TEST(DecimalBoundary, SharesToWireTakesWholeQuantitiesOnly)
{
    EXPECT_EQ(Remote::SharesToWire(-3).Count(), -3'000'000);
    EXPECT_EQ(Remote::SharesToWire(0).Count(), 0);
    const std::pair<double, const char*> refused[] = {
        {2.5, "Cannot convert 2.5 to a whole number of shares"},
        {-1e-7, "Cannot convert -1e-07 to a whole number of shares"},
        {std::numeric_limits<double>::infinity(), "Cannot convert inf to a decimal"},
        {-1e14, "Cannot convert -100000000000000 to a decimal: out of range"},
    };
    for (const auto& [shares, text] : refused) {
        try {
            Remote::SharesToWire(shares);
            ADD_FAILURE() << "no error for " << shares;
        } catch (const Core::DecimalError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

// The boundary, way in: the double a domain attribute takes of a wire
// decimal is on the grid, and the grid point it stands for is that decimal
// again, so prices compare exactly however often they cross.
TEST(DecimalBoundary, FromWireComesBackToTheSameDecimal)
{
    const std::int64_t counts[] = {
        0, 1, -1, 999'999, 1'000'001, -500'000, 12'345'679, 100'000, 123'456'789'012'345, -987'654'321'000'001};
    for (std::int64_t count : counts) {
        const Decimal wire = Decimal::FromCount(count);
        EXPECT_EQ(Decimal::OnGrid(Remote::FromWire(wire)), wire) << count;
        EXPECT_EQ(Remote::ToWire(Remote::FromWire(wire)), wire) << count;
    }
}

// One step of the grid apart is another price, however small the step; the
// same grid point reached by different arithmetic is one price.
TEST(DecimalBoundary, PricesCompareExactlyOnTheGrid)
{
    EXPECT_NE(Decimal::OnGrid(100.00005), Decimal::OnGrid(100.0001));
    EXPECT_NE(Decimal::OnGrid(1.000001), Decimal::OnGrid(1.000005));
    EXPECT_EQ(Decimal::OnGrid(0.1 + 0.2), Decimal::OnGrid(0.3));
    EXPECT_EQ(Decimal::OnGrid(1.1 * 3), Decimal::FromCount(3'300'000));
    // Decimals key hash tables: one grid point is one key.
    const std::unordered_set<Decimal> levels{Decimal::OnGrid(0.1 + 0.2), Decimal::OnGrid(0.3),
                                             Decimal::OnGrid(0.300001)};
    EXPECT_EQ(levels.size(), 2u);
}

}  // namespace
