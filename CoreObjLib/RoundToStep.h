#pragma once
namespace Core {
// The one rounding to a price step: q = price / step; a q within
// 1e-9 * max(1, |q|) of a whole number is that number, any other q is
// truncated toward zero; the result is q * step, in double throughout (no
// 32-bit range). A step that is not positive and finite leaves the price
// unchanged.
double RoundToPriceStep(double price, double step);

// Rounds toward zero to a multiple of the step. A step of 1 or more, a step of
// zero or less and a step that is not a number all count as 1. The rounding
// itself is RoundToPriceStep's.
double RoundToStep(double value, double step);
}  // namespace Core
