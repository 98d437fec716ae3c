#pragma once
// Attribute values to script values and back, as every script class converts
// them. (Automation variants: VariantConversion.h.)
//
//   int, double, bool          number, number, boolean
//   long, 64-bit integer       the decimal text (not a number)
//   string, select             the text (the chosen text of a select)
//   identifier                 24 lower-case hexadecimal digits
//   date-time                  a Date (microseconds kept); no date gives null
//   one-to-one association     a "QVBizObj" of the target, undefined without one
//   double vector              an array of numbers
//   absent, collection, other  undefined
//
// Back: strings are stored as text; dates need a Date ("Wrong type: must be
// T_DATE"); a one-to-one association takes a "QVBizObj" object, or null or
// undefined to clear it; every other type reads the value's text (numbers
// parsed, booleans true exactly for "true"). Every setter notifies.
#include <cstdint>

#include "CoreObjLib/Value.h"
#include "Platform/Html/Value.h"

namespace Platform::Html::Script {
class Machine;
}

namespace Script {

Platform::Html::Value ToScriptValue(Platform::Html::Script::Machine& machine, const Core::IValue* attr);
void FromScriptValue(Platform::Html::Script::Machine& machine, const Platform::Html::Value& value, Core::IValue& attr);

// 100-nanosecond ticks since 1601-01-01 00:00 (no time zone shift); a
// date-time without a date fails with "Date-time has no date".
std::int64_t DateTimeToFileTime(const Core::DateTime& time);
// Back: whole seconds give the date and time of day, the rest of the ticks
// divided by 10 the microseconds (sub-microsecond ticks are dropped).
Core::DateTime FileTimeToDateTime(std::int64_t ticks);
// Microseconds since 1970-01-01 00:00, as script dates carry them; the same
// failure for a date-time without a date.
std::int64_t DateTimeToUnixMicros(const Core::DateTime& time);
Core::DateTime UnixMicrosToDateTime(std::int64_t micros);

}  // namespace Script
