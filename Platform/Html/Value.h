#pragma once
// The values that cross between the program, the documents and the scripts:
// undefined, null, booleans, integers, floats, strings, dates, arrays, plain
// objects (ordered maps), script objects, script functions (with their
// "name") and DOM elements.
//
// Arrays and plain objects are copies. Script objects and functions are
// references into the script machine: a Value holding one keeps it pinned
// (safe from the collector) for as long as the Value or a copy of it lives;
// such Values belong to the UI thread. Dates are microseconds since
// 1970-01-01 00:00:00 without a time zone; scripts see them as Date objects.
#include "Platform/Html/Element.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Platform::Html {

namespace Script {
struct PinSlot;
}

class Value {
public:
    enum class Type : std::uint8_t {
        Undefined,
        Null,
        Bool,
        Int,
        Float,
        String,
        Date,
        Array,
        Map,
        Object,
        Function,
        Element
    };
    using Array = std::vector<Value>;
    using Map = std::vector<std::pair<std::string, Value>>;

    Value() = default;
    Value(std::nullptr_t) : v_(NullTag{}) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
    Value(Map m) : v_(std::make_shared<Map>(std::move(m))) {}
    Value(Element e);

    static Value Null() { return Value(nullptr); }
    static Value Date(std::int64_t microsecondsSinceEpoch)
    {
        Value v;
        v.v_ = DateTag{microsecondsSinceEpoch};
        return v;
    }
    // A script object or function reference (made by the script machine).
    static Value ScriptObject(std::shared_ptr<const Script::PinSlot> pin, bool isFunction, std::string name = {});

    Type GetType() const { return static_cast<Type>(v_.index()); }
    bool IsUndefined() const { return GetType() == Type::Undefined; }
    bool IsNull() const { return GetType() == Type::Null; }
    bool IsNullOrUndefined() const { return IsUndefined() || IsNull(); }
    bool IsBool() const { return GetType() == Type::Bool; }
    bool IsInt() const { return GetType() == Type::Int; }
    bool IsFloat() const { return GetType() == Type::Float; }
    bool IsNumber() const { return IsInt() || IsFloat(); }
    bool IsString() const { return GetType() == Type::String; }
    bool IsDate() const { return GetType() == Type::Date; }
    bool IsArray() const { return GetType() == Type::Array; }
    bool IsMap() const { return GetType() == Type::Map; }
    bool IsObject() const { return GetType() == Type::Object; }
    bool IsFunction() const { return GetType() == Type::Function; }
    bool IsElement() const { return GetType() == Type::Element; }

    // Typed reads; a value of another type gives the fallback (numbers
    // convert between Int and Float).
    bool AsBool(bool fallback = false) const;
    int AsInt(int fallback = 0) const;
    double AsFloat(double fallback = 0) const;
    std::string AsString(std::string fallback = {}) const;
    std::int64_t AsDate(std::int64_t fallback = 0) const;
    const Array& AsArray() const;  // empty for other types
    const Map& AsMap() const;  // empty for other types
    Element AsElement() const;  // null element for other types
    // A key of a plain object; nullptr when missing.
    const Value* Find(std::string_view key) const;
    // The script function's "name" (empty for other types).
    const std::string& FunctionName() const;
    // The pin of a script object or function; nullptr for other types.
    const std::shared_ptr<const Script::PinSlot>& Pin() const;

    // Text form: undefined gives "", null "null", numbers their shortest
    // round-trip digits, dates "YYYY-MM-DD HH:MM:SS[.ffffff]", arrays their
    // elements joined by ",", plain objects JSON-like, script objects
    // "[object]", functions "[function NAME]", elements their tag as "<tag>".
    std::string ToString() const;

    // Structural equality; script objects and functions compare by identity.
    friend bool operator==(const Value& a, const Value& b);

private:
    struct NullTag {
        friend bool operator==(NullTag, NullTag) { return true; }
    };
    struct DateTag {
        std::int64_t us;
        friend bool operator==(DateTag a, DateTag b) { return a.us == b.us; }
    };
    struct Ref {
        std::shared_ptr<const Script::PinSlot> pin;
        std::string name;
        friend bool operator==(const Ref& a, const Ref& b) { return a.pin == b.pin; }
    };
    struct ObjectRef : Ref {};
    struct FunctionRef : Ref {};
    std::variant<std::monostate, NullTag, bool, int, double, std::string, DateTag, std::shared_ptr<Array>,
                 std::shared_ptr<Map>, ObjectRef, FunctionRef, Element>
        v_;
};

}  // namespace Platform::Html
