#include "ClientBizObjLib/Pricing/OptionPriceModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/TextUtils.h"

namespace Exchange {

using boost::posix_time::ptime;

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kInvSqrt2 = 0.70710678118654752440;
constexpr double kInvSqrt2Pi = 0.39894228040143267794;
constexpr double kDaysPerYear = 365.0;
constexpr int kMaxIterations = 100;

// A first guess of the inverse of the normal distribution function for
// 0 < p <= 0.5 (relative error about 1e-9; the solver refines it): Acklam's
// rational approximations.
double InverseNormalCdfLower(double p)
{
    if (p < 0.02425) {
        const double q = std::sqrt(-2.0 * std::log(p));
        return (((((-7.784894002430293e-03 * q - 3.223964580411365e-01) * q - 2.400758277161838e+00) * q -
                  2.549732539343734e+00) *
                     q +
                 4.374664141464968e+00) *
                    q +
                2.938163982698783e+00) /
            ((((7.784695709041462e-03 * q + 3.224671290700398e-01) * q + 2.445134137142996e+00) * q +
              3.754408661907416e+00) *
                 q +
             1.0);
    }
    const double q = p - 0.5;
    const double t = q * q;
    return (((((-3.969683028665376e+01 * t + 2.209460984245205e+02) * t - 2.759285104469687e+02) * t +
              1.383577518672690e+02) *
                 t -
             3.066479806614716e+01) *
                t +
            2.506628277459239e+00) *
        q /
        (((((-5.447609879822406e+01 * t + 1.615858368580409e+02) * t - 1.556989798598866e+02) * t +
           6.680131188771972e+01) *
              t -
          1.328068155288572e+01) *
             t +
         1.0);
}

double Bisect(double lo, double hi)
{
    return std::isinf(hi) ? 2.0 * lo + 1.0 : 0.5 * (lo + hi);
}

// Solves b(x, s) = beta for the total deviation s = sigma * sqrt(T), where
// b(x, s) = e^(x/2) N(x/s + s/2) - e^(-x/2) N(x/s - s/2) is the price of an
// out-of-the-money call on a forward of 1 at log-moneyness x <= 0, divided by
// sqrt(F K). b rises from 0 to e^(x/2) and turns from convex to concave at
// s = sqrt(-2x). Below that point the search works on ln b, above it on
// ln(e^(x/2) - b): both are nearly linear there, and the guesses of each
// region come from their limits. Halley steps, kept inside a bracket by
// bisection, reach the rounding of b in a few iterations.
ImpVolResult SolveNormalised(double x, double beta, ImpVolResult result, double& s)
{
    const double ex = std::exp(0.5 * x);
    const double emx = 1.0 / ex;
    const double sc = std::sqrt(-2.0 * x);
    const double bc = sc > 0 ? 0.5 * ex - emx * NormalCdf(-sc) : 0.0;
    const bool lower = beta < bc;
    // The bracket comes from evaluated points only: beta and b(sqrt(-2x)) are
    // rounded, so a root right at the turning point may lie on either side.
    double lo = 0.0;
    double hi = std::numeric_limits<double>::infinity();
    double lnTarget;
    if (lower) {
        lnTarget = std::log(beta);
        // b is convex here, so its tangent at sqrt(-2x) meets beta at or above
        // the root: the better guess where b is nearly linear (close to the
        // money); far below, the small-s limit of ln b guesses better.
        const double tangent = sc - (bc - beta) / (ex * NormalPdf(0.0));
        s = std::max(std::sqrt(2.0 * x * x / (-x - 4.0 * std::log(beta / bc))), tangent);
    } else {
        lnTarget = std::log(ex - beta);
        s = -2.0 * InverseNormalCdfLower((ex - beta) / (ex - bc) * NormalCdf(-0.5 * sc));
    }
    if (!(s > lo && s < hi))
        s = Bisect(lo, hi);

    for (int i = 1; i <= kMaxIterations; ++i) {
        result.Iterations = i;
        const double d1 = x / s + 0.5 * s;
        const double d2 = d1 - s;
        double value, noise;
        if (lower) {
            const double t1 = ex * NormalCdf(d1);
            const double t2 = emx * NormalCdf(d2);
            value = t1 - t2;
            noise = 8.0 * kEps * (t1 + t2) / value;
        } else {
            value = ex * NormalCdf(-d1) + emx * NormalCdf(d2);
            noise = 8.0 * kEps;
        }
        if (!(value > 0) || !std::isfinite(value)) {
            // Underflow at the far ends: b vanishes for s -> 0, e^(x/2) - b for s -> infinity.
            (lower ? lo : hi) = s;
            s = Bisect(lo, hi);
            continue;
        }
        const double f = std::log(value) - lnTarget;
        noise += 4.0 * kEps * std::fabs(lnTarget);
        // ln b rises with s, ln(e^(x/2) - b) falls.
        if ((f > 0) == lower)
            hi = s;
        else
            lo = s;
        // Within the rounding of b, or nothing left between the bounds.
        if (std::fabs(f) <= noise || hi - lo <= 4.0 * kEps * s) {
            result.Status = ImpVolStatus::Solved;
            return result;
        }
        const double g = ex * NormalPdf(d1) / value;  // |d ln(value) / ds|
        const double f1 = lower ? g : -g;
        const double f2 = f1 * d1 * d2 / s - f1 * f1;
        const double denom = 2.0 * f1 * f1 - f * f2;
        double step = -2.0 * f * f1 / denom;
        if (!(denom > 0) || !std::isfinite(step))
            step = -f / f1;
        double next = s + step;
        if (!(next > lo && next < hi))
            next = Bisect(lo, hi);
        // Halley's error shrinks with the cube of the step: after a step of a
        // millionth the estimate is exact to the double.
        const bool settled = std::fabs(next - s) <= (next == s + step ? 1e-6 : 2.0 * kEps) * next;
        s = next;
        if (settled) {
            result.Status = ImpVolStatus::Solved;
            return result;
        }
    }
    result.Status = ImpVolStatus::NotConverged;
    return result;
}

}  // namespace

double NormalCdf(double x)
{
    return 0.5 * std::erfc(-x * kInvSqrt2);
}

double NormalPdf(double x)
{
    return kInvSqrt2Pi * std::exp(-0.5 * x * x);
}

double IOptionPriceModel::CalcImpVolatility(double S, double vol0, double K, bool isPut, double optionPrice,
                                            const ptime& now, const ptime& expiry, double r, double precision) const
{
    const ImpVolResult result = SolveImpVolatility(S, K, isPut, optionPrice, now, expiry, r);
    switch (result.Status) {
    case ImpVolStatus::Solved: return result.Volatility;
    case ImpVolStatus::OutOfBounds:
        Core::Logging::Info(fmt::format(
            "IOptionPriceModel::CalcImpVolatility: option price {} outside the no-arbitrage bounds ({}, {}) on "
            "strike {}",
            Core::FormatDouble(optionPrice), Core::FormatDouble(result.LowerBound),
            Core::FormatDouble(result.UpperBound), Core::FormatDouble(K)));
        return 0;
    case ImpVolStatus::NotConverged:
        Core::Logging::Info(fmt::format("IOptionPriceModel::CalcImpVolatility failed on strike {} option price {}",
                                        Core::FormatDouble(K), Core::FormatDouble(optionPrice)));
        return 0;
    case ImpVolStatus::NoTime: break;
    }
    return 0;
}

bool BlackScholesPriceModel::Calculate(double S, double K, bool isPut, double vol, double r, const ptime& now,
                                       const ptime& expiry, OptionGreeks::Mask wanted, OptionGreeks& out) const
{
    if (expiry < now || !(S > 0) || !(vol > 0) || !(K > 0))
        return false;
    const double T = prices_.TimeToExpiry(now, expiry);
    return CalculateForYears(S, K, isPut, vol, r, T, wanted, out);
}

bool BlackScholesPriceModel::CalculateForYears(double S, double K, bool isPut, double vol, double r, double T,
                                               OptionGreeks::Mask wanted, OptionGreeks& out)
{
    if (!(T > 0) || !(S > 0) || !(vol > 0) || !(K > 0) || !std::isfinite(T) || !std::isfinite(S) || !std::isfinite(K) ||
        !std::isfinite(vol) || !std::isfinite(r))
        return false;
    const double sqrtT = std::sqrt(T);
    const double sigma = vol * 0.01;
    const double sst = sigma * sqrtT;
    // A deviation lost below the smallest double prices nothing but 0/0.
    if (!(sst > 0))
        return false;
    const double rT = r * T;
    const double D = std::exp(-rT);
    const double KD = K * D;
    const double d1 = (std::log(S / K) + rT) / sst + 0.5 * sst;
    const double d2 = d1 - sst;
    // The distribution values of the option's own side, each computed
    // directly so that the far tail keeps its digits.
    const double Nd1 = isPut ? NormalCdf(-d1) : NormalCdf(d1);
    const double Nd2 = isPut ? NormalCdf(-d2) : NormalCdf(d2);

    if (wanted & OptionGreeks::kPrice)
        out.Price = isPut ? KD * Nd2 - S * Nd1 : S * Nd1 - KD * Nd2;
    if (!(wanted & ~OptionGreeks::Mask(OptionGreeks::kPrice)))
        return true;
    const double n1 = NormalPdf(d1);
    if (wanted & OptionGreeks::kDelta)
        out.Delta = isPut ? -Nd1 : Nd1;
    const double gammaS = n1 / (S * sst);
    if (wanted & OptionGreeks::kGamma)
        out.Gamma = gammaS;
    if (wanted & OptionGreeks::kTheta) {
        const double decay = -S * n1 * sigma / (2.0 * sqrtT);
        out.Theta = (isPut ? decay + r * KD * Nd2 : decay - r * KD * Nd2) / kDaysPerYear;
    }
    const double vegaPoint = S * n1 * sqrtT * 0.01;
    if (wanted & OptionGreeks::kVega)
        out.Vega = vegaPoint;
    if (wanted & OptionGreeks::kRho)
        out.Rho = isPut ? -K * T * D * Nd2 : K * T * D * Nd2;
    if (wanted & OptionGreeks::kGammaChange) {
        const double up = S + 1.0;
        const double d1Up = (std::log(up / K) + rT) / sst + 0.5 * sst;
        out.GammaChange = NormalPdf(d1Up) / (up * sst) - gammaS;
    }
    if (wanted & OptionGreeks::kVanna)
        out.Vanna = -n1 * d2 / sigma * 0.01;
    if (wanted & OptionGreeks::kCharm)
        out.Charm = -n1 * (2.0 * rT - d2 * sst) / (2.0 * T * sst) / kDaysPerYear;
    if (wanted & OptionGreeks::kVomma)
        out.Vomma = vegaPoint * d1 * d2 / sigma * 0.01;
    if (wanted & OptionGreeks::kVeta)
        out.Veta = vegaPoint * (r * d1 / sst - (1.0 + d1 * d2) / (2.0 * T)) / kDaysPerYear;
    return true;
}

ImpVolResult BlackScholesPriceModel::SolveImpVolatility(double S, double K, bool isPut, double optionPrice,
                                                        const ptime& now, const ptime& expiry, double r) const
{
    if (expiry < now || !(S > 0) || !(K > 0))
        return {};
    return SolveImpVolatilityForYears(S, K, isPut, optionPrice, prices_.TimeToExpiry(now, expiry), r);
}

ImpVolResult BlackScholesPriceModel::SolveImpVolatilityForYears(double S, double K, bool isPut, double optionPrice,
                                                                double T, double r)
{
    ImpVolResult result;
    if (!(T > 0) || !(S > 0) || !(K > 0) || !std::isfinite(S * K * T) || !std::isfinite(r) || std::isnan(optionPrice))
        return result;
    // Work on forward prices: F = S e^(rT), the undiscounted option price P.
    const double rT = r * T;
    const double growth = std::exp(rT);
    const double D = 1.0 / growth;
    const double F = S * growth;
    const double intrinsic = isPut ? std::max(K - F, 0.0) : std::max(F - K, 0.0);
    result.LowerBound = intrinsic * D;
    result.UpperBound = isPut ? K * D : S;
    // The time value is the price of the out-of-the-money option of the same
    // strike (put-call parity); by symmetry that is a call at -|ln(F/K)|.
    const double timeValue = optionPrice * growth - intrinsic;
    const double x = -std::fabs(std::log(S / K) + rT);
    const double beta = timeValue / std::sqrt(F * K);
    // A time value too small to survive the scaling is as good as none.
    if (!(optionPrice > result.LowerBound) || !(optionPrice < result.UpperBound) || !(beta > 0) ||
        !(beta < std::exp(0.5 * x)) || !std::isfinite(beta)) {
        result.Status = ImpVolStatus::OutOfBounds;
        return result;
    }
    double s = 0;
    result = SolveNormalised(x, beta, result, s);
    if (result.Status == ImpVolStatus::Solved)
        result.Volatility = s / std::sqrt(T) * 100.0;
    return result;
}

}  // namespace Exchange
