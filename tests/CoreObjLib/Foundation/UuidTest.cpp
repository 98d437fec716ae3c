#include <algorithm>
#include <ctime>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/Uuid.h"

using Core::Uuid;

namespace {
std::uint32_t CounterOf(const Uuid& u)
{
    return (std::uint32_t(u.bytes[9]) << 16) | (std::uint32_t(u.bytes[10]) << 8) | u.bytes[11];
}
std::uint32_t TimeOf(const Uuid& u)
{
    return (std::uint32_t(u.bytes[0]) << 24) | (std::uint32_t(u.bytes[1]) << 16) | (std::uint32_t(u.bytes[2]) << 8) |
        u.bytes[3];
}
}  // namespace

TEST(Uuid, LayoutTimeProcessCounter)
{
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    const Uuid a = Uuid::New();
    const Uuid b = Uuid::New();
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    EXPECT_GE(TimeOf(a), before);
    EXPECT_LE(TimeOf(b), after);
    EXPECT_TRUE(std::equal(a.bytes.begin() + 4, a.bytes.begin() + 9, b.bytes.begin() + 4));
    EXPECT_EQ(CounterOf(b), (CounterOf(a) + 1) & 0xFFFFFF);
    EXPECT_FALSE(a.IsNull());
    EXPECT_TRUE(Uuid{}.IsNull());
}

TEST(Uuid, HexRoundTrip)
{
    const Uuid a = Uuid::New();
    const std::string text = a.ToString();
    ASSERT_EQ(text.size(), 24u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    Uuid b, c;
    ASSERT_TRUE(Uuid::FromString(b, text));
    EXPECT_EQ(a, b);
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    ASSERT_TRUE(Uuid::FromString(c, upper));
    EXPECT_EQ(a, c);
    Uuid w;
    ASSERT_TRUE(Uuid::FromString(w, std::wstring(text.begin(), text.end())));
    EXPECT_EQ(a, w);
    std::ostringstream os;
    os << a;
    EXPECT_EQ(os.str(), text);
}

TEST(Uuid, LenientDigitsStrictLength)
{
    struct Case {
        std::string text;
        bool accepted;
        std::uint8_t byte0;
    };
    const Case cases[] = {
        {"0g0000000000000000000000", true, 0xFF},  // bad low nibble: whole byte 0xFF
        {"g50000000000000000000000", true, 0xF5},  // bad high nibble: 0xF0 + low
        {"ab0000000000000000000000", true, 0xAB},
        {"\xb0"
         "50000000000000000000000",
         true, 0xF5},  // a byte past ASCII is no digit
        {"A\xe1"
         "0000000000000000000000",
         true, 0xFF},
        {"ab00000000000000000000", false, 0x11},  // too short: refused, unchanged
        {"ab00000000000000000000000", false, 0x11},  // too long
        {"", false, 0x11},
    };
    for (const auto& c : cases) {
        Uuid id;
        id.bytes[0] = 0x11;
        EXPECT_EQ(Uuid::FromString(id, c.text), c.accepted) << c.text;
        EXPECT_EQ(id.bytes[0], c.byte0) << c.text;
    }
    EXPECT_THROW(Uuid::Parse("123"), Core::QVExcept);
    // A wide character whose low byte is a digit ('0' under U+0130, 'a'
    // under U+0161) is no digit, high or low.
    Uuid wide;
    EXPECT_TRUE(Uuid::FromString(wide,
                                 std::wstring(L"\u01305"
                                              L"0\u0161") +
                                     std::wstring(20, L'0')));
    EXPECT_EQ(wide.bytes[0], 0xF5);
    EXPECT_EQ(wide.bytes[1], 0xFF);
}

TEST(Uuid, OrderingIsBytewise)
{
    Uuid a, b;
    a.bytes[0] = 1;
    b.bytes[11] = 0xFF;
    EXPECT_TRUE(b < a);
    b.bytes[0] = 1;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(a < a);
    Uuid hi;
    hi.bytes[0] = 0x80;  // compared unsigned
    EXPECT_TRUE(a < hi);
}

// Every byte counts in equality and in the null test, the word boundary's
// neighbours and the last byte included.
TEST(Uuid, EveryByteCountsInEqualityAndNull)
{
    const Uuid nil;
    Uuid base;
    for (int i = 0; i < 12; ++i)
        base.bytes[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
    for (std::size_t i = 0; i < 12; ++i) {
        for (std::uint8_t bit : {0x01, 0x80}) {
            Uuid one;
            one.bytes[i] = bit;
            EXPECT_FALSE(one.IsNull()) << i;
            EXPECT_FALSE(one == nil) << i;
            Uuid other = base;
            other.bytes[i] ^= bit;
            EXPECT_FALSE(other == base) << i;
            EXPECT_TRUE(other != base) << i;
            other.bytes[i] ^= bit;
            EXPECT_TRUE(other == base) << i;
        }
    }
}

TEST(Uuid, HashVectors)
{
    Uuid nil;
    EXPECT_EQ(Uuid::Hash{}(nil), 0xE3F4F60Eu);
    Uuid seq;
    for (int i = 0; i < 12; ++i)
        seq.bytes[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(Uuid::Hash{}(seq), 0xE28E72DBu);
}

TEST(Uuid, UniqueAcrossThreads)
{
    constexpr int threads = 4, each = 5000;
    std::vector<std::vector<Uuid>> made(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < each; ++i)
                made[t].push_back(Uuid::New());
        });
    for (auto& th : pool)
        th.join();
    std::set<Uuid> all;
    for (auto& v : made)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), std::size_t(threads * each));
}
