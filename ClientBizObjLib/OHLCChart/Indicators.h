#pragma once
// The chart's indicator lines, computed from the closes of its bars, oldest
// first. Each function returns one value per bar; a bar where the line is
// not defined yet (fewer bars than the period) is NaN. A period is taken as
// a whole number of bars (fractions dropped); below 1 (or NaN) the line has
// no value anywhere.
//
// Names as a chart's indicators carry them: "Bollinger", "ExpMovAvg",
// "ExpTrend", "MovAvg", "ExpAvg".
#include <span>
#include <string_view>
#include <vector>

namespace Exchange::Indicators {

using Line = std::vector<double>;

// Simple moving average: SMA_t = (C_t + ... + C_{t-n+1}) / n, from bar n-1.
Line MovingAverage(std::span<const double> closes, double period);

// Exponential moving average with alpha = 2 / (n + 1), seeded with the
// simple average of the first n closes at bar n-1:
// EMA_t = EMA_{t-1} + alpha * (C_t - EMA_{t-1}).
Line ExponentialMovingAverage(std::span<const double> closes, double period);

// Exponential average (Wilder's smoothing) with alpha = 1 / n, starting at
// the first close: EA_0 = C_0, EA_t = EA_{t-1} + (C_t - EA_{t-1}) / n.
Line ExponentialAverage(std::span<const double> closes, double period);

// Exponential trend: over the last n bars ln(C) is fitted by least squares
// against the bar number, ln C ~ a + b t, and the line is the fitted value
// exp(a + b t) at the bar itself, from bar n-1. A window holding a close
// that is not positive has no value.
Line ExponentialTrend(std::span<const double> closes, double period);

// Bollinger bands: the n-bar simple average and that average plus and minus
// two standard deviations of the same n closes (population deviation,
// divided by n), from bar n-1.
struct Bands {
    Line Middle, Upper, Lower;
};
Bands Bollinger(std::span<const double> closes, double period, double width = 2.0);

// The lines of the named indicator (Bollinger: middle, upper, lower); none
// for an unknown name.
std::vector<Line> Compute(std::string_view name, std::span<const double> closes, double period);

}  // namespace Exchange::Indicators
