#pragma once
// The value of a late-bound call: a tagged value that is empty, null, a
// boolean, an integer of one of five widths, a float or double, a date, a
// string (UTF-8), an automation object, an array or an error code.
//
// Dates are automation dates: days since 1899-12-30 00:00 as a double, the
// fraction being the time of day (for dates before 1899-12-30 the fraction
// still counts forward from midnight: -1.25 is 1899-12-29 06:00).
//
// The To... conversions follow the automation coercion rules: numbers convert
// between each other (doubles to integers round half to even), strings are
// parsed, booleans are -1/0 as numbers; a value that cannot convert throws
// ComError with Result::TypeMismatch, one out of range Result::Overflow.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Platform::Automation {

class IDispatch;
using DispatchPtr = std::shared_ptr<IDispatch>;

enum class VarType : std::uint8_t {
    Empty,
    Null,
    Bool,
    I2,
    I4,
    UI1,
    UI4,
    I8,
    R4,
    R8,
    Date,
    String,
    Dispatch,
    Array,
    Error
};

// "Empty", "Null", "Bool", "I2", ... "Error".
const char* TypeName(VarType type);

class Variant {
public:
    Variant() = default;
    Variant(bool b) : v_(b) {}
    Variant(std::int32_t i) : v_(i) {}
    Variant(std::int64_t i) : v_(i) {}
    Variant(double d) : v_(d) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(std::string_view s) : v_(std::string(s)) {}
    // An automation object; a null pointer is a dispatch value without object.
    Variant(DispatchPtr d) : v_(std::move(d)) {}

    static Variant Null();
    static Variant I2(std::int16_t v);
    static Variant UI1(std::uint8_t v);
    static Variant UI4(std::uint32_t v);
    static Variant R4(float v);
    static Variant Date(double automationDate);
    static Variant Error(std::int32_t code);
    // A one-dimensional array (lower bound 0) of elements of one type;
    // elements of another type are converted to it.
    static Variant Array(VarType elementType, std::vector<Variant> items);
    static Variant DoubleArray(const std::vector<double>& items);

    VarType Type() const { return static_cast<VarType>(v_.index()); }
    bool IsEmpty() const { return Type() == VarType::Empty; }
    bool IsNull() const { return Type() == VarType::Null; }
    bool IsArray() const { return Type() == VarType::Array; }
    bool IsDispatch() const { return Type() == VarType::Dispatch; }
    bool IsString() const { return Type() == VarType::String; }

    bool ToBool() const;
    std::int32_t ToInt32() const;
    std::int64_t ToInt64() const;
    double ToDouble() const;
    // Numbers in their shortest round-trip digits, booleans "true"/"false",
    // dates "YYYY-MM-DD HH:MM:SS", empty "", errors "Error 0x........".
    std::string ToString() const;
    double ToDate() const;
    // The object of a dispatch value (may be null); other types mismatch.
    const DispatchPtr& ToDispatch() const;
    // The elements of an array; other types mismatch.
    const std::vector<Variant>& Items() const;
    VarType ElementType() const;
    std::vector<double> ToDoubleVector() const;
    // The code of an error value; other types mismatch.
    std::int32_t ErrorCode() const;

    // Same type and value (objects by identity, arrays element by element).
    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct NullTag {
        friend bool operator==(NullTag, NullTag) { return true; }
    };
    template <typename T, int Tag>
    struct Tagged {
        T v;
        friend bool operator==(const Tagged& a, const Tagged& b) { return a.v == b.v; }
    };
    using I2Tag = Tagged<std::int16_t, 0>;
    using UI1Tag = Tagged<std::uint8_t, 1>;
    using UI4Tag = Tagged<std::uint32_t, 2>;
    using R4Tag = Tagged<float, 3>;
    using DateTag = Tagged<double, 4>;
    using ErrorTag = Tagged<std::int32_t, 5>;
    struct ArrayData {
        VarType elementType = VarType::Empty;
        std::vector<Variant> items;
    };
    using ArrayRef = std::shared_ptr<const ArrayData>;

    std::variant<std::monostate, NullTag, bool, I2Tag, std::int32_t, UI1Tag, UI4Tag, std::int64_t, R4Tag, double,
                 DateTag, std::string, DispatchPtr, ArrayRef, ErrorTag>
        v_;
};

// Calendar parts of an automation date; milliseconds rounded to the nearest.
struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
// Throws ComError(Result::InvalidArg) for parts that name no time.
double DateFromParts(const DateParts& parts);
DateParts PartsFromDate(double date);
// Microseconds since 1970-01-01 00:00 (no time zone), kept to the millisecond.
double DateFromUnixMicros(std::int64_t micros);
std::int64_t UnixMicrosFromDate(double date);
// 100-nanosecond ticks since 1601-01-01 00:00, kept to the millisecond.
double DateFromFileTime(std::int64_t ticks);

}  // namespace Platform::Automation
