#include "ClientBizObjLib/Calculators/Smile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Calculators {

SmileFrame::SmileFrame(double F, double T, double lowStrike, double highStrike)
{
    if (!(F > 0) || !(T > 0) || !std::isfinite(F) || !std::isfinite(T))
        return;
    flat_ = false;
    logF_ = std::log(F);
    invSqrtT_ = 1 / std::sqrt(T);
    xLow_ = -std::numeric_limits<double>::infinity();
    xHigh_ = std::numeric_limits<double>::infinity();
    if (lowStrike > 0 && highStrike >= lowStrike) {
        xLow_ = (std::log(lowStrike) - logF_) * invSqrtT_;
        xHigh_ = (std::log(highStrike) - logF_) * invSqrtT_;
    }
}

double SmileFrame::X(double K) const
{
    if (flat_)
        return 0;
    // A strike that is not positive lies below every listed one.
    const double x = K > 0 ? (std::log(K) - logF_) * invSqrtT_ : (std::isfinite(xLow_) ? xLow_ : 0.0);
    return std::clamp(x, xLow_, xHigh_);
}

double SmileFrame::Volatility(const SmileParams& p, double K) const
{
    const double x = X(K);
    const double sigma = p.Level + x * (p.Tilt + x * p.Curve);
    // A NaN parameter cannot reach here (the editors refuse them); a NaN
    // result is still never shown as a volatility.
    return sigma > kMinSmileVolatility ? sigma : kMinSmileVolatility;
}

}  // namespace Calculators
