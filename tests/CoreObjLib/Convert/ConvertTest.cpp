// Attribute values to text and back.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "tests/CoreObjLib/Convert/ConvertClasses.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/TextUtils.h"

namespace {

using namespace Core;
using namespace Core::AttrConverter;
using boost::posix_time::time_from_string;
using Convert::Holding;

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override { Convert::InitConvertClasses(); }
};

std::string Text(const IValue& value, const std::string& format = {})
{
    std::string out;
    EXPECT_TRUE(ValueToString(value, out, format));
    return out;
}

TEST_F(ConvertTest, DoubleTexts)
{
    struct Case {
        double value;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        // No format: the shortest text that reads back the same value.
        {1234.5, "", "1234.5"},
        {12345.67, "", "12345.67"},
        {123456.75, "", "123456.75"},
        {1234567.0, "", "1234567.0"},
        {0.0001, "", "0.0001"},
        {1e-7, "", "1e-07"},
        {-98765.4321, "", "-98765.4321"},
        {0.1 + 0.2, "", "0.30000000000000004"},
        {std::numeric_limits<double>::infinity(), "", "inf"},
        {-std::numeric_limits<double>::infinity(), "", "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "", "nan"},
        {1234.5, "%'m", "1234.50"},
        {1234.5, "%'f", "1234.5000"},
        {-0.05, "%'m", "-0.05"},
        {-5.0, "%'m", "-5"},
        {3.0, "%'f", "3"},
        {-0.001, "%'m", "0"},
        // The decimal value is truncated, not its binary approximation.
        {0.29, "%'m", "0.29"},
        {1.239, "%'m", "1.23"},
        {-1.239, "%'m", "-1.23"},
        {12.34567, "%'f", "12.3456"},
        {0.0001, "%'f", "0.0001"},
        // Whole parts beyond 64 bits are written in full.
        {1e20, "%'m", "100000000000000000000"},
        {-12345678901234567890.5, "%'f", "-12345678901234567168"},
        // Any other option is a printf-style format for one number.
        {2.5, "%.2f", "2.50"},
        {2.5, "%08.3f", "0002.500"},
        {2.5, "Price: %.1f USD", "Price: 2.5 USD"},
        {0.125, "%g%%", "0.125%"},
        // A negative value that shows as zero shows without its sign.
        {-0.001, "%.2f", "0.00"},
        {-0.0, "%.2f", "0.00"},
        {-0.004, "Change: %.2f %%", "Change: 0.00 %"},
        {-0.0001, "%.0e", "-1e-04"},
        {-0.006, "%.2f", "-0.01"},
        {-1e-7, "%g", "-1e-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.format);
        EXPECT_EQ(Text(DoubleValue(c.value), c.format), c.text);
        std::wstring wide;
        DoubleToWideString(wide, ToWide(c.format), c.value);
        EXPECT_EQ(wide, ToWide(c.text));
    }
}

TEST_F(ConvertTest, FormatsThatDoNotFitANumberAreRefused)
{
    for (const char* format : {"%s %s", "%n", "%.2f %d", "%"}) {
        SCOPED_TRACE(format);
        std::string out = "kept";
        EXPECT_THROW(DoubleToString(out, format, 1.5), QVExcept);
        EXPECT_EQ(out, "kept");
    }
}

TEST_F(ConvertTest, ValueTexts)
{
    const DateTime moment = time_from_string("2020-01-15 10:30:00.250");
    const Uuid id = Uuid::Parse("0123456789abcdef01234567");
    struct Case {
        std::unique_ptr<IValue> value;
        const char* format;
        const char* text;
    };
    Case cases[] = {
        {std::make_unique<IntValue>(-5), "", "-5"},
        {std::make_unique<LongValue>(std::numeric_limits<int>::min()), "", "-2147483648"},
        {std::make_unique<Int64Value>(std::numeric_limits<std::int64_t>::max()), "", "9223372036854775807"},
        {std::make_unique<StringValue>("as it is"), "%'m", "as it is"},
        {std::make_unique<DateTimeValue>(moment), "", "20200115 10:30:00"},
        {std::make_unique<DateTimeValue>(moment), "%d.%m.%Y", "15.01.2020"},
        {std::make_unique<DateTimeValue>(DateTime(boost::posix_time::not_a_date_time)), "", ""},
        {std::make_unique<DateTimeValue>(DateTime(boost::posix_time::pos_infin)), "", ""},
        {std::make_unique<BoolValue>(true), "", "true"},
        {std::make_unique<BoolValue>(false), "", "false"},
        {std::make_unique<UuidValue>(id), "", "0123456789abcdef01234567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(*c.value, c.format), c.text);
    }
    std::string out;
    EXPECT_QV_THROW(ValueToString(DoubleVectorValue({1.0}), out), "Can't convert - unknown AttrType 'vtDoubleVector'");
}

TEST_F(ConvertTest, AttributesToText)
{
    auto obj = Holding::Create();
    obj->Side.SetValueId(1);
    obj->Price = Decimal6::FromDouble(12.5, Core::Decimal6::OutOfRange::Saturate);
    std::string out;
    EXPECT_TRUE(AttrToString(&obj->Side, out));
    EXPECT_EQ(out, "Sell");
    EXPECT_TRUE(AttrToString(&obj->Price, out));
    EXPECT_EQ(out, "12.5");
    EXPECT_TRUE(AttrToString(&obj->GetAttr("OID"), out));
    EXPECT_EQ(out, obj->GetOID().ToString());

    out = "kept";
    EXPECT_FALSE(AttrToString(nullptr, out));
    EXPECT_EQ(out, "kept");
    EXPECT_QV_THROW(AttrToString(&obj->Children, out), "Can't convert vtOne2ManyAssoc(attrID=14) to string");
    EXPECT_QV_THROW(AttrToString(&obj->Peer, out), "Can't convert vtOne2OneAssoc(attrID=13) to string");
    std::wstring wide;
    EXPECT_FALSE(AttrToWideString(nullptr, wide));
    EXPECT_QV_THROW(AttrToWideString(&obj->Peer, wide), "Can't convert vtOne2OneAssoc(attrID=13) to string");
}

TEST_F(ConvertTest, FromText)
{
    struct Case {
        const char* attr;
        const char* text;
        const char* read;  // the attribute's text afterwards
    };
    const Case cases[] = {
        {"Int", "12abc", "12"},
        {"Int", "abc", "0"},
        {"Int", "  -7", "-7"},
        {"Int", "+42", "42"},
        {"Int", "99999999999", "2147483647"},
        {"Long", "-99999999999", "-2147483648"},
        {"Int64", "9223372036854775807", "9223372036854775807"},
        {"Int64", "-9223372036854775808", "-9223372036854775808"},
        {"Int64", "123456789012345678901234", "9223372036854775807"},
        {"Double", "2.5", "2.5"},
        {"Double", " -0.5kg", "-0.5"},
        {"Double", "1e3", "1000.0"},
        {"Double", "price", "0.0"},
        {"Price", "12.25", "12.25"},
        {"Text", " as typed ", " as typed "},
        {"Side", "Sell", "Sell"},
        {"Flag", "true", "true"},
        {"Flag", "True", "false"},
        {"Moment", "2020-01-15 10:30:00", "20200115 10:30:00"},
        {"Moment", "20200115 10:30:00", "20200115 10:30:00"},  // what the default format writes
        {"Moment", "2020/Jan/15 10:30", "20200115 10:30:00"},
        {"Moment", "", ""},
        {"Ref", "0123456789ABCDEF01234567", "0123456789abcdef01234567"},
        {"Ref", "0123456789abcdef01234567 and more", "0123456789abcdef01234567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attr << " <- '" << c.text << "'");
        auto obj = Holding::Create();
        IAttr& attr = obj->GetAttr(c.attr);
        EXPECT_TRUE(FromString(&attr, c.text));
        std::string out;
        EXPECT_TRUE(AttrToString(&attr, out));
        EXPECT_EQ(out, c.read);
    }

    auto obj = Holding::Create();
    obj->Moment = time_from_string("2020-01-15 10:30:00.5");
    EXPECT_TRUE(FromString(&obj->Moment, "2020-01-16 09:15:07.123456789"));
    EXPECT_EQ(obj->Moment.Get(), time_from_string("2020-01-16 09:15:07.123456"));
    EXPECT_TRUE(FromString(nullptr, "anything"));
    EXPECT_FALSE(FromString(&obj->Curve, "1 2 3"));
    EXPECT_FALSE(FromString(&obj->Children, "x"));
}

TEST_F(ConvertTest, UnreadableDatesAndIdentifiersLeaveTheAttributeAsItWas)
{
    const DateTime before = time_from_string("2020-01-15 10:30:00");
    for (const char* text :
         {"2020-01-15", "2020-13-01 00:00:00", "2020-02-30 00:00:00", "yesterday noon", "2020-01-15 10:xx:00"}) {
        SCOPED_TRACE(text);
        auto obj = Holding::Create();
        obj->Moment = before;
        obj->Moment.ResetModified();
        EXPECT_ANY_THROW(FromString(&obj->Moment, text));
        EXPECT_EQ(obj->Moment.Get(), before);
        EXPECT_FALSE(obj->Moment.IsModified());
    }
    auto obj = Holding::Create();
    EXPECT_THROW(FromString(&obj->Ref, "0123456789abcdef"), QVExcept);
    EXPECT_TRUE(obj->Ref.Get().IsNull());
}

TEST_F(ConvertTest, DatesWrittenByDefaultAreReadBack)
{
    for (const char* moment : {"2020-01-15 10:30:00", "1999-12-31 23:59:59", "2038-01-19 03:14:08"}) {
        SCOPED_TRACE(moment);
        auto obj = Holding::Create();
        obj->Moment = time_from_string(moment);
        std::string text;
        ASSERT_TRUE(AttrToString(&obj->Moment, text));
        auto copy = Holding::Create();
        ASSERT_TRUE(FromString(&copy->Moment, text));
        EXPECT_EQ(copy->Moment.Get(), obj->Moment.Get());
    }
}

TEST_F(ConvertTest, WideTexts)
{
    auto obj = Holding::Create();
    struct Case {
        std::string stored;
        std::wstring shown;
    };
    const Case cases[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         L"Gr\u00FC\u00DFe"},
        {"\xEF\xBB\xBFquoted", L"quoted"},  // a byte-order mark is dropped
        {"\xFF"
         "ab",
         L"?ab"},  // a byte that cannot start a character
        {"ab\xC3", L"ab?"},  // a character cut off at the end
    };
    for (const Case& c : cases) {
        obj->Text = c.stored;
        std::wstring out;
        EXPECT_TRUE(AttrToWideString(&obj->Text, out));
        EXPECT_EQ(out, c.shown);
    }
    EXPECT_TRUE(FromWideString(L"\u20AC 5", &obj->Text));
    EXPECT_EQ(obj->Text.Get(), "\xE2\x82\xAC 5");
    EXPECT_TRUE(FromWideString(L"1.5", &obj->Double));
    std::wstring out;
    EXPECT_TRUE(AttrToWideString(&obj->Double, out, L"%'m"));
    EXPECT_EQ(out, L"1.50");
    EXPECT_TRUE(FromWideString(L"true", &obj->Flag));
    EXPECT_TRUE(obj->Flag.Get());
}

TEST_F(ConvertTest, ToDouble)
{
    auto obj = Holding::Create();
    obj->Int = -3;
    obj->Long = 4;
    obj->Int64 = std::int64_t(1) << 40;
    obj->Double = 2.25;
    obj->Price = Decimal6::FromDouble(1.5, Core::Decimal6::OutOfRange::Saturate);
    obj->Text = "2.5x";
    obj->Flag = true;
    struct Case {
        const IValue* value;
        double expected;
    };
    const Case cases[] = {{&obj->Int, -3.0},    {&obj->Long, 4.0},  {&obj->Int64, 1099511627776.0},
                          {&obj->Double, 2.25}, {&obj->Price, 1.5}, {&obj->Text, 2.5},
                          {&obj->Flag, 1.0},    {nullptr, 0.0}};
    for (const Case& c : cases)
        EXPECT_EQ(ToDouble(c.value), c.expected);
    EXPECT_QV_THROW(ToDouble(&obj->Moment), "Can't convert 'vtDateTime' to double");
    EXPECT_QV_THROW(ToDouble(&obj->Side), "Can't convert 'vtSelectAttr' to double");
    EXPECT_QV_THROW(ToDouble(&obj->Ref), "Can't convert 'vtUuid' to double");
}

}  // namespace
