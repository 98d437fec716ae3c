#include "Colvane/Remote/Packets/Decimal.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "Platform/Rpc/Archive.h"

namespace Remote {

Decimal Decimal::FromDouble(double value)
{
    if (!std::isfinite(value)) {
        throw RCF::Exception(fmt::format("Cannot convert {} to a decimal", value), RCF::RcfError_Conversion);
    }
    // |integer part| * 1000000 + 999999 must stay within the 64-bit range;
    // 9223372036854 is the largest integer part for which that holds in every
    // case, and the check on doubles comes before any conversion to integer.
    constexpr double kLimit = 9223372036855.0;
    if (!(std::fabs(value) < kLimit)) {
        throw RCF::Exception(fmt::format("Cannot convert {} to a decimal: out of range", value),
                             RCF::RcfError_Conversion);
    }
    const double whole = std::trunc(value);
    const double fraction = value - whole;
    double g = fraction * 1000000.0;
    g = g >= 0 ? g + 0.5 : g - 0.5;
    const auto i = static_cast<std::int64_t>(whole);
    const auto f = static_cast<std::int64_t>(std::trunc(g));  // |f| <= 1000000
    std::int64_t scaled = 0;
    if (__builtin_mul_overflow(i, Scale, &scaled) || __builtin_add_overflow(scaled, f, &scaled)) {
        throw RCF::Exception(fmt::format("Cannot convert {} to a decimal: out of range", value),
                             RCF::RcfError_Conversion);
    }
    return FromScaled(scaled);
}

std::string Decimal::ToString() const
{
    // The magnitude as unsigned, so the lowest value has one too.
    const std::uint64_t magnitude =
        value_ < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value_) : static_cast<std::uint64_t>(value_);
    return fmt::format("{}{}.{:06}", value_ < 0 ? "-" : "", magnitude / Scale, magnitude % Scale);
}

}  // namespace Remote
