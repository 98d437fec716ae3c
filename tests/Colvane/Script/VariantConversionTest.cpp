#include "Colvane/Script/VariantConversion.h"

#include <gtest/gtest.h>

#include "tests/CoreObjLib/Support/TestSupport.h"

using Platform::Automation::DateFromParts;
using Platform::Automation::DateFromUnixMicros;
using Platform::Automation::Variant;
using Platform::Html::Value;

TEST(VariantConversion, VariantsBecomeScriptValues)
{
    const struct {
        Variant in;
        Value out;
    } cases[] = {
        {Variant::I2(-300), Value(-300)},
        {Variant(std::int32_t{7}), Value(7)},
        {Variant::UI4(0xFFFFFFFFu), Value(-1)},  // the 32 bits
        {Variant::UI1(200), Value(200)},
        {Variant::R4(1.5f), Value(1.5)},
        {Variant(2.25), Value(2.25)},
        {Variant("text"), Value("text")},
        {Variant(""), Value("")},
        {Variant(true), Value(true)},
        {Variant(false), Value(false)},
        {Variant::Date(1.5), Value()},
        {Variant(std::int64_t{1} << 40), Value()},
        {Variant::Null(), Value()},
        {Variant(), Value()},
        {Variant::DoubleArray({1}), Value()},
        {Variant::Error(5), Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Platform::Automation::TypeName(c.in.Type()));
        EXPECT_EQ(Script::VariantToValue(c.in), c.out);
    }
}

TEST(VariantConversion, ScriptValuesBecomeVariants)
{
    const std::int64_t micros = 1'765'620'000'123'456;  // sub-millisecond part dropped
    const struct {
        Value in;
        Variant out;
    } cases[] = {
        {Value(), Variant()},
        {Value(true), Variant(true)},
        {Value(-4), Variant(std::int32_t{-4})},
        {Value(0.5), Variant(0.5)},
        {Value("abc"), Variant("abc")},
        {Value::Date(micros), Variant::Date(DateFromUnixMicros(micros - 456))},
        {Value(Value::Array{Value(1.5), Value("2.5"), Value(" -3e2x"), Value("none")}),
         Variant::DoubleArray({1.5, 2.5, -300, 0})},
        {Value(Value::Array{Value::Date(0)}), Variant::DoubleArray({DateFromParts({1970, 1, 1})})},
        {Value(Value::Array{}), Variant::DoubleArray({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.ToString());
        EXPECT_EQ(Script::ValueToVariant(c.in), c.out);
    }
    EXPECT_QV_THROW(Script::ValueToVariant(Value(Value::Array{Value(1), Value(2)})), "unsupported array type t=3");
    EXPECT_QV_THROW(Script::ValueToVariant(Value(Value::Array{Value(1.5), Value(true)})), "unsupported array type t=2");
    EXPECT_QV_THROW(Script::ValueToVariant(Value::Null()), "Unsupported json::value type=1");
    EXPECT_QV_THROW(Script::ValueToVariant(Value(Value::Map{{"a", Value(1)}})), "Unsupported json::value type=8");
}
