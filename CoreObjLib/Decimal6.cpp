#include "CoreObjLib/Decimal6.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace Core {

namespace {

// |integer part| * 1000000 + 999999 must stay within the 64-bit range;
// 9223372036854 is the largest integer part for which that holds in every
// case, and the check on doubles comes before any conversion to integer.
constexpr double kLimit = 9223372036855.0;

// The count of a finite value below kLimit in magnitude; false when it does
// not fit into 64 bits.
bool Count(double value, std::int64_t& count) noexcept
{
    const double whole = std::trunc(value);
    double g = (value - whole) * static_cast<double>(Decimal6::kScale);
    g = g >= 0 ? g + 0.5 : g - 0.5;
    const auto i = static_cast<std::int64_t>(whole);
    const auto f = static_cast<std::int64_t>(std::trunc(g));  // |f| <= 1000000
    return !__builtin_mul_overflow(i, Decimal6::kScale, &count) && !__builtin_add_overflow(count, f, &count);
}

// Only a value whose count does not fit is replaced by the nearest end:
// the values both choices convert give the same count.
Decimal6 Saturated(double value) noexcept
{
    if (std::isnan(value))
        return {};
    std::int64_t count = 0;
    if (std::fabs(value) < kLimit && Count(value, count))
        return Decimal6::FromCount(count);
    return Decimal6::FromCount(value > 0 ? std::numeric_limits<std::int64_t>::max()
                                         : std::numeric_limits<std::int64_t>::min());
}

Decimal6 Checked(double value)
{
    if (!std::isfinite(value))
        throw DecimalError(fmt::format("Cannot convert {} to a decimal", value));
    std::int64_t count = 0;
    if (!(std::fabs(value) < kLimit) || !Count(value, count))
        throw DecimalError(fmt::format("Cannot convert {} to a decimal: out of range", value));
    return Decimal6::FromCount(count);
}

}  // namespace

Decimal6 Decimal6::FromDouble(double value, OutOfRange onOutOfRange)
{
    return onOutOfRange == OutOfRange::Saturate ? Saturated(value) : Checked(value);
}

std::string Decimal6::ToString() const
{
    // The magnitude as unsigned, so the lowest value has one too.
    const std::uint64_t magnitude =
        count_ < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(count_) : static_cast<std::uint64_t>(count_);
    return fmt::format("{}{}.{:06}", count_ < 0 ? "-" : "", magnitude / kScale, magnitude % kScale);
}

}  // namespace Core
