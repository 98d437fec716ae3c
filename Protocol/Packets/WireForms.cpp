#include "Protocol/Packets/WireForms.h"

#include <string>

#include <boost/date_time/gregorian/greg_calendar.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "Platform/Rpc/Archive.h"

namespace Remote::Wire {

namespace {

namespace pt = boost::posix_time;
namespace gr = boost::gregorian;

constexpr std::uint64_t kTicksPerSecond = 10000000ull;
constexpr std::uint64_t kSecondsPerDay = 86400ull;

const gr::date& Origin()
{
    static const gr::date origin(1601, 1, 1);
    return origin;
}

const pt::ptime& OriginTime()
{
    static const pt::ptime origin(Origin());
    return origin;
}

// The wire value of the first moment after 9999-12-31: every value from here
// on is refused.
std::uint64_t FirstTickBeyond()
{
    static const std::uint64_t ticks =
        (static_cast<std::uint64_t>((gr::date(9999, 12, 31) - Origin()).days()) + 1) * kSecondsPerDay * kTicksPerSecond;
    return ticks;
}

}  // namespace

std::uint64_t DateTimeToWire(const pt::ptime& t)
{
    if (t.is_not_a_date_time())
        return 0;
    if (t.is_special()) {
        throw RCF::Exception("A date-time infinity has no wire form", RCF::RcfError_Conversion);
    }
    const std::int64_t micros = (t - OriginTime()).total_microseconds();
    if (micros < 0) {
        throw RCF::Exception("A date-time before 1601-01-01 has no wire form", RCF::RcfError_Conversion);
    }
    // Year 9999 is about 2.6e17 microseconds after 1601: times 10 fits.
    return static_cast<std::uint64_t>(micros) * 10u;
}

pt::ptime DateTimeFromWire(std::uint64_t ticks)
{
    if (ticks == 0)
        return pt::ptime(pt::not_a_date_time);
    if (ticks >= FirstTickBeyond()) {
        throw RCF::Exception("Date-time value " + std::to_string(ticks) + " is beyond the year 9999",
                             RCF::RcfError_Serialization);
    }
    // Whole microseconds since the origin; the last digit (below one
    // microsecond) is dropped.
    return OriginTime() + pt::microseconds(static_cast<std::int64_t>(ticks / 10u));
}

std::uint32_t DateToWire(const gr::date& d)
{
    if (d.is_not_a_date())
        return 0;
    if (d.is_special()) {
        throw RCF::Exception("A date infinity has no wire form", RCF::RcfError_Conversion);
    }
    return static_cast<std::uint32_t>(d.julian_day());
}

gr::date DateFromWire(std::uint32_t julianDay)
{
    if (julianDay == 0)
        return gr::date(gr::not_a_date_time);
    static const auto first = static_cast<std::uint32_t>(gr::date(1400, 1, 1).julian_day());
    static const auto last = static_cast<std::uint32_t>(gr::date(9999, 12, 31).julian_day());
    if (julianDay < first || julianDay > last) {
        throw RCF::Exception("Date value " + std::to_string(julianDay) + " is outside the years 1400 to 9999",
                             RCF::RcfError_Serialization);
    }
    const auto ymd = gr::gregorian_calendar::from_day_number(julianDay);
    return gr::date(ymd.year, ymd.month, ymd.day);
}

}  // namespace Remote::Wire

namespace boost::posix_time {
void serialize(SF::Archive& ar, ptime& t)
{
    if (ar.IsReading()) {
        std::uint64_t ticks = 0;
        ar & ticks;
        t = Remote::Wire::DateTimeFromWire(ticks);
    } else {
        ar & Remote::Wire::DateTimeToWire(t);
    }
}
}  // namespace boost::posix_time

namespace boost::gregorian {
void serialize(SF::Archive& ar, date& d)
{
    if (ar.IsReading()) {
        std::uint32_t day = 0;
        ar & day;
        d = Remote::Wire::DateFromWire(day);
    } else {
        ar & Remote::Wire::DateToWire(d);
    }
}
}  // namespace boost::gregorian

namespace Core {
void serialize(SF::Archive& ar, Uuid& id)
{
    ar & id.bytes;
}
}  // namespace Core
