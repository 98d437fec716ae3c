#include "Colvane/Script/ValueConversion.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include "Colvane/Script/QVBizObj.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Html/Script/Machine.h"

namespace Script {

namespace {

constexpr const char* kValueConversionSource = "Script/ValueConversion";

using Platform::Html::Value;
namespace pt = boost::posix_time;

const Core::DateTime& Epoch1970()
{
    static const Core::DateTime epoch(boost::gregorian::date(1970, 1, 1));
    return epoch;
}

// Ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeTo1970 = 116444736000000000LL;

bool IsIntegerType(Core::ValueType type)
{
    return type == Core::vtInt || type == Core::vtLong || type == Core::vtInt64;
}

// A script number for an integer attribute: its whole part, as the text rule
// reads "5.7" as 5. Through its text a large number would be read wrongly
// ("5e+09" as 5), so it is stored directly; a number the attribute cannot
// hold is refused instead of being stored as another value.
void StoreWholeNumber(double number, Core::IValue& attr)
{
    const bool wide = attr.GetType() == Core::vtInt64;
    const double min = wide ? -9223372036854775808.0 : -2147483648.0;
    const double end = wide ? 9223372036854775808.0 : 2147483648.0;  // first value beyond
    const double whole = std::trunc(number);
    if (!std::isfinite(number) || whole < min || whole >= end)
        throw Core::QVExcept(kValueConversionSource, __LINE__, "The number {} is out of the range of the {} attribute",
                             number, attr.GetTypeName());
    const auto exact = static_cast<std::int64_t>(whole);
    switch (attr.GetType()) {
    case Core::vtInt: attr.SetInt(static_cast<int>(exact), false); return;
    case Core::vtLong: attr.SetLong(static_cast<int>(exact), false); return;
    default: attr.SetInt64(exact, false); return;
    }
}

// A text for a number attribute, as a form's field gives it: the number must
// be the whole text (blanks around it and a leading "+" aside) and finite.
// "101,5", "1 000", "12abc" or an empty field would otherwise be read as
// another number (101, 1, 12, 0) than the one the field shows.
double ReadWholeNumberText(const std::string& text)
{
    std::string_view s(text);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double number = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), number);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(number))
        throw Core::QVExcept(kValueConversionSource, __LINE__, "'{}' is not a number", text);
    return number;
}

}  // namespace

std::int64_t DateTimeToUnixMicros(const Core::DateTime& time)
{
    if (time.is_special())
        throw Core::QVExcept(kValueConversionSource, __LINE__, "Date-time has no date");
    return (time - Epoch1970()).total_microseconds();
}

Core::DateTime UnixMicrosToDateTime(std::int64_t micros)
{
    // A script date spans about 270,000 years each way; a date-time holds
    // the years 1400 to 9999 and nothing else.
    static const std::int64_t first = DateTimeToUnixMicros(Core::DateTime(boost::gregorian::date(1400, 1, 1)));
    static const std::int64_t last =
        DateTimeToUnixMicros(Core::DateTime(boost::gregorian::date(9999, 12, 31), pt::hours(24) - pt::microseconds(1)));
    if (micros < first || micros > last)
        throw Core::QVExcept(kValueConversionSource, __LINE__, "The date must be in the years 1400 to 9999");
    // Whole seconds and the rest, both counted from the same origin, so that
    // dates before 1970 keep their microseconds too.
    std::int64_t seconds = micros / 1000000;
    std::int64_t rest = micros % 1000000;
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    return Epoch1970() + pt::seconds(static_cast<long>(seconds)) + pt::microseconds(rest);
}

std::int64_t DateTimeToFileTime(const Core::DateTime& time)
{
    return DateTimeToUnixMicros(time) * 10 + kFileTimeTo1970;  // microseconds to 100 ns
}

Core::DateTime FileTimeToDateTime(std::int64_t ticks)
{
    // Whole microseconds from 1970 (sub-microsecond ticks dropped, toward the
    // earlier microsecond), then the same range check as every script date.
    std::int64_t micros = ticks / 10;
    if (ticks % 10 < 0)
        --micros;
    return UnixMicrosToDateTime(micros - kFileTimeTo1970 / 10);
}

Value ToScriptValue(Platform::Html::Script::Machine& machine, const Core::IValue* attr)
{
    if (!attr)
        return {};
    switch (attr->GetType()) {
    case Core::vtInt: return Value(attr->GetInt());
    case Core::vtLong: return Value(std::to_string(attr->GetLong()));
    case Core::vtInt64: return Value(std::to_string(attr->GetInt64()));
    case Core::vtDouble: return Value(attr->GetDouble());
    case Core::vtString:
    case Core::vtSelectAttr: return Value(attr->GetString());
    case Core::vtBool: return Value(attr->GetBool());
    case Core::vtUuid: return Value(attr->GetUuid().ToString());
    case Core::vtDateTime: {
        const Core::DateTime& t = attr->GetDateTime();
        // A date-time without a date is no date at all for the script.
        if (t.is_special())
            return Value::Null();
        return Value::Date(DateTimeToUnixMicros(t));
    }
    case Core::vtOne2OneAssoc: {
        Core::IBizObjPtr target = attr->GetObject();
        if (!target)
            return {};
        return IQVBizObj::ToScriptObject(machine, std::make_unique<QVBizObjStrong>(std::move(target)));
    }
    case Core::vtDoubleVector: {
        std::vector<double> items;
        attr->GetDoubleVector(items);
        Value::Array array;
        array.reserve(items.size());
        for (double d : items)
            array.emplace_back(d);
        return Value(std::move(array));
    }
    default: return {};
    }
}

void FromScriptValue(Platform::Html::Script::Machine& machine, const Value& value, Core::IValue& attr)
{
    if (value.IsFloat() && IsIntegerType(attr.GetType())) {
        StoreWholeNumber(value.AsFloat(), attr);
        return;
    }
    switch (attr.GetType()) {
    case Core::vtString: attr.SetString(value.ToString(), false); return;
    case Core::vtDouble:
        if (value.IsString()) {
            attr.SetDouble(ReadWholeNumberText(value.AsString()), false);
            return;
        }
        break;
    case Core::vtDateTime:
        if (!value.IsDate())
            throw Core::QVExcept(kValueConversionSource, __LINE__, "Wrong type: must be T_DATE");
        attr.SetDateTime(UnixMicrosToDateTime(value.AsDate()), false);
        return;
    case Core::vtOne2OneAssoc: {
        if (value.IsNullOrUndefined()) {
            if (auto* a = dynamic_cast<Core::IAttr*>(&attr))
                a->Clear();
            else
                attr.SetObject(nullptr, false);
            return;
        }
        IQVBizObj& holder = IQVBizObj::FromScriptObject(machine, value);
        attr.SetObject(holder.RequireBizObj(), false);
        return;
    }
    case Core::vtOne2ManyAssoc:
    case Core::vtBLOB:
    case Core::vtDoubleVector: return;  // no text form: left as they are
    default: break;
    }
    Core::AttrConverter::FromString(&attr, value.ToString());
}

}  // namespace Script
