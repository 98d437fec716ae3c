#include "Colvane/Script/VariantConversion.h"

#include <charconv>

#include "CoreObjLib/QVExcept.h"

namespace Script {

namespace {

constexpr const char* kVariantConversionSource = "Script/VariantConversion";

using Platform::Automation::Variant;
using Platform::Automation::VarType;
using Platform::Html::Value;

int TypeCode(const Value& v)
{
    return static_cast<int>(v.GetType());
}

// The longest decimal number at the start of the text (after blanks); 0 when none.
double NumericPrefix(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    if (p != end && *p == '+')
        ++p;
    double d = 0;
    auto [stop, ec] = std::from_chars(p, end, d);
    return ec == std::errc() ? d : 0;
}

}  // namespace

Value VariantToValue(const Variant& v)
{
    switch (v.Type()) {
    case VarType::I2:
    case VarType::I4:
    case VarType::UI1: return Value(v.ToInt32());
    case VarType::UI4: return Value(static_cast<int>(static_cast<std::uint32_t>(v.ToInt64())));
    case VarType::R4:
    case VarType::R8: return Value(v.ToDouble());
    case VarType::String: return Value(v.ToString());
    case VarType::Bool: return Value(v.ToBool());
    default: return {};
    }
}

Variant ValueToVariant(const Value& v)
{
    using Platform::Automation::DateFromUnixMicros;
    switch (v.GetType()) {
    case Value::Type::Undefined: return {};
    case Value::Type::Bool: return Variant(v.AsBool());
    case Value::Type::Int: return Variant(static_cast<std::int32_t>(v.AsInt()));
    case Value::Type::Float: return Variant(v.AsFloat());
    case Value::Type::String: return Variant(v.AsString());
    case Value::Type::Date: return Variant::Date(DateFromUnixMicros(v.AsDate()));
    case Value::Type::Array: {
        std::vector<double> items;
        items.reserve(v.AsArray().size());
        for (const Value& e : v.AsArray()) {
            switch (e.GetType()) {
            case Value::Type::Float: items.push_back(e.AsFloat()); break;
            case Value::Type::String: items.push_back(NumericPrefix(e.AsString())); break;
            case Value::Type::Date: items.push_back(DateFromUnixMicros(e.AsDate())); break;
            default:
                throw Core::QVExcept(kVariantConversionSource, __LINE__, "unsupported array type t={}", TypeCode(e));
            }
        }
        return Variant::DoubleArray(items);
    }
    default: throw Core::QVExcept(kVariantConversionSource, __LINE__, "Unsupported json::value type={}", TypeCode(v));
    }
}

}  // namespace Script
