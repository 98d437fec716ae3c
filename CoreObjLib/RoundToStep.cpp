#include "CoreObjLib/RoundToStep.h"

#include <algorithm>
#include <cmath>

namespace Core {

double RoundToPriceStep(double price, double step)
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(price))
        return price;
    const double q = price / step;
    const double nearest = std::round(q);
    const double whole = std::fabs(q - nearest) <= 1e-9 * std::max(1.0, std::fabs(q)) ? nearest : std::trunc(q);
    return whole * step;
}

double RoundToStep(double value, double step)
{
    if (value == 0)
        return 0;
    const double effective = (step < 1 && step > 0) ? step : 1.0;
    return RoundToPriceStep(value, effective);
}

}  // namespace Core
