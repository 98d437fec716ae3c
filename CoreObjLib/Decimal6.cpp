#include "CoreObjLib/Decimal6.h"

#include <cmath>
#include <limits>

namespace Core {

Decimal6 Decimal6::FromDouble(double value) noexcept
{
    if (std::isnan(value))
        return {};
    constexpr double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max() / kScale);
    if (value >= limit)
        return FromCount(std::numeric_limits<std::int64_t>::max());
    if (value <= -limit)
        return FromCount(std::numeric_limits<std::int64_t>::min());

    const double whole = std::trunc(value);
    double fraction = (value - whole) * static_cast<double>(kScale);
    fraction += fraction >= 0 ? 0.5 : -0.5;
    return FromCount(static_cast<std::int64_t>(whole) * kScale + static_cast<std::int64_t>(std::trunc(fraction)));
}

}  // namespace Core
