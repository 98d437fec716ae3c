#include <limits>

#include <gtest/gtest.h>

#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/ResourceData.h"
#include "CoreObjLib/TextUtils.h"
#include "Platform/System/EmbeddedTable.h"

namespace Platform::System {
extern const EmbeddedResource kTestResources[];
}

using namespace Core;

TEST(Resources, LookupIgnoresCaseAndKeepsZeroBytes)
{
    using Platform::System::FindEmbedded;
    using Platform::System::kTestResources;
    for (auto [name, type] : {std::pair{"blob", "bin"}, {"BLOB", "BIN"}, {"Blob", "Bin"}}) {
        const auto* r = FindEmbedded(name, type, kTestResources);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data), r->size), std::string("ab\0cd\0\0ef", 9));
    }
    ASSERT_NE(FindEmbedded("schema", "SQL", kTestResources), nullptr);
    EXPECT_EQ(FindEmbedded("schema", "xml", kTestResources), nullptr);
    EXPECT_EQ(FindEmbedded("blo", "bin", kTestResources), nullptr);
}

TEST(Resources, MissingResourceMessage)
{
    try {
        ResourceData::Load("nothing", "here");
        FAIL();
    } catch (const QVExcept& e) {
        EXPECT_STREQ(e.what(), "(ResourceData:13) Can't find resource 'nothing', type 'here'");
    }
}

TEST(Text, Trimming)
{
    struct Case {
        std::string in, both, left, right;
    };
    const Case cases[] = {
        {" \tabc\r\n", "abc", "abc\r\n", " \tabc"}, {" \t \t", "", "", ""}, {"", "", "", ""},
        {"\f\va b\v", "a b", "a b\v", "\f\va b"},   {"x", "x", "x", "x"},
    };
    for (const auto& c : cases) {
        std::string both = c.in, left = c.in, right = c.in;
        Trim(both);
        TrimLeft(left);
        TrimRight(right);
        EXPECT_EQ(both, c.both);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

TEST(Text, CaseConversion)
{
    EXPECT_EQ(ToUpper("abC1z"), "ABC1Z");
    std::string s = "AbC1Z";
    ToLower(s);
    EXPECT_EQ(s, "abc1z");
}

TEST(Text, SplitStatements)
{
    using V = std::vector<std::string>;
    struct Case {
        std::string in;
        V out;
    };
    const Case cases[] = {
        {"a;;b;", {"a", "b", ""}},
        {"a;b", {"a", "b"}},
        {"", {""}},
        {";", {""}},
        {" a ; b", {" a ", " b"}},
        {"INSERT INTO t VALUES('x;y');b", {"INSERT INTO t VALUES('x;y')", "b"}},
        {"INSERT INTO t VALUES('it''s;');c", {"INSERT INTO t VALUES('it''s;')", "c"}},
        {"SELECT \"a;b\";", {"SELECT \"a;b\"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Persistent::SplitStatements(c.in), c.out) << c.in;
}

TEST(Text, Numbers)
{
    struct Case {
        double v;
        const char* noDecimals;
        const char* plain;
    };
    const Case cases[] = {
        {1234.4, "1234", "1234.4"},
        {-0.4, "-0", "-0.4"},
        {3.0, "3", "3.0"},
        {0.0, "0", "0.0"},
        {0.1, "0", "0.1"},
        {2.5, "2", "2.5"},
        {1e21, "1000000000000000000000", "1e+21"},
        {-7.0, "-7", "-7.0"},
        {0.30000000000000004, "0", "0.30000000000000004"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNoDecimals(c.v), c.noDecimals) << c.v;
        EXPECT_EQ(FormatDouble(c.v), c.plain) << c.v;
    }
    EXPECT_EQ(FormatNoDecimals(1e300).size(), 301u);  // longer than the classic buffer, not cut
    EXPECT_EQ(FormatDouble(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(FormatDouble(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(FormatDouble(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(FormatDouble(-std::numeric_limits<double>::quiet_NaN()), "nan");  // longer than the classic buffer, not cut
}

TEST(Text, WideNarrowRoundTrip)
{
    const std::string utf8 = "Strike \xE2\x82\xAC 5 \xD0\x96 \xF0\x9F\x93\x88";
    const std::wstring wide = ToWide(utf8);
    EXPECT_EQ(wide.size(), 14u);
    EXPECT_EQ(wide[7], L'\u20AC');
    EXPECT_EQ(ToNarrow(wide), utf8);
    EXPECT_EQ(ToWide("plain"), L"plain");
}
