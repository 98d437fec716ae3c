#pragma once
// Six-place fixed-point decimal: the type of prices, quantities, money and
// volatilities on the wire. It holds a signed 64-bit count of millionths
// (1.5 is 1500000, -0.000001 is -1) and travels as that 64-bit value.
#include <compare>
#include <cstdint>
#include <string>

namespace SF {
class Archive;
}

namespace Remote {

class Decimal {
public:
    static constexpr std::int64_t Scale = 1000000;

    constexpr Decimal() noexcept = default;

    // The decimal holding exactly this count of millionths.
    static constexpr Decimal FromScaled(std::int64_t millionths) noexcept
    {
        Decimal d;
        d.value_ = millionths;
        return d;
    }

    // Converts a floating-point number: the integer part is truncated towards
    // zero, the fraction times 1000000 is rounded half away from zero on its
    // own, so 2.3456785 gives 2.345679 and -0.0000005 gives -0.000001.
    // NaN, the infinities and values whose count does not fit into 64 bits
    // throw RCF::Exception (RcfError_Conversion).
    static Decimal FromDouble(double value);

    constexpr std::int64_t Scaled() const noexcept { return value_; }
    // The value as a floating-point number (count / 1000000).
    double ToDouble() const noexcept { return static_cast<double>(value_) / 1000000.0; }

    // "-12.345679": the integer part, a point and always six places.
    std::string ToString() const;

    // Travels as the 64 bits of the count (little-endian two's complement);
    // inline, since prices and quantities are most of every packet.
    template <class Archive>
    void serialize(Archive& ar)
    {
        auto bits = static_cast<std::uint64_t>(value_);
        ar & bits;
        value_ = static_cast<std::int64_t>(bits);
    }

    friend constexpr bool operator==(Decimal, Decimal) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(Decimal, Decimal) noexcept = default;

private:
    std::int64_t value_ = 0;
};

}  // namespace Remote
