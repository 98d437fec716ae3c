#include "CoreObjLib/Uuid.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <sys/random.h>
#include <type_traits>
#include <unistd.h>

#include "CoreObjLib/QVExcept.h"

namespace Core {
namespace {

std::uint32_t SecureRandom32()
{
    std::uint32_t v = 0;
    std::size_t got = 0;
    auto* p = reinterpret_cast<unsigned char*>(&v);
    while (got < sizeof v) {
        const ssize_t n = ::getrandom(p + got, sizeof v - got, 0);
        if (n <= 0)
            std::abort();  // no secure random source: identifiers cannot be made
        got += static_cast<std::size_t>(n);
    }
    return v;
}

struct ProcessUnique {
    std::uint8_t bytes[5];
    ProcessUnique() { Uuid::InitProcessUnique(bytes); }
};

const ProcessUnique& ProcessPart()
{
    static const ProcessUnique part;
    return part;
}
// Computed before main, like every other start-up initialiser.
[[maybe_unused]] const ProcessUnique& g_initProcessPart = ProcessPart();

std::atomic<std::uint32_t>& Counter()
{
    static std::atomic<std::uint32_t> counter{[] {
        (void)SecureRandom32();
        return SecureRandom32();
    }()};
    return counter;
}

// What a character of the text gives its byte, as the high digit and as the
// low one: a bad low digit makes the whole byte 0xFF; a bad high digit with a
// good low one gives 0xF0 plus the low digit. Read from two tables: a load
// parses two identifiers of every row.
struct HexDigits {
    std::uint8_t high[256];
    std::uint8_t low[256];
    constexpr HexDigits() : high(), low()
    {
        for (unsigned ch = 0; ch < 256; ++ch) {
            int v = -1;
            if (ch >= '0' && ch <= '9')
                v = static_cast<int>(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                v = static_cast<int>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                v = static_cast<int>(ch - 'A' + 10);
            high[ch] = static_cast<std::uint8_t>(v < 0 ? 0xF0 : v << 4);
            low[ch] = static_cast<std::uint8_t>(v < 0 ? 0xFF : v);
        }
    }
};
constexpr HexDigits kHexDigits;

// The table index of a character: one past the byte range is no digit.
template <typename Char>
unsigned DigitIndex(Char ch)
{
    const auto code = static_cast<std::make_unsigned_t<Char>>(ch);
    return code < 256 ? static_cast<unsigned>(code) : unsigned{'g'};
}

template <typename Text>
void ParseInto(Uuid& id, const Text& text)
{
    for (std::size_t i = 0; i < 12; ++i)
        id.bytes[i] = static_cast<std::uint8_t>(kHexDigits.high[DigitIndex(text[2 * i])] |
                                                kHexDigits.low[DigitIndex(text[2 * i + 1])]);
}

}  // namespace

void Uuid::InitProcessUnique(std::uint8_t (&out)[5])
{
    const std::uint32_t r1 = SecureRandom32();
    const std::uint32_t r2 = SecureRandom32();
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(r2 >> (8 * i));
    out[4] = static_cast<std::uint8_t>(r1);
    const auto p = static_cast<std::uint32_t>(::getpid());
    out[1] ^= static_cast<std::uint8_t>(p >> 16);
    out[2] ^= static_cast<std::uint8_t>(p >> 24);
    out[3] ^= static_cast<std::uint8_t>(p);
    out[4] ^= static_cast<std::uint8_t>(p >> 8);
}

void Uuid::Generate(Uuid& id)
{
    auto& counter = Counter();
    const auto t = static_cast<std::uint32_t>(std::time(nullptr));
    id.bytes[0] = static_cast<std::uint8_t>(t >> 24);
    id.bytes[1] = static_cast<std::uint8_t>(t >> 16);
    id.bytes[2] = static_cast<std::uint8_t>(t >> 8);
    id.bytes[3] = static_cast<std::uint8_t>(t);
    const auto& part = ProcessPart();
    for (int i = 0; i < 5; ++i)
        id.bytes[4 + i] = part.bytes[i];
    const std::uint32_t c = counter.fetch_add(1, std::memory_order_relaxed);
    id.bytes[9] = static_cast<std::uint8_t>(c >> 16);
    id.bytes[10] = static_cast<std::uint8_t>(c >> 8);
    id.bytes[11] = static_cast<std::uint8_t>(c);
}

std::string Uuid::ToString() const
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string s(24, '0');
    for (std::size_t i = 0; i < 12; ++i) {
        s[2 * i] = digits[bytes[i] >> 4];
        s[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return s;
}

bool Uuid::FromString(Uuid& id, std::string_view text)
{
    if (text.size() != 24)
        return false;
    ParseInto(id, text);
    return true;
}

bool Uuid::FromString(Uuid& id, std::wstring_view text)
{
    if (text.size() != 24)
        return false;
    ParseInto(id, text);
    return true;
}

Uuid Uuid::Parse(std::string_view text)
{
    Uuid id;
    if (!FromString(id, text))
        QV_THROW("Wrong identifier '{}'", text);
    return id;
}

std::uint32_t Uuid::Hash::operator()(const Uuid& id) const noexcept
{
    std::uint32_t h = 0;
    for (int g = 0; g < 3; ++g) {
        std::uint32_t f = 2166136261u;
        for (int i = 0; i < 4; ++i) {
            f ^= id.bytes[4 * g + i];
            f *= 16777619u;
        }
        h ^= f + 0x9E3779B9u + (h << 6) + (h >> 2);
    }
    return h;
}

std::ostream& operator<<(std::ostream& os, const Uuid& id)
{
    return os << id.ToString();
}

}  // namespace Core
