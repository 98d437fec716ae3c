#pragma once
// Wire forms of the value types that the archive does not know by itself:
// date-time, date and object identifier. Including this header lets
// `ar & value` handle them anywhere (fields, containers, map keys, remote-call
// arguments). The six-place decimal is Decimal.h; enumerations travel as their
// underlying type, which is std::int32_t for every enumeration of the protocol.
//
//   date-time   uint64: 100-nanosecond intervals since 1601-01-01 00:00:00
//               (microseconds since 1970-01-01 x 10 + 116444736000000000),
//               no time-zone conversion; 0 is not-a-date-time. Reading drops
//               the last digit (below one microsecond).
//   date        uint32: the Julian Day Number (2000-01-01 is 2451545); 0 is
//               not-a-date.
//   identifier  the 12 bytes of Core::Uuid in stored order, no length.
//
// Values that have no wire form (the infinities, points before 1601) fail a
// write with RCF::Exception (RcfError_Conversion); values that have no
// in-memory form (beyond the year 9999) fail a read with RCF::Exception
// (RcfError_Serialization).
#include <cstdint>

#include <boost/date_time/gregorian/greg_date.hpp>
#include <boost/date_time/posix_time/ptime.hpp>

#include "CoreObjLib/Uuid.h"

namespace SF {
class Archive;
}

namespace Remote::Wire {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
inline constexpr std::uint64_t kEpochOffset1970 = 116444736000000000ull;

std::uint64_t DateTimeToWire(const boost::posix_time::ptime& t);
boost::posix_time::ptime DateTimeFromWire(std::uint64_t ticks);

std::uint32_t DateToWire(const boost::gregorian::date& d);
boost::gregorian::date DateFromWire(std::uint32_t julianDay);

}  // namespace Remote::Wire

// Found by argument-dependent lookup from the archive.
namespace boost::posix_time {
void serialize(SF::Archive& ar, ptime& t);
}
namespace boost::gregorian {
void serialize(SF::Archive& ar, date& d);
}
namespace Core {
void serialize(SF::Archive& ar, Uuid& id);
}
