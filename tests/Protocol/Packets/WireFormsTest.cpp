#include "Protocol/Packets/WireForms.h"

#include <cstdint>
#include <map>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <gtest/gtest.h>

#include "tests/Protocol/Packets/WireTestUtil.h"

namespace {

namespace pt = boost::posix_time;
namespace gr = boost::gregorian;
using PacketsTest::Hex;

int ErrorOf(auto&& action)
{
    try {
        action();
    } catch (const RCF::Exception& e) {
        return e.GetErrorId();
    }
    return RCF::RcfError_Ok;
}

TEST(DateTimeWire, GoldenValues)
{
    // 116444736000000000
    EXPECT_EQ(SF::ToBytes(pt::ptime(gr::date(1970, 1, 1))), Hex("00 80 3e d5 de b1 9d 01"));
    // 2020-01-01 00:00:00.000001 is 132223104000000010
    const pt::ptime t2020(gr::date(2020, 1, 1), pt::microseconds(1));
    EXPECT_EQ(SF::ToBytes(t2020), Hex("0a 00 05 69 36 c0 d5 01"));
    // not-a-date-time is 0
    EXPECT_EQ(SF::ToBytes(pt::ptime()), Hex("00 00 00 00 00 00 00 00"));

    pt::ptime t;
    SF::FromBytes(Hex("00 80 3e d5 de b1 9d 01"), t);
    EXPECT_EQ(t, pt::ptime(gr::date(1970, 1, 1)));
    SF::FromBytes(Hex("0a 00 05 69 36 c0 d5 01"), t);
    EXPECT_EQ(t, t2020);
    SF::FromBytes(Hex("00 00 00 00 00 00 00 00"), t);
    EXPECT_TRUE(t.is_not_a_date_time());
}

TEST(DateTimeWire, ReadingDropsTheLastDigitAndFirstTicks)
{
    using Remote::Wire::DateTimeFromWire;
    EXPECT_EQ(DateTimeFromWire(132223104000000019ull), pt::ptime(gr::date(2020, 1, 1), pt::microseconds(1)));
    EXPECT_EQ(DateTimeFromWire(1), pt::ptime(gr::date(1601, 1, 1)));
    EXPECT_EQ(DateTimeFromWire(Remote::Wire::kEpochOffset1970 + 864000000000ull + 5), pt::ptime(gr::date(1970, 1, 2)));
}

TEST(DateTimeWire, ValuesWithoutAForm)
{
    EXPECT_EQ(ErrorOf([] { SF::ToBytes(pt::ptime(pt::pos_infin)); }), RCF::RcfError_Conversion);
    EXPECT_EQ(ErrorOf([] { SF::ToBytes(pt::ptime(pt::neg_infin)); }), RCF::RcfError_Conversion);
    EXPECT_EQ(ErrorOf([] { SF::ToBytes(pt::ptime(gr::date(1600, 12, 31))); }), RCF::RcfError_Conversion);
    // The last microsecond of 9999 still reads; the whole 64-bit range does not.
    const pt::ptime last(gr::date(9999, 12, 31), pt::hours(24) - pt::microseconds(1));
    pt::ptime back;
    SF::FromBytes(SF::ToBytes(last), back);
    EXPECT_EQ(back, last);
    EXPECT_EQ(ErrorOf([] {
                  pt::ptime t;
                  SF::FromBytes(Hex("ff ff ff ff ff ff ff ff"), t);
              }),
              RCF::RcfError_Serialization);
}

TEST(DateWire, JulianDayNumber)
{
    // 2000-01-01 is day 2451545 = 0x256859.
    EXPECT_EQ(SF::ToBytes(gr::date(2000, 1, 1)), Hex("59 68 25 00"));
    gr::date d;
    SF::FromBytes(Hex("59 68 25 00"), d);
    EXPECT_EQ(d, gr::date(2000, 1, 1));
    SF::FromBytes(Hex("5a 68 25 00"), d);
    EXPECT_EQ(d, gr::date(2000, 1, 2));

    EXPECT_EQ(SF::ToBytes(gr::date(gr::not_a_date_time)), Hex("00 00 00 00"));
    SF::FromBytes(Hex("00 00 00 00"), d);
    EXPECT_TRUE(d.is_not_a_date());

    EXPECT_EQ(ErrorOf([] { SF::ToBytes(gr::date(gr::pos_infin)); }), RCF::RcfError_Conversion);
    EXPECT_EQ(ErrorOf([] {
                  gr::date x;
                  SF::FromBytes(Hex("01 00 00 00"), x);
              }),
              RCF::RcfError_Serialization);
    EXPECT_EQ(ErrorOf([] {
                  gr::date x;
                  SF::FromBytes(Hex("ff ff ff ff"), x);
              }),
              RCF::RcfError_Serialization);
}

TEST(DateWire, AsMapKey)
{
    const std::map<gr::date, std::uint32_t> minutes{{gr::date(2000, 1, 1), 7}};
    // count 1, key 2451545, value 7
    EXPECT_EQ(SF::ToBytes(minutes), Hex("01 00 00 00 | 59 68 25 00 | 07 00 00 00"));
}

TEST(IdentifierWire, TwelveBytesNoLength)
{
    const Core::Uuid id = Core::Uuid::Parse("0123456789abcdef00112233");
    EXPECT_EQ(SF::ToBytes(id), Hex("01 23 45 67 89 ab cd ef 00 11 22 33"));
    Core::Uuid back;
    SF::FromBytes(Hex("01 23 45 67 89 ab cd ef 00 11 22 33"), back);
    EXPECT_EQ(back, id);
    EXPECT_EQ(ErrorOf([] {
                  Core::Uuid x;
                  SF::FromBytes(Hex("01 23 45 67 89 ab cd ef 00 11 22"), x);
              }),
              RCF::RcfError_Serialization);
}

}  // namespace
