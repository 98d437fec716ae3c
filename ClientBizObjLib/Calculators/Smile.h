#pragma once
// The volatility smile of the volatility editors: a volatility in percent
// for each strike K of a series on an underlying at F with T years left,
//
//   sigma(K) = Level + Tilt * x + Curve * x^2,   x = ln(K / F) / sqrt(T),
//
// with x held within the range of the series' listed strikes (the wings
// beyond the lowest and highest strike are flat) and sigma never below
// kMinSmileVolatility. Without a price or time left (F or T not above 0)
// x is 0 everywhere: the smile is Level.
namespace Calculators {

// The lowest volatility (percent) a smile gives.
inline constexpr double kMinSmileVolatility = 0.01;

struct SmileParams {
    double Level = 0;
    double Tilt = 0;
    double Curve = 0;
};

// Where the smile is evaluated: the price, the time and the strike range.
class SmileFrame {
public:
    SmileFrame() = default;
    // lowStrike and highStrike: the series' lowest and highest strikes (0
    // for none: no clamp).
    SmileFrame(double F, double T, double lowStrike, double highStrike);

    // The moneyness of the strike, clamped to the listed range.
    double X(double K) const;
    double Volatility(const SmileParams& p, double K) const;

private:
    double logF_ = 0;
    double invSqrtT_ = 0;
    double xLow_ = 0;
    double xHigh_ = 0;
    bool flat_ = true;
};

}  // namespace Calculators
