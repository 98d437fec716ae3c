#include "CoreObjLib/RoundToStep.h"

#include <cmath>
#include <limits>

namespace Core {

double RoundToStep(double value, double step)
{
    if (value == 0)
        return 0;
    const double effective = (step < 1 && step > 0) ? step : 1.0;
    const double quotient = value / effective;
    double whole;
    if (std::fabs(quotient) <= static_cast<double>(std::numeric_limits<int>::max()))
        whole = static_cast<double>(static_cast<int>(quotient));
    else
        whole = std::trunc(quotient);  // beyond 32 bits: truncate in double precision
    return whole * effective;
}

}  // namespace Core
