// SF::Archive: wire forms, round trips, and malformed input (exceptions,
// never crashes or unbounded allocations).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <unordered_map>

#include "Platform/Rpc/Archive.h"

namespace {

using Bytes = std::string;

Bytes B(std::initializer_list<int> bytes)
{
    Bytes out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

struct Base {
    virtual ~Base() = default;
    std::int32_t X = 0;
    void serialize(SF::Archive& ar) { ar& X; }
};
struct Derived : Base {
    std::string S;
    void serialize(SF::Archive& ar)
    {
        Base::serialize(ar);
        ar & S;
    }
};
struct Other : Base {
    std::vector<std::shared_ptr<Base>> Children;  // nesting
    void serialize(SF::Archive& ar)
    {
        Base::serialize(ar);
        ar & Children;
    }
};
struct NeverRegistered : Base {};

enum class Color : std::int32_t { Red = 1, Blue = 7 };
enum Small : std::uint8_t { SmallA = 3 };

struct Plain {
    std::int16_t A = 0;
    std::string B;
    bool operator==(const Plain&) const = default;
};
void serialize(SF::Archive& ar, Plain& p)
{
    ar & p.A & p.B;
}  // free function, found by ADL

struct Everything {
    bool Flag = false;
    std::int8_t I8 = 0;
    std::uint8_t U8 = 0;
    std::int16_t I16 = 0;
    std::uint16_t U16 = 0;
    std::int32_t I32 = 0;
    std::uint32_t U32 = 0;
    std::int64_t I64 = 0;
    std::uint64_t U64 = 0;
    double D = 0;
    std::string Text;
    Color C = Color::Red;
    Small Sm = SmallA;
    std::vector<std::int32_t> Vec;
    std::vector<bool> Bits;
    std::deque<std::string> Deq;
    std::set<std::string> Set;
    std::map<std::string, std::int64_t> Map;
    std::unordered_map<std::int32_t, std::string> Hash;
    std::pair<std::string, double> Pair;
    std::optional<Plain> Opt;
    std::optional<Plain> OptEmpty;
    std::shared_ptr<Plain> Shared;
    std::shared_ptr<Plain> SharedNull;
    std::array<std::uint8_t, 3> Arr{};
    std::vector<std::vector<std::string>> Nested;

    void serialize(SF::Archive& ar)
    {
        ar & Flag & I8 & U8 & I16 & U16 & I32 & U32 & I64 & U64 & D & Text & C & Sm & Vec & Bits & Deq & Set & Map & Hash & Pair & Opt&
            OptEmpty & Shared & SharedNull & Arr & Nested;
    }
};

Everything Sample()
{
    Everything e;
    e.Flag = true;
    e.I8 = -5;
    e.U8 = 250;
    e.I16 = -30000;
    e.U16 = 65000;
    e.I32 = std::numeric_limits<std::int32_t>::min();
    e.U32 = 0xDEADBEEF;
    e.I64 = std::numeric_limits<std::int64_t>::min();
    e.U64 = std::numeric_limits<std::uint64_t>::max();
    e.D = -2.5e-300;
    e.Text = std::string("with\0nul", 8);
    e.C = Color::Blue;
    e.Vec = {1, -2, 3};
    e.Bits = {true, false, true};
    e.Deq = {"a", "", "ccc"};
    e.Set = {"x", "y"};
    e.Map = {{"one", 1}, {"minus", -1}};
    e.Hash = {{5, "five"}, {-6, "minus six"}};
    e.Pair = {"pi", 3.25};
    e.Opt = Plain{7, "seven"};
    e.Shared = std::make_shared<Plain>(Plain{8, "eight"});
    e.Arr = {1, 2, 3};
    e.Nested = {{"a", "b"}, {}, {"c"}};
    return e;
}

void ExpectSame(const Everything& a, const Everything& b)
{
    EXPECT_EQ(a.Flag, b.Flag);
    EXPECT_EQ(a.I8, b.I8);
    EXPECT_EQ(a.U8, b.U8);
    EXPECT_EQ(a.I16, b.I16);
    EXPECT_EQ(a.U16, b.U16);
    EXPECT_EQ(a.I32, b.I32);
    EXPECT_EQ(a.U32, b.U32);
    EXPECT_EQ(a.I64, b.I64);
    EXPECT_EQ(a.U64, b.U64);
    EXPECT_EQ(a.D, b.D);
    EXPECT_EQ(a.Text, b.Text);
    EXPECT_EQ(a.C, b.C);
    EXPECT_EQ(a.Sm, b.Sm);
    EXPECT_EQ(a.Vec, b.Vec);
    EXPECT_EQ(a.Bits, b.Bits);
    EXPECT_EQ(a.Deq, b.Deq);
    EXPECT_EQ(a.Set, b.Set);
    EXPECT_EQ(a.Map, b.Map);
    EXPECT_EQ(a.Hash, b.Hash);
    EXPECT_EQ(a.Pair, b.Pair);
    EXPECT_EQ(a.Opt, b.Opt);
    EXPECT_EQ(a.OptEmpty, b.OptEmpty);
    ASSERT_TRUE(b.Shared);
    EXPECT_EQ(*a.Shared, *b.Shared);
    EXPECT_FALSE(b.SharedNull);
    EXPECT_EQ(a.Arr, b.Arr);
    EXPECT_EQ(a.Nested, b.Nested);
}

class ArchiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SF::RegisterType<Derived, Base>("16");
        SF::RegisterType<Other, Base>("3");
    }
};

TEST_F(ArchiveTest, DirectionIsFixedAtConstruction)
{
    std::string out;
    SF::Archive w(out);
    EXPECT_TRUE(w.IsWriting());
    EXPECT_FALSE(w.IsReading());
    std::vector<std::uint8_t> vec;
    SF::Archive w2(vec);
    EXPECT_TRUE(w2.IsWriting());
    SF::Archive r(std::span<const std::uint8_t>(vec.data(), vec.size()));
    EXPECT_TRUE(r.IsReading());
    SF::Archive r2("", 0);
    EXPECT_TRUE(r2.IsReading());
}

TEST_F(ArchiveTest, IntegersAreFixedWidthLittleEndian)
{
    std::string out;
    SF::Archive ar(out);
    ar & std::uint16_t{0x0102} & std::int32_t{-2} & std::uint64_t{0x0102030405060708ull} & std::int8_t{-1};
    EXPECT_EQ(out, B({0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFF}));
}

TEST_F(ArchiveTest, WireFormsOfFlagsTextsContainersAndPointers)
{
    EXPECT_EQ(SF::ToBytes(true), B({1}));
    EXPECT_EQ(SF::ToBytes(false), B({0}));
    EXPECT_EQ(SF::ToBytes(std::string("ab")), B({2, 0, 0, 0, 'a', 'b'}));
    EXPECT_EQ(SF::ToBytes(1.0), B({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(SF::ToBytes(Color::Blue), B({7, 0, 0, 0}));
    EXPECT_EQ(SF::ToBytes(SmallA), B({3}));
    EXPECT_EQ(SF::ToBytes(std::vector<std::uint16_t>{1, 2}), B({2, 0, 0, 0, 1, 0, 2, 0}));
    EXPECT_EQ(SF::ToBytes(std::map<std::uint8_t, bool>{{9, true}}), B({1, 0, 0, 0, 9, 1}));
    EXPECT_EQ(SF::ToBytes(std::pair<std::uint8_t, std::uint8_t>{4, 5}), B({4, 5}));
    EXPECT_EQ(SF::ToBytes(std::optional<std::uint8_t>{}), B({0}));
    EXPECT_EQ(SF::ToBytes(std::optional<std::uint8_t>{6}), B({1, 6}));
    EXPECT_EQ(SF::ToBytes(std::array<std::uint8_t, 2>{8, 9}), B({8, 9}));
    std::shared_ptr<Base> p = std::make_shared<Derived>();
    static_cast<Derived&>(*p).X = 1;
    static_cast<Derived&>(*p).S = "z";
    EXPECT_EQ(SF::ToBytes(p), B({1, 2, 0, 0, 0, '1', '6', 1, 0, 0, 0, 1, 0, 0, 0, 'z'}));
    EXPECT_EQ(SF::ToBytes(std::shared_ptr<Base>()), B({0}));
}

TEST_F(ArchiveTest, EverythingRoundTrips)
{
    Everything in = Sample();
    std::string bytes = SF::ToBytes(in);
    Everything out;
    SF::FromBytes(bytes, out);
    ExpectSame(in, out);
}

TEST_F(ArchiveTest, ReadingReplacesContainerContents)
{
    std::vector<int> v{9, 9, 9};
    SF::FromBytes(SF::ToBytes(std::vector<int>{1}), v);
    EXPECT_EQ(v, std::vector<int>{1});
    std::optional<int> o = 5;
    SF::FromBytes(SF::ToBytes(std::optional<int>{}), o);
    EXPECT_FALSE(o);
}

TEST_F(ArchiveTest, PolymorphicPointersTravelByRegisteredName)
{
    auto tree = std::make_shared<Other>();
    tree->X = 1;
    auto leaf = std::make_shared<Derived>();
    leaf->X = 2;
    leaf->S = "leaf";
    tree->Children = {leaf, nullptr, std::make_shared<Other>()};
    std::vector<std::shared_ptr<Base>> list{tree, leaf};
    std::vector<std::shared_ptr<Base>> back;
    SF::FromBytes(SF::ToBytes(list), back);
    ASSERT_EQ(back.size(), 2u);
    auto t = std::dynamic_pointer_cast<Other>(back[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->X, 1);
    ASSERT_EQ(t->Children.size(), 3u);
    auto l = std::dynamic_pointer_cast<Derived>(t->Children[0]);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->S, "leaf");
    EXPECT_FALSE(t->Children[1]);
    EXPECT_TRUE(std::dynamic_pointer_cast<Other>(t->Children[2]));
    EXPECT_TRUE(std::dynamic_pointer_cast<Derived>(back[1]));
}

TEST_F(ArchiveTest, RegistrationIsIdempotentAndConflictsAreRefused)
{
    EXPECT_NO_THROW((SF::RegisterType<Derived, Base>("16")));
    EXPECT_THROW((SF::RegisterType<NeverRegistered, Base>("16")), std::logic_error);
    EXPECT_THROW((SF::RegisterType<Derived, Base>("17")), std::logic_error);
}

TEST_F(ArchiveTest, WritingAnUnregisteredTypeFails)
{
    std::shared_ptr<Base> p = std::make_shared<NeverRegistered>();
    try {
        SF::ToBytes(p);
        FAIL();
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_UnregisteredType);
    }
}

TEST_F(ArchiveTest, UnknownTypeNameFailsTheRead)
{
    std::shared_ptr<Base> p;
    try {
        SF::FromBytes(B({1, 2, 0, 0, 0, '9', '9', 0, 0, 0, 0}), p);
        FAIL();
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_UnknownType);
    }
    EXPECT_FALSE(p);
}

TEST_F(ArchiveTest, TruncationAtEveryByteThrows)
{
    std::vector<std::shared_ptr<Base>> list;
    auto tree = std::make_shared<Other>();
    tree->Children = {std::make_shared<Derived>()};
    list = {tree};
    const std::string full = SF::ToBytes(Sample()) + SF::ToBytes(list);
    for (std::size_t n = 0; n < full.size(); ++n) {
        Everything e;
        std::vector<std::shared_ptr<Base>> l;
        SF::Archive ar(full.data(), n);
        EXPECT_THROW((ar & e & l), RCF::Exception) << "cut at " << n;
    }
    Everything e;
    std::vector<std::shared_ptr<Base>> l;
    SF::Archive ar(full.data(), full.size());
    EXPECT_NO_THROW((ar & e & l));
    EXPECT_NO_THROW(ar.ExpectEnd());
}

TEST_F(ArchiveTest, HugeCountsAndLengthsAreRefusedWithoutAllocating)
{
    const std::string huge = B({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    std::vector<std::uint64_t> v;
    EXPECT_THROW(SF::FromBytes(huge, v), RCF::Exception);
    std::string s;
    EXPECT_THROW(SF::FromBytes(huge, s), RCF::Exception);
    std::map<std::string, std::string> m;
    EXPECT_THROW(SF::FromBytes(huge, m), RCF::Exception);
    std::set<int> st;
    EXPECT_THROW(SF::FromBytes(huge, st), RCF::Exception);
    std::deque<std::vector<int>> d;
    EXPECT_THROW(SF::FromBytes(huge, d), RCF::Exception);
    std::unordered_map<int, int> h;
    EXPECT_THROW(SF::FromBytes(huge, h), RCF::Exception);
    // A count that fits the input but whose elements do not.
    std::vector<std::uint64_t> v2;
    EXPECT_THROW(SF::FromBytes(B({3, 0, 0, 0, 1, 2, 3}), v2), RCF::Exception);
}

TEST_F(ArchiveTest, BadFlagValuesAreRefused)
{
    bool b = false;
    EXPECT_THROW(SF::FromBytes(B({2}), b), RCF::Exception);
    std::optional<int> o;
    EXPECT_THROW(SF::FromBytes(B({7, 0, 0, 0, 0}), o), RCF::Exception);
    std::shared_ptr<Base> p;
    EXPECT_THROW(SF::FromBytes(B({2}), p), RCF::Exception);
}

TEST_F(ArchiveTest, TrailingBytesAreReportedByExpectEnd)
{
    int x = 0;
    EXPECT_THROW(SF::FromBytes(B({1, 0, 0, 0, 5}), x), RCF::Exception);
}

TEST_F(ArchiveTest, DeepPolymorphicNestingIsRefused)
{
    // Other{X, Children=[Other{...}]} nested far beyond the limit.
    std::string bytes;
    const int depth = SF::Archive::kMaxPolymorphicDepth + 10;
    for (int i = 0; i < depth; ++i)
        bytes += B({1, 1, 0, 0, 0, '3', 0, 0, 0, 0, 1, 0, 0, 0});
    std::shared_ptr<Base> p;
    try {
        SF::FromBytes(bytes, p);
        FAIL();
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.GetErrorId(), RCF::RcfError_Serialization);
    }
}

TEST_F(ArchiveTest, ReadingIntoAConstantFails)
{
    const int c = 0;
    SF::Archive ar("\1\0\0\0", 4);
    EXPECT_THROW(ar & c, RCF::Exception);
}

TEST_F(ArchiveTest, RandomBytesNeverCrash)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 64, '\0');
        for (auto& ch : bytes)
            ch = static_cast<char>(rng() % 4 == 0 ? 0xFF : rng());
        Everything e;
        std::vector<std::shared_ptr<Base>> l;
        try {
            SF::Archive ar(bytes.data(), bytes.size());
            ar & l & e;
        } catch (const RCF::Exception&) {}
    }
}

}  // namespace

namespace {
// One byte on the wire, 4 KiB in memory.
struct BulkyRow {
    std::uint8_t b = 0;
    char pad[4096] = {};
    void serialize(SF::Archive& ar) { ar& b; }
};
}  // namespace

TEST_F(ArchiveTest, TinyElementsCannotMakeTheReaderAllocateFarBeyondTheInput)
{
    // 40,000 one-byte elements would take about 160 MiB; the budget for a
    // 40 KB input is far below that.
    const std::uint32_t n = 40000;
    Bytes frame(4 + n, '\0');
    std::memcpy(frame.data(), &n, 4);
    std::vector<BulkyRow> v;
    SF::Archive in(frame.data(), frame.size());
    EXPECT_THROW(in & v, RCF::Exception);

    // Ordinary data stays well inside the budget.
    std::vector<std::string> texts(1000, "ticker");
    Bytes ok;
    {
        SF::Archive out(ok);
        out & texts;
    }
    std::vector<std::string> back;
    SF::Archive again(ok.data(), ok.size());
    again& back;
    EXPECT_EQ(back, texts);
}
