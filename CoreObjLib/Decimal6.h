#pragma once
// The fixed-point decimal with six places: prices, quantities, money and
// volatilities, in attributes and on the wire alike. It holds a signed 64-bit
// count of millionths (1.5 is 1500000, -0.000001 is -1) and travels as that
// 64-bit value.
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "CoreObjLib/Value.h"

namespace Core {

// A number that has no six-place decimal: NaN, an infinity, a value whose
// count does not fit into 64 bits, or shares that are not whole. The text
// says which ("Cannot convert nan to a decimal").
class DecimalError : public std::range_error {
public:
    using std::range_error::range_error;
};

class Decimal6 {
public:
    static constexpr std::int64_t kScale = 1'000'000;

    // What FromDouble does with a number that has no decimal: each caller
    // says which it wants.
    enum class OutOfRange {
        // NaN gives 0; only a value whose count does not fit into 64 bits
        // (the infinities among them) gives the largest or the smallest
        // count, every other value the count Throw gives (attributes and
        // values set from any double).
        Saturate,
        // NaN, the infinities and values whose count does not fit into 64
        // bits throw DecimalError: values bound for the server.
        Throw,
    };

    constexpr Decimal6() noexcept = default;

    // The integer part is truncated toward zero and the fraction times
    // 1000000 rounded half away from zero on its own: 1.5 -> 1500000,
    // 2.3456785 -> 2345679, 0.0000014 -> 1, -0.0000005 -> -1.
    // This is the one rounding rule between doubles and the decimal.
    static Decimal6 FromDouble(double value, OutOfRange onOutOfRange);
    // The point of the six-place grid a double stands for (Saturate): two
    // prices are one price when their grid points are equal.
    static Decimal6 OnGrid(double value) noexcept { return FromDouble(value, OutOfRange::Saturate); }
    static constexpr Decimal6 FromCount(std::int64_t count) noexcept
    {
        Decimal6 d;
        d.count_ = count;
        return d;
    }

    constexpr std::int64_t Count() const noexcept { return count_; }
    double ToDouble() const noexcept { return static_cast<double>(count_) / static_cast<double>(kScale); }

    // "-12.345679": the integer part, a point and always six places.
    std::string ToString() const;

    // Travels as the 64 bits of the count (little-endian two's complement);
    // inline, since prices and quantities are most of every packet.
    template <class Archive>
    void serialize(Archive& ar)
    {
        auto bits = static_cast<std::uint64_t>(count_);
        // clang-format off
        ar & bits;
        // clang-format on
        count_ = static_cast<std::int64_t>(bits);
    }

    friend constexpr bool operator==(Decimal6 a, Decimal6 b) noexcept { return a.count_ == b.count_; }
    friend constexpr auto operator<=>(Decimal6 a, Decimal6 b) noexcept { return a.count_ <=> b.count_; }

private:
    std::int64_t count_ = 0;
};

// A stand-alone six-place value: type code vtDouble, read and set as double.
class Decimal6Value final : public IValue {
public:
    Decimal6Value() = default;
    explicit Decimal6Value(Decimal6 v) noexcept : value_(v) {}
    ValueType GetType() const override { return vtDouble; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<Decimal6Value>(value_); }
    double GetDouble() const override { return value_.ToDouble(); }
    void SetDouble(double v, bool = false) override
    {
        value_ = Decimal6::FromDouble(v, Decimal6::OutOfRange::Saturate);
    }
    Decimal6 GetDecimal() const noexcept { return value_; }

private:
    Decimal6 value_;
};

}  // namespace Core

// Decimals key hash tables by their count (prices of own orders, levels).
template <>
struct std::hash<Core::Decimal6> {
    std::size_t operator()(Core::Decimal6 d) const noexcept { return std::hash<std::int64_t>{}(d.Count()); }
};
