#pragma once
// Attribute values to text and back, by the value's type code: for forms,
// grids, XML files, templates and strategy parameters. Converting never
// changes a type; number texts are read by the C library's rules, a date text
// that cannot be read raises an error.
//
// Format options: empty gives the default text; for doubles "%'m" writes two
// decimals and "%'f" four (the fraction truncated, no decimals when it is
// zero), any other option is a printf-style format applied with type checking
// ("%.2f"); for dates it is a strftime format (default "%Y%m%d %H:%M:%S", which
// the reading side takes back).
#include <string>

#include "CoreObjLib/Value.h"

namespace Core {
class IAttr;
}

namespace Core::AttrConverter {

inline constexpr const char* kDefaultDateTimeFormat = "%Y%m%d %H:%M:%S";

// The value as text; types without a text form (associations, blobs, double
// vectors) throw "Can't convert - unknown AttrType '{}'".
bool ValueToString(const IValue& value, std::string& out, const std::string& format = {});
// False for a null attribute (out untouched); associations throw
// "Can't convert {}(attrID={}) to string".
bool AttrToString(const IAttr* attr, std::string& out, const std::string& format = {});
// Sets the value read from the text through its typed setter (notifying).
// True when the type has a text form, and for a null value.
bool FromString(IValue* value, const std::string& text);

// The same with wide text (UTF-8 stored text decoded; an undecodable byte
// gives "?").
bool ValueToWideString(const IValue& value, std::wstring& out, const std::wstring& format = {});
bool AttrToWideString(const IAttr* attr, std::wstring& out, const std::wstring& format = {});
bool FromWideString(const std::wstring& text, IValue* value);

// Numbers, text (C library rules) and bools as a double; 0.0 for null; other
// types throw "Can't convert '{}' to double".
double ToDouble(const IValue* value);

void DoubleToString(std::string& out, const std::string& format, double value);
void DoubleToWideString(std::wstring& out, const std::wstring& format, double value);

// The date-time of a text "<date> <time>": the date as year, month (number
// or English name) and day separated by any of ",-./ " or undelimited
// (20200115); the time as hours, minutes, seconds and an optional fraction.
// An empty text gives not-a-date-time; a text without a time part throws.
DateTime ParseDateTime(const std::string& text);

}  // namespace Core::AttrConverter
