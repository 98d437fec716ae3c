#include "Platform/Automation/ComError.h"
#include "Platform/Automation/Variant.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace Platform::Automation;

namespace {

std::int32_t VariantResultOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ComError& e) {
        return e.Result();
    }
    return Result::Ok;
}

}  // namespace

TEST(Variant, ConversionsBetweenKinds)
{
    struct Case {
        Variant v;
        bool b;
        std::int32_t i;
        double d;
        const char* s;
    };
    const Case cases[] = {
        {Variant(), false, 0, 0, ""},
        {Variant(true), true, -1, -1, "true"},
        {Variant::I2(-7), true, -7, -7, "-7"},
        {Variant::UI1(200), true, 200, 200, "200"},
        {Variant::UI4(4000000000u), true, 0, 4e9, "4000000000"},  // i: overflow, checked below
        {Variant(std::int64_t{-5}), true, -5, -5, "-5"},
        {Variant::R4(1.5f), true, 2, 1.5, "1.5"},
        {Variant(2.5), true, 2, 2.5, "2.5"},  // half to even
        {Variant(" 42 "), true, 42, 42, " 42 "},
        {Variant("FALSE"), false, 0, 0, "FALSE"},  // i, d: mismatch, checked below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(c.v.ToBool(), c.b);
        EXPECT_EQ(c.v.ToString(), c.s);
        if (c.v.Type() == VarType::UI4) {
            EXPECT_EQ(VariantResultOf([&] { (void)c.v.ToInt32(); }), Result::Overflow);
        } else if (std::string_view(c.s) == "FALSE") {
            EXPECT_EQ(VariantResultOf([&] { (void)c.v.ToDouble(); }), Result::TypeMismatch);
        } else {
            EXPECT_EQ(c.v.ToInt32(), c.i);
            EXPECT_EQ(c.v.ToDouble(), c.d);
        }
    }
    EXPECT_EQ(Variant(3.5).ToInt32(), 4);
    EXPECT_EQ(Variant(-2.5).ToInt32(), -2);
    EXPECT_EQ(Variant(0.1).ToString(), "0.1");
}

TEST(Variant, ImpossibleConversionsAreErrors)
{
    const Variant null = Variant::Null();
    EXPECT_EQ(VariantResultOf([&] { (void)null.ToInt32(); }), Result::TypeMismatch);
    EXPECT_EQ(VariantResultOf([&] { (void)null.ToString(); }), Result::TypeMismatch);
    EXPECT_EQ(VariantResultOf([] { (void)Variant("abc").ToDouble(); }), Result::TypeMismatch);
    EXPECT_EQ(VariantResultOf([] { (void)Variant(1e300).ToInt64(); }), Result::Overflow);
    EXPECT_EQ(VariantResultOf([] { (void)Variant(std::nan("")).ToInt32(); }), Result::Overflow);
    EXPECT_EQ(VariantResultOf([] { (void)Variant(1).Items(); }), Result::TypeMismatch);
    EXPECT_EQ(VariantResultOf([] { (void)Variant(1).ToDispatch(); }), Result::TypeMismatch);
    EXPECT_EQ(VariantResultOf([] { (void)Variant("x").ErrorCode(); }), Result::TypeMismatch);
    EXPECT_EQ(Variant::Error(Result::Fail).ErrorCode(), Result::Fail);
    EXPECT_EQ(ComError(Result::UnknownName).ErrorMessage(), "Unknown name.");
}

TEST(Variant, ArraysConvertTheirElements)
{
    Variant a = Variant::Array(VarType::R8, {Variant(1), Variant("2.5"), Variant(true)});
    EXPECT_EQ(a.ElementType(), VarType::R8);
    EXPECT_EQ(a.ToDoubleVector(), (std::vector<double>{1, 2.5, -1}));
    EXPECT_EQ(a.Items()[1].Type(), VarType::R8);
    EXPECT_EQ(Variant::DoubleArray({1.5, 2.5}), Variant::Array(VarType::R8, {Variant(1.5), Variant("2.5")}));
    EXPECT_FALSE(Variant::DoubleArray({1.5}) == Variant::DoubleArray({1.5, 2.5}));
    EXPECT_EQ(VariantResultOf([] { (void)Variant::Array(VarType::R8, {Variant("x")}); }), Result::TypeMismatch);
    EXPECT_TRUE(Variant::DoubleArray({}).Items().empty());
}

TEST(Variant, DatesRoundTripThroughTheirParts)
{
    struct Case {
        DateParts parts;
        double date;
        const char* text;
    };
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0, "1899-12-30 00:00:00"},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25, "1899-12-29 06:00:00"},
        {{1900, 1, 1, 12, 0, 0, 0}, 2.5, "1900-01-01 12:00:00"},
        {{2000, 2, 29, 18, 0, 0, 0}, 36585.75, "2000-02-29 18:00:00"},
        {{2026, 12, 13, 11, 30, 15, 250}, DateFromParts({2026, 12, 13, 11, 30, 15, 250}), "2026-12-13 11:30:15.250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(DateFromParts(c.parts), c.date);
        DateParts back = PartsFromDate(c.date);
        EXPECT_EQ(Variant::Date(c.date).ToString(), c.text);
        EXPECT_EQ(back.year, c.parts.year);
        EXPECT_EQ(back.millisecond, c.parts.millisecond);
        EXPECT_DOUBLE_EQ(Variant(c.text).ToDate(), c.date);
        EXPECT_EQ(DateFromUnixMicros(UnixMicrosFromDate(c.date)), c.date);
    }
    // One millisecond before midnight stays on its day; microseconds drop.
    EXPECT_EQ(PartsFromDate(DateFromParts({2024, 1, 1, 23, 59, 59, 999})).day, 1);
    EXPECT_EQ(UnixMicrosFromDate(DateFromUnixMicros(1'700'000'000'123'456)), 1'700'000'000'123'000);
    EXPECT_EQ(UnixMicrosFromDate(DateFromFileTime(116444736000000000 + 10)), 0);
    EXPECT_DOUBLE_EQ(Variant("13.12.2026 11:30").ToDate(), DateFromParts({2026, 12, 13, 11, 30, 0, 0}));
    EXPECT_EQ(VariantResultOf([] { (void)DateFromParts({2023, 2, 29}); }), Result::InvalidArg);
    EXPECT_EQ(VariantResultOf([] { (void)Variant("2023-13-01").ToDate(); }), Result::TypeMismatch);
}
