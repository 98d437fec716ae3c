#pragma once
namespace Core {
// Rounds toward zero to a multiple of the step. A step of 1 or more, a step of
// zero or less and a step that is not a number all count as 1.
double RoundToStep(double value, double step);
}  // namespace Core
