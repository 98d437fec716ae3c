#include "CoreObjLib/AttrConverter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <locale.h>
#include <stdexcept>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>
#include <fmt/printf.h>

#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TextUtils.h"

namespace Core::AttrConverter {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoll's reading: leading blanks, a sign, digits up to the first other
// character; none give 0. Beyond the 64-bit range the nearest limit.
std::int64_t ReadInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

int ReadInt(const std::string& text)
{
    const std::int64_t v = ReadInteger(text);
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// atof's reading with "." as the decimal point whatever the process locale.
double ReadDouble(const std::string& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// Fixed output with `places` decimals: the fraction of the value's shortest
// decimal text truncated, the whole part as long as it is.
std::string FixedText(double value, std::size_t places)
{
    if (!std::isfinite(value))
        return fmt::format("{:g}", value);
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    if (ec != std::errc())
        return fmt::format("{:g}", value);
    const std::string_view digits(buf, static_cast<std::size_t>(end - buf));
    const auto dot = digits.find('.');
    const std::string_view whole = digits.substr(0, dot);
    std::string fraction(dot == std::string_view::npos ? std::string_view() : digits.substr(dot + 1, places));
    fraction.resize(places, '0');
    const bool negative = value < 0;
    std::string text;
    if (fraction.find_first_not_of('0') == std::string::npos) {
        if (negative && whole != "0")
            text.push_back('-');
        text.append(whole);
        return text;
    }
    if (negative)
        text.push_back('-');
    text.append(whole).append(".").append(fraction);
    return text;
}

std::string DateTimeText(const DateTime& value, const std::string& format)
{
    if (value.is_special())
        return {};
    const std::tm tm = boost::posix_time::to_tm(value);
    char buf[256];
    const std::size_t n = std::strftime(buf, sizeof buf, format.empty() ? kDefaultDateTimeFormat : format.c_str(), &tm);
    return std::string(buf, n);
}

bool IsUndelimitedDate(const std::string& text)
{
    if (text.size() != 8)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

Uuid ReadUuid(const std::string& text)
{
    Uuid id;
    if (text.size() < 24 || !Uuid::FromString(id, std::string_view(text).substr(0, 24)))
        QV_THROW("Can't convert '{}' to {}", text, ValueTypeToString(vtUuid));
    return id;
}

// UTF-8 stored text for display: a leading byte-order mark is dropped, what
// cannot be decoded shows as "?".
std::wstring DisplayText(const std::string& text)
{
    std::string_view view(text);
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    std::wstring wide = ToWide(view);
    for (wchar_t& c : wide)
        if (c == 0xFFFD)
            c = L'?';
    return wide;
}

}  // namespace

DateTime ParseDateTime(const std::string& text)
{
    if (text.empty())
        return DateTime(boost::posix_time::not_a_date_time);
    const auto space = text.find(' ');
    if (space == std::string::npos)
        throw std::out_of_range("invalid string position");
    const std::string datePart = text.substr(0, space);
    const boost::gregorian::date date = IsUndelimitedDate(datePart)
        ? boost::gregorian::from_undelimited_string(datePart)
        : boost::gregorian::from_simple_string(datePart);
    return DateTime(date, boost::posix_time::duration_from_string(text.substr(space + 1)));
}

void DoubleToString(std::string& out, const std::string& format, double value)
{
    if (format.empty()) {
        out = FormatDouble(value);
    } else if (format == "%'f") {
        out = FixedText(value, 4);
    } else if (format == "%'m") {
        out = FixedText(value, 2);
    } else {
        try {
            out = fmt::sprintf(format, value);  // type-checked: the format cannot read beyond the value
            // A negative value too small for the format shows as zero, not "-0.00".
            if (std::signbit(value) && !std::isnan(value)) {
                std::string zero = fmt::sprintf(format, 0.0);
                if (fmt::sprintf(format, -value) == zero)
                    out = std::move(zero);
            }
        } catch (const fmt::format_error& e) {
            QV_THROW("Wrong number format '{}': {}", format, e.what());
        }
    }
}

void DoubleToWideString(std::wstring& out, const std::wstring& format, double value)
{
    std::string narrow;
    DoubleToString(narrow, ToNarrow(format), value);
    out = ToWide(narrow);
}

bool ValueToString(const IValue& value, std::string& out, const std::string& format)
{
    switch (value.GetType()) {
    case vtInt: out = fmt::format("{}", value.GetInt()); break;
    case vtLong: out = fmt::format("{}", value.GetLong()); break;
    case vtInt64: out = fmt::format("{}", value.GetInt64()); break;
    case vtDouble: DoubleToString(out, format, value.GetDouble()); break;
    case vtString:
    case vtSelectAttr: out = value.GetString(); break;
    case vtDateTime: out = DateTimeText(value.GetDateTime(), format); break;
    case vtBool: out = value.GetBool() ? "true" : "false"; break;
    case vtUuid: out = value.GetUuid().ToString(); break;
    default: QV_THROW("Can't convert - unknown AttrType '{}'", value.GetTypeName());
    }
    return true;
}

bool ValueToWideString(const IValue& value, std::wstring& out, const std::wstring& format)
{
    switch (value.GetType()) {
    case vtString:
    case vtSelectAttr: out = DisplayText(value.GetString()); return true;
    default: break;
    }
    std::string narrow;
    ValueToString(value, narrow, ToNarrow(format));
    out = ToWide(narrow);
    return true;
}

static void RefuseAssociations(const IAttr& attr)
{
    const ValueType type = attr.GetType();
    if (type == vtOne2OneAssoc || type == vtOne2ManyAssoc)
        QV_THROW("Can't convert {}(attrID={}) to string", attr.GetTypeName(), static_cast<unsigned>(attr.GetID()));
}

bool AttrToString(const IAttr* attr, std::string& out, const std::string& format)
{
    if (!attr)
        return false;
    RefuseAssociations(*attr);
    return ValueToString(*attr, out, format);
}

bool AttrToWideString(const IAttr* attr, std::wstring& out, const std::wstring& format)
{
    if (!attr)
        return false;
    RefuseAssociations(*attr);
    return ValueToWideString(*attr, out, format);
}

bool FromString(IValue* value, const std::string& text)
{
    if (!value)
        return true;
    switch (value->GetType()) {
    case vtInt: value->SetInt(ReadInt(text)); break;
    case vtLong: value->SetLong(ReadInt(text)); break;
    case vtInt64: value->SetInt64(ReadInteger(text)); break;
    case vtDouble: value->SetDouble(ReadDouble(text)); break;
    case vtString:
    case vtSelectAttr: value->SetString(text); break;
    case vtDateTime: value->SetDateTime(ParseDateTime(text)); break;
    case vtBool: value->SetBool(text == "true"); break;
    case vtUuid: value->SetUuid(ReadUuid(text)); break;
    default: return false;
    }
    return true;
}

bool FromWideString(const std::wstring& text, IValue* value)
{
    return FromString(value, ToNarrow(text));
}

double ToDouble(const IValue* value)
{
    if (!value)
        return 0.0;
    switch (value->GetType()) {
    case vtInt: return value->GetInt();
    case vtLong: return value->GetLong();
    case vtInt64: return static_cast<double>(value->GetInt64());
    case vtDouble: return value->GetDouble();
    case vtString: return ReadDouble(value->GetString());
    case vtBool: return value->GetBool() ? 1.0 : 0.0;
    default: QV_THROW("Can't convert '{}' to double", value->GetTypeName());
    }
}

}  // namespace Core::AttrConverter
