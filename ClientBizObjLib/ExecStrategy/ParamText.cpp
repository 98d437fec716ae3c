#include "ClientBizObjLib/ExecStrategy/ParamText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include <fmt/format.h>

#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/SelectAttr.h"
#include "CoreObjLib/TextUtils.h"
#include "CoreObjLib/Value.h"
#include "Protocol/Packets/WireForms.h"

namespace ExecStrategy::ParamText {

namespace {

// The last tick of 9999-12-31, the last day a date-time holds.
constexpr long long kLastTick = 2650467743999999999LL;

std::string IntegerText(long long value)
{
    return std::to_string(value);
}

std::string DateTimeText(const Core::DateTime& value)
{
    if (value.is_special())
        return "0";
    const std::uint64_t ticks = Remote::Wire::DateTimeToWire(value);
    // The first moment of 1601 counts no ticks: its text would be the empty
    // date's, and the server would hold no date where the trader set one.
    if (ticks == 0)
        QV_THROW("Date-time 1601-01-01 00:00:00 can't be sent: its text is the empty date's");
    return std::to_string(ticks);
}

std::optional<std::string> ReadDateTime(Core::IAttr& attr, const std::string& text)
{
    long long ticks = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, ticks);
    if (ec != std::errc() || ptr != end)
        return fmt::format("'{}' is no count of ticks", text);
    if (ticks < 0 || ticks > kLastTick)
        return fmt::format("'{}' is outside the dates a date-time holds", text);
    attr.SetDateTime(ticks == 0 ? Core::DateTime() : Remote::Wire::DateTimeFromWire(static_cast<std::uint64_t>(ticks)));
    return std::nullopt;
}

std::string LinkText(const Core::IAttr& attr)
{
    const auto& link = static_cast<const Core::IOne2OneAssocAttr&>(attr);
    if (link.GetKeyType() != Core::vtString)
        QV_THROW("Unsupported type {}", static_cast<int>(link.GetKeyType()));
    if (!link.GetObject())
        return {};
    const Core::IValue* key = link.GetKey();
    return key ? key->GetString() : std::string();
}

std::optional<std::string> ReadLink(Core::IAttr& attr, const std::string& text)
{
    auto& link = static_cast<Core::IOne2OneAssocAttr&>(attr);
    if (link.GetKeyType() != Core::vtString)
        return fmt::format("Unsupported type {}", static_cast<int>(link.GetKeyType()));
    if (text.empty()) {
        link.SetObject(nullptr);
        return std::nullopt;
    }
    link.SetKey(Core::StringValue(text));
    // Linked anew, so that the link's subscribers see the change; a ticker the
    // catalogue does not hold yet stays the link's key.
    if (Core::IBizObjPtr target = link.GetObject())
        link.SetObject(target);
    return std::nullopt;
}

std::optional<std::string> ReadChoice(Core::IAttr& attr, const std::string& text)
{
    auto& choice = static_cast<Core::ISelectAttr&>(attr);
    // The text it holds already is no change: nobody watching it hears of it,
    // as with the other kinds of value.
    if (choice.GetValueText() == text)
        return std::nullopt;
    if (!text.empty()) {
        bool known = false;
        for (const auto& [id, value] : choice.GetValues())
            known = known || value == text;
        if (!known)
            return fmt::format("'{}' is not one of the choices", text);
    }
    choice.SetValueText(text);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WriteDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return Core::FormatDouble(value);
}

long long ReadInteger(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range)
        return begin != end && *begin == '-' ? std::numeric_limits<long long>::min()
                                             : std::numeric_limits<long long>::max();
    return ec == std::errc() ? value : 0;
}

std::optional<double> ReadDouble(const std::string& text)
{
    // The texts the server sends (digits, a sign, a point, an exponent) are
    // read without the C library's locale path; what that reading does not
    // cover as the C library does (leading blanks or "+", hexadecimal, a
    // value out of range, no number) goes to the C library's own reading.
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && (*begin == '-' || *begin == '.' || (*begin >= '0' && *begin <= '9'))) {
        double value = 0;
        const auto [stop, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc() && (stop == end || (*stop != 'x' && *stop != 'X'))) {
            if (!std::isfinite(value))
                return std::nullopt;
            return value;
        }
    }
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* stop = nullptr;
    const double value = strtod_l(begin, &stop, cLocale);
    if (stop == begin || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string Write(const Core::IAttr& attr)
{
    switch (attr.GetType()) {
    case Core::vtInt: return IntegerText(attr.GetInt());
    case Core::vtLong: return IntegerText(attr.GetLong());
    case Core::vtInt64: return IntegerText(attr.GetInt64());
    case Core::vtDouble: {
        const double value = attr.GetDouble();
        if (std::optional<std::string> text = WriteDouble(value))
            return *text;
        QV_THROW("Value {} can't be sent", Core::FormatDouble(value));
    }
    case Core::vtBool: return attr.GetBool() ? "true" : "false";
    case Core::vtString:
    case Core::vtSelectAttr: return attr.GetString();
    case Core::vtDateTime: return DateTimeText(attr.GetDateTime());
    case Core::vtOne2OneAssoc: return LinkText(attr);
    default: QV_THROW("Unsupported type {}", static_cast<int>(attr.GetType()));
    }
}

std::optional<std::string> Read(Core::IAttr& attr, const std::string& text)
{
    auto saturate = [](long long v) {
        if (v > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (v < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return static_cast<int>(v);
    };
    switch (attr.GetType()) {
    case Core::vtInt: attr.SetInt(saturate(ReadInteger(text))); return std::nullopt;
    case Core::vtLong: attr.SetLong(saturate(ReadInteger(text))); return std::nullopt;
    case Core::vtInt64: attr.SetInt64(ReadInteger(text)); return std::nullopt;
    case Core::vtDouble:
        if (std::optional<double> value = ReadDouble(text)) {
            attr.SetDouble(*value);
            return std::nullopt;
        }
        return fmt::format("'{}' is not a finite number", text);
    case Core::vtBool: attr.SetBool(text == "true"); return std::nullopt;
    case Core::vtString: attr.SetString(text); return std::nullopt;
    case Core::vtSelectAttr: return ReadChoice(attr, text);
    case Core::vtDateTime: return ReadDateTime(attr, text);
    case Core::vtOne2OneAssoc: return ReadLink(attr, text);
    default: return fmt::format("Unsupported type {}", static_cast<int>(attr.GetType()));
    }
}

}  // namespace ExecStrategy::ParamText
