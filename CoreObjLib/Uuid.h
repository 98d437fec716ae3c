#pragma once
// 12-byte object identifier: 4-byte big-endian time, 5 process-unique bytes,
// 3-byte big-endian counter. Written as 24 lower-case hex digits.
#include <array>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Core {

struct Uuid {
    std::array<std::uint8_t, 12> bytes{};

    // Writes a new identifier in place.
    static void Generate(Uuid& id);
    static Uuid New()
    {
        Uuid u;
        Generate(u);
        return u;
    }

    bool IsNull() const noexcept
    {
        const auto [head, tail] = Words();
        return (head | tail) == 0;
    }
    std::string ToString() const;

    // Parses 24 hexadecimal digits (either case); a non-digit counts as 0xF
    // nibble-wise as the stored format expects. Text of another length than 24
    // is refused: returns false and leaves the identifier unchanged.
    static bool FromString(Uuid& id, std::string_view text);
    static bool FromString(Uuid& id, std::wstring_view text);
    // Parses or throws Core::QVExcept for a text that is not 24 characters long.
    static Uuid Parse(std::string_view text);

    // The five process-unique bytes: random, mixed with the process id.
    static void InitProcessUnique(std::uint8_t (&out)[5]);

    // Compared as two words, inline: every object's identifier is set and
    // compared as it is made.
    friend bool operator==(const Uuid& a, const Uuid& b) noexcept
    {
        const auto [ah, at] = a.Words();
        const auto [bh, bt] = b.Words();
        return ((ah ^ bh) | (at ^ bt)) == 0;
    }
    friend bool operator<(const Uuid& a, const Uuid& b) noexcept
    {
        return std::memcmp(a.bytes.data(), b.bytes.data(), 12) < 0;
    }
    friend bool operator!=(const Uuid& a, const Uuid& b) noexcept { return !(a == b); }
    friend bool operator>(const Uuid& a, const Uuid& b) noexcept { return b < a; }
    friend bool operator<=(const Uuid& a, const Uuid& b) noexcept { return !(b < a); }
    friend bool operator>=(const Uuid& a, const Uuid& b) noexcept { return !(a < b); }

    // The twelve bytes as a word of eight and one of four.
    struct WordPair {
        std::uint64_t head;
        std::uint32_t tail;
    };
    WordPair Words() const noexcept
    {
        WordPair w;
        std::memcpy(&w.head, bytes.data(), sizeof w.head);
        std::memcpy(&w.tail, bytes.data() + sizeof w.head, sizeof w.tail);
        return w;
    }

    // FNV-1a per 4-byte group, combined boost-style.
    struct Hash {
        std::uint32_t operator()(const Uuid& id) const noexcept;
    };
};

std::ostream& operator<<(std::ostream& os, const Uuid& id);

}  // namespace Core

template <>
struct std::hash<Core::Uuid> {
    std::size_t operator()(const Core::Uuid& id) const noexcept { return Core::Uuid::Hash{}(id); }
};
