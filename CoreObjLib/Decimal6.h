#pragma once
// The fixed-point decimal with six places used for prices and money: a signed
// 64-bit count of millionths.
#include <compare>
#include <cstdint>
#include <memory>

#include "CoreObjLib/Value.h"

namespace Core {

class Decimal6 {
public:
    static constexpr std::int64_t kScale = 1'000'000;

    constexpr Decimal6() noexcept = default;

    // Whole part truncated toward zero, then the fraction in millionths rounded
    // half away from zero: 1.5 -> 1500000, 0.0000014 -> 1, -0.0000016 -> -2.
    // NaN gives 0; values beyond the range saturate.
    static Decimal6 FromDouble(double value) noexcept;
    static constexpr Decimal6 FromCount(std::int64_t count) noexcept
    {
        Decimal6 d;
        d.count_ = count;
        return d;
    }

    constexpr std::int64_t Count() const noexcept { return count_; }
    double ToDouble() const noexcept { return static_cast<double>(count_) / static_cast<double>(kScale); }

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
    void SetDouble(double v, bool = false) override { value_ = Decimal6::FromDouble(v); }
    Decimal6 GetDecimal() const noexcept { return value_; }

private:
    Decimal6 value_;
};

}  // namespace Core
