#pragma once
// The payoff at expiry of futures, equity and option positions is piecewise
// linear with its kinks at the strikes; beyond the outermost strike it goes
// on with a fixed slope. The rule that reads "unlimited" profit or loss from
// those slopes, shared by the payoff chart and the strategy monitor.

namespace Charts {

struct TailSlopes {
    double right = 0;  // d(P/L)/dS above every strike
    double left = 0;  // d(P/L)/dS below every strike
};

// One position of `quantity` units (negative: sold) of an instrument of the
// given type code (1 equity, 3 futures, 4 option; others have no payoff).
TailSlopes ExpiryTailSlopes(int typeCode, bool isPut, double quantity);

struct Unbounded {
    bool profit = false;
    bool loss = false;
};

// A rising right tail or a falling left tail is an unlimited profit; the
// reverse an unlimited loss.
Unbounded UnboundedByTails(const TailSlopes& total);

}  // namespace Charts
