#include "Platform/Html/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Platform::Html {

namespace Script {
// Defined by the script machine: whether two pins hold the same script object.
bool SameScriptObject(const PinSlot& a, const PinSlot& b) noexcept;
}  // namespace Script

Value::Value(Element e) : v_(std::move(e))
{}

Value Value::ScriptObject(std::shared_ptr<const Script::PinSlot> pin, bool isFunction, std::string name)
{
    Value v;
    if (isFunction) {
        FunctionRef r;
        r.pin = std::move(pin);
        r.name = std::move(name);
        v.v_ = std::move(r);
    } else {
        ObjectRef r;
        r.pin = std::move(pin);
        v.v_ = std::move(r);
    }
    return v;
}

bool Value::AsBool(bool fallback) const
{
    if (auto* b = std::get_if<bool>(&v_))
        return *b;
    return fallback;
}

int Value::AsInt(int fallback) const
{
    if (auto* i = std::get_if<int>(&v_))
        return *i;
    if (auto* d = std::get_if<double>(&v_)) {
        // The fraction is dropped; a number whose whole part is no int (too
        // large, too small, not a number, infinite) is no integer at all and
        // gives the fallback, as a value of another type does.
        if (*d > -2147483649.0 && *d < 2147483648.0)
            return static_cast<int>(*d);
        return fallback;
    }
    return fallback;
}

double Value::AsFloat(double fallback) const
{
    if (auto* d = std::get_if<double>(&v_))
        return *d;
    if (auto* i = std::get_if<int>(&v_))
        return *i;
    return fallback;
}

std::string Value::AsString(std::string fallback) const
{
    if (auto* s = std::get_if<std::string>(&v_))
        return *s;
    return fallback;
}

std::int64_t Value::AsDate(std::int64_t fallback) const
{
    if (auto* d = std::get_if<DateTag>(&v_))
        return d->us;
    return fallback;
}

const Value::Array& Value::AsArray() const
{
    static const Array empty;
    if (auto* a = std::get_if<std::shared_ptr<Array>>(&v_))
        return **a;
    return empty;
}

const Value::Map& Value::AsMap() const
{
    static const Map empty;
    if (auto* m = std::get_if<std::shared_ptr<Map>>(&v_))
        return **m;
    return empty;
}

Element Value::AsElement() const
{
    if (auto* e = std::get_if<Element>(&v_))
        return *e;
    return {};
}

const Value* Value::Find(std::string_view key) const
{
    for (const auto& [k, v] : AsMap())
        if (k == key)
            return &v;
    return nullptr;
}

const std::string& Value::FunctionName() const
{
    static const std::string empty;
    if (auto* f = std::get_if<FunctionRef>(&v_))
        return f->name;
    return empty;
}

const std::shared_ptr<const Script::PinSlot>& Value::Pin() const
{
    static const std::shared_ptr<const Script::PinSlot> none;
    if (auto* o = std::get_if<ObjectRef>(&v_))
        return o->pin;
    if (auto* f = std::get_if<FunctionRef>(&v_))
        return f->pin;
    return none;
}

namespace {

std::string NumberText(double d)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

void JsonString(const std::string& s, std::string& out)
{
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::string Value::ToString() const
{
    switch (GetType()) {
    case Type::Undefined: return {};
    case Type::Null: return "null";
    case Type::Bool: return AsBool() ? "true" : "false";
    case Type::Int: return std::to_string(AsInt());
    case Type::Float: return NumberText(AsFloat());
    case Type::String: return std::get<std::string>(v_);
    case Type::Date: {
        const std::int64_t us = AsDate();
        std::int64_t secs = us / 1000000, frac = us % 1000000;
        if (frac < 0) {
            frac += 1000000;
            --secs;
        }
        // Civil date from days since the epoch (Howard Hinnant's algorithm).
        std::int64_t days = secs / 86400, rem = secs % 86400;
        if (rem < 0) {
            rem += 86400;
            --days;
        }
        days += 719468;
        const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const unsigned doe = unsigned(days - era * 146097);
        const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        std::int64_t y = std::int64_t(yoe) + era * 400;
        const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const unsigned mp = (5 * doy + 2) / 153;
        const unsigned d = doy - (153 * mp + 2) / 5 + 1;
        const unsigned m = mp < 10 ? mp + 3 : mp - 9;
        if (m <= 2)
            ++y;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", (long long)y, m, d,
                      (long long)(rem / 3600), (long long)(rem / 60 % 60), (long long)(rem % 60));
        std::string s = buf;
        if (frac) {
            std::snprintf(buf, sizeof buf, ".%06lld", (long long)frac);
            s += buf;
        }
        return s;
    }
    case Type::Array: {
        std::string s;
        bool first = true;
        for (const auto& e : AsArray()) {
            if (!first)
                s += ',';
            first = false;
            s += e.ToString();
        }
        return s;
    }
    case Type::Map: {
        std::string s = "{";
        bool first = true;
        for (const auto& [k, v] : AsMap()) {
            if (!first)
                s += ',';
            first = false;
            JsonString(k, s);
            s += ':';
            if (v.IsString())
                JsonString(v.AsString(), s);
            else
                s += v.IsUndefined() ? "undefined" : v.ToString();
        }
        return s + "}";
    }
    case Type::Object: return "[object]";
    case Type::Function: return "[function " + FunctionName() + "]";
    case Type::Element: {
        auto e = AsElement();
        std::string tag("<");
        if (e)
            tag += e.Tag();
        tag += '>';
        return tag;
    }
    }
    return {};
}

bool operator==(const Value& a, const Value& b)
{
    if (a.GetType() != b.GetType())
        return false;
    switch (a.GetType()) {
    case Value::Type::Array: return a.AsArray() == b.AsArray();
    case Value::Type::Map: return a.AsMap() == b.AsMap();
    case Value::Type::Object:
    case Value::Type::Function:
        if (a.Pin() == b.Pin())
            return true;
        return a.Pin() && b.Pin() && Script::SameScriptObject(*a.Pin(), *b.Pin());
    default: return a.v_ == b.v_;
    }
}

}  // namespace Platform::Html
