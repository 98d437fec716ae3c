#include "Platform/Automation/Variant.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Platform/Automation/ComError.h"
#include "Platform/Automation/Dispatch.h"

namespace Platform::Automation {

namespace {

[[noreturn]] void Mismatch(VarType from, VarType to)
{
    throw ComError(Result::TypeMismatch, fmt::format("cannot convert {} to {}", TypeName(from), TypeName(to)));
}

[[noreturn]] void OutOfRange(VarType to)
{
    throw ComError(Result::Overflow, fmt::format("value out of range for {}", TypeName(to)));
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool ParseDouble(std::string_view s, double& out)
{
    s = Trim(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Days from 1970-01-01 back to the automation epoch 1899-12-30.
constexpr std::int64_t kEpochOffsetDays = 25569;
constexpr std::int64_t kMsPerDay = 86400000;
// Largest automation date (9999-12-31 23:59:59) and smallest (0100-01-01).
constexpr double kMaxDate = 2958465.99999;
constexpr double kMinDate = -657434.0;

// Parses "YYYY-MM-DD[ HH:MM[:SS[.fff]]]" or "DD.MM.YYYY[ HH:MM[:SS]]".
bool ParseDateText(std::string_view s, double& out)
{
    s = Trim(s);
    DateParts p;
    auto number = [&](std::size_t& pos, std::size_t maxDigits, int& value) {
        std::size_t start = pos;
        value = 0;
        while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9')
            value = value * 10 + (s[pos++] - '0');
        return pos > start;
    };
    auto expect = [&](std::size_t& pos, char c) { return pos < s.size() && s[pos] == c ? (++pos, true) : false; };
    std::size_t pos = 0;
    int a = 0, b = 0, c = 0;
    if (!number(pos, 4, a))
        return false;
    if (expect(pos, '-')) {
        if (!number(pos, 2, b) || !expect(pos, '-') || !number(pos, 2, c))
            return false;
        p.year = a, p.month = b, p.day = c;
    } else if (expect(pos, '.')) {
        if (!number(pos, 2, b) || !expect(pos, '.') || !number(pos, 4, c))
            return false;
        p.day = a, p.month = b, p.year = c;
    } else {
        return false;
    }
    if (pos < s.size()) {
        if (!expect(pos, ' ') && !expect(pos, 'T'))
            return false;
        if (!number(pos, 2, p.hour) || !expect(pos, ':') || !number(pos, 2, p.minute))
            return false;
        if (expect(pos, ':')) {
            if (!number(pos, 2, p.second))
                return false;
            if (expect(pos, '.')) {
                std::size_t start = pos;
                int frac = 0;
                if (!number(pos, 3, frac))
                    return false;
                for (std::size_t n = pos - start; n < 3; ++n)
                    frac *= 10;
                p.millisecond = frac;
            }
        }
        if (pos != s.size())
            return false;
    }
    try {
        out = DateFromParts(p);
    } catch (const ComError&) {
        return false;
    }
    return true;
}

std::string FormatDate(double date)
{
    DateParts p = PartsFromDate(date);
    std::string s =
        fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", p.year, p.month, p.day, p.hour, p.minute, p.second);
    if (p.millisecond)
        s += fmt::format(".{:03}", p.millisecond);
    return s;
}

std::int64_t DoubleToInt64(double d, VarType to)
{
    if (std::isnan(d))
        OutOfRange(to);
    const double r = std::nearbyint(d);  // half to even under the default rounding mode
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        OutOfRange(to);
    return static_cast<std::int64_t>(r);
}

}  // namespace

const char* TypeName(VarType type)
{
    switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Bool: return "Bool";
    case VarType::I2: return "I2";
    case VarType::I4: return "I4";
    case VarType::UI1: return "UI1";
    case VarType::UI4: return "UI4";
    case VarType::I8: return "I8";
    case VarType::R4: return "R4";
    case VarType::R8: return "R8";
    case VarType::Date: return "Date";
    case VarType::String: return "String";
    case VarType::Dispatch: return "Dispatch";
    case VarType::Array: return "Array";
    case VarType::Error: return "Error";
    }
    return "?";
}

Variant Variant::Null()
{
    Variant v;
    v.v_ = NullTag{};
    return v;
}

Variant Variant::I2(std::int16_t x)
{
    Variant v;
    v.v_ = I2Tag{x};
    return v;
}

Variant Variant::UI1(std::uint8_t x)
{
    Variant v;
    v.v_ = UI1Tag{x};
    return v;
}

Variant Variant::UI4(std::uint32_t x)
{
    Variant v;
    v.v_ = UI4Tag{x};
    return v;
}

Variant Variant::R4(float x)
{
    Variant v;
    v.v_ = R4Tag{x};
    return v;
}

Variant Variant::Date(double x)
{
    Variant v;
    v.v_ = DateTag{x};
    return v;
}

Variant Variant::Error(std::int32_t code)
{
    Variant v;
    v.v_ = ErrorTag{code};
    return v;
}

Variant Variant::Array(VarType elementType, std::vector<Variant> items)
{
    auto data = std::make_shared<ArrayData>();
    data->elementType = elementType;
    for (Variant& item : items) {
        if (elementType == VarType::Empty || item.Type() == elementType)
            continue;
        switch (elementType) {
        case VarType::Bool: item = Variant(item.ToBool()); break;
        case VarType::I4: item = Variant(item.ToInt32()); break;
        case VarType::I8: item = Variant(item.ToInt64()); break;
        case VarType::R8: item = Variant(item.ToDouble()); break;
        case VarType::Date: item = Variant::Date(item.ToDate()); break;
        case VarType::String: item = Variant(item.ToString()); break;
        default: Mismatch(item.Type(), elementType);
        }
    }
    data->items = std::move(items);
    Variant v;
    v.v_ = ArrayRef(std::move(data));
    return v;
}

Variant Variant::DoubleArray(const std::vector<double>& items)
{
    std::vector<Variant> v(items.begin(), items.end());
    return Array(VarType::R8, std::move(v));
}

bool Variant::ToBool() const
{
    switch (Type()) {
    case VarType::Empty: return false;
    case VarType::Bool: return std::get<bool>(v_);
    case VarType::String: {
        const std::string& s = std::get<std::string>(v_);
        if (EqualsNoCase(Trim(s), "true"))
            return true;
        if (EqualsNoCase(Trim(s), "false"))
            return false;
        double d = 0;
        if (!ParseDouble(s, d))
            Mismatch(Type(), VarType::Bool);
        return d != 0;
    }
    case VarType::I2:
    case VarType::I4:
    case VarType::UI1:
    case VarType::UI4:
    case VarType::I8:
    case VarType::R4:
    case VarType::R8:
    case VarType::Date: return ToDouble() != 0;
    default: Mismatch(Type(), VarType::Bool);
    }
}

std::int64_t Variant::ToInt64() const
{
    switch (Type()) {
    case VarType::Empty: return 0;
    case VarType::Bool: return std::get<bool>(v_) ? -1 : 0;
    case VarType::I2: return std::get<I2Tag>(v_).v;
    case VarType::I4: return std::get<std::int32_t>(v_);
    case VarType::UI1: return std::get<UI1Tag>(v_).v;
    case VarType::UI4: return std::get<UI4Tag>(v_).v;
    case VarType::I8: return std::get<std::int64_t>(v_);
    case VarType::R4:
    case VarType::R8:
    case VarType::Date:
    case VarType::String: return DoubleToInt64(ToDouble(), VarType::I8);
    default: Mismatch(Type(), VarType::I8);
    }
}

std::int32_t Variant::ToInt32() const
{
    if (Type() == VarType::Null || Type() == VarType::Dispatch || Type() == VarType::Array || Type() == VarType::Error)
        Mismatch(Type(), VarType::I4);
    const std::int64_t v = ToInt64();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        OutOfRange(VarType::I4);
    return static_cast<std::int32_t>(v);
}

double Variant::ToDouble() const
{
    switch (Type()) {
    case VarType::Empty: return 0;
    case VarType::Bool: return std::get<bool>(v_) ? -1 : 0;
    case VarType::I2: return std::get<I2Tag>(v_).v;
    case VarType::I4: return std::get<std::int32_t>(v_);
    case VarType::UI1: return std::get<UI1Tag>(v_).v;
    case VarType::UI4: return std::get<UI4Tag>(v_).v;
    case VarType::I8: return static_cast<double>(std::get<std::int64_t>(v_));
    case VarType::R4: return std::get<R4Tag>(v_).v;
    case VarType::R8: return std::get<double>(v_);
    case VarType::Date: return std::get<DateTag>(v_).v;
    case VarType::String: {
        double d = 0;
        if (!ParseDouble(std::get<std::string>(v_), d))
            Mismatch(Type(), VarType::R8);
        return d;
    }
    default: Mismatch(Type(), VarType::R8);
    }
}

double Variant::ToDate() const
{
    double d = 0;
    if (Type() == VarType::String) {
        const std::string& s = std::get<std::string>(v_);
        if (!ParseDateText(s, d) && !ParseDouble(s, d))
            Mismatch(Type(), VarType::Date);
    } else {
        if (Type() == VarType::Null || Type() == VarType::Dispatch || Type() == VarType::Array ||
            Type() == VarType::Error)
            Mismatch(Type(), VarType::Date);
        d = ToDouble();
    }
    if (!(d >= kMinDate && d <= kMaxDate))
        OutOfRange(VarType::Date);
    return d;
}

std::string Variant::ToString() const
{
    switch (Type()) {
    case VarType::Empty: return {};
    case VarType::Bool: return std::get<bool>(v_) ? "true" : "false";
    case VarType::I2:
    case VarType::I4:
    case VarType::UI1:
    case VarType::UI4:
    case VarType::I8: return fmt::format("{}", ToInt64());
    case VarType::R4: return fmt::format("{}", std::get<R4Tag>(v_).v);
    case VarType::R8: return fmt::format("{}", std::get<double>(v_));
    case VarType::Date: return FormatDate(std::get<DateTag>(v_).v);
    case VarType::String: return std::get<std::string>(v_);
    case VarType::Error: return fmt::format("Error 0x{:08X}", static_cast<std::uint32_t>(std::get<ErrorTag>(v_).v));
    default: Mismatch(Type(), VarType::String);
    }
}

const DispatchPtr& Variant::ToDispatch() const
{
    if (Type() != VarType::Dispatch)
        Mismatch(Type(), VarType::Dispatch);
    return std::get<DispatchPtr>(v_);
}

const std::vector<Variant>& Variant::Items() const
{
    if (Type() != VarType::Array)
        Mismatch(Type(), VarType::Array);
    return std::get<ArrayRef>(v_)->items;
}

VarType Variant::ElementType() const
{
    if (Type() != VarType::Array)
        Mismatch(Type(), VarType::Array);
    return std::get<ArrayRef>(v_)->elementType;
}

std::vector<double> Variant::ToDoubleVector() const
{
    std::vector<double> out;
    if (Type() != VarType::Array) {
        out.push_back(ToDouble());
        return out;
    }
    const auto& items = Items();
    out.reserve(items.size());
    for (const Variant& item : items)
        out.push_back(item.ToDouble());
    return out;
}

std::int32_t Variant::ErrorCode() const
{
    if (Type() != VarType::Error)
        Mismatch(Type(), VarType::Error);
    return std::get<ErrorTag>(v_).v;
}

bool operator==(const Variant& a, const Variant& b)
{
    if (a.Type() != b.Type())
        return false;
    if (a.Type() == VarType::Array) {
        const auto& x = *std::get<Variant::ArrayRef>(a.v_);
        const auto& y = *std::get<Variant::ArrayRef>(b.v_);
        return x.elementType == y.elementType && x.items == y.items;
    }
    return a.v_ == b.v_;
}

double DateFromParts(const DateParts& p)
{
    if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
        throw ComError(Result::InvalidArg,
                       fmt::format("no such date {:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", p.year, p.month, p.day,
                                   p.hour, p.minute, p.second, p.millisecond));
    const std::int64_t day =
        DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) + kEpochOffsetDays;
    const double frac = static_cast<double>(((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond) /
        static_cast<double>(kMsPerDay);
    return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

DateParts PartsFromDate(double date)
{
    if (!(date >= kMinDate && date <= kMaxDate))
        throw ComError(Result::Overflow, fmt::format("date {} out of range", date));
    double whole = std::trunc(date);
    std::int64_t ms = std::llround(std::fabs(date - whole) * static_cast<double>(kMsPerDay));
    std::int64_t day = static_cast<std::int64_t>(whole);
    if (ms >= kMsPerDay) {  // rounds up to the next midnight
        ms -= kMsPerDay;
        ++day;
    }
    DateParts p;
    CivilFromDays(day - kEpochOffsetDays, p.year, p.month, p.day);
    p.millisecond = static_cast<int>(ms % 1000);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.hour = static_cast<int>(ms / 3600000);
    return p;
}

double DateFromUnixMicros(std::int64_t micros)
{
    std::int64_t ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    std::int64_t day = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    std::int64_t msOfDay = ms - day * kMsPerDay;
    DateParts p;
    CivilFromDays(day, p.year, p.month, p.day);
    p.hour = static_cast<int>(msOfDay / 3600000);
    p.minute = static_cast<int>(msOfDay / 60000 % 60);
    p.second = static_cast<int>(msOfDay / 1000 % 60);
    p.millisecond = static_cast<int>(msOfDay % 1000);
    return DateFromParts(p);
}

std::int64_t UnixMicrosFromDate(double date)
{
    DateParts p = PartsFromDate(date);
    const std::int64_t day = DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
    const std::int64_t ms = ((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond;
    return (day * kMsPerDay + ms) * 1000;
}

double DateFromFileTime(std::int64_t ticks)
{
    constexpr std::int64_t kTicksTo1970 = 116444736000000000;
    return DateFromUnixMicros((ticks - kTicksTo1970) / 10);
}

}  // namespace Platform::Automation
