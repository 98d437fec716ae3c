#pragma once
// Contract counts of the views that trade one instrument: the size of a
// signed count (an order's basket) and the count turned the other way (a
// reverse strategy). The lowest int has no opposite and takes the highest.
#include <cstdlib>
#include <limits>

namespace ExecStrategy {

inline int SharesMagnitude(int value)
{
    return value == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(value);
}

inline int OppositeShares(int value)
{
    return value == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -value;
}

}  // namespace ExecStrategy
