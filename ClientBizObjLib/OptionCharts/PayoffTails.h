#pragma once
// The payoff at expiry of futures, equity and option positions is piecewise
// linear with its kinks at the strikes. The underlyings' prices never go
// below 0, so toward low prices the payoff ends at its value at 0, bounded;
// above the highest strike it goes on for ever with a fixed slope. The rule
// that reads "unlimited" profit or loss from that slope, shared by the payoff
// chart and the strategy monitor.

namespace Charts {

// d(P/L)/dS above every strike of one position of `quantity` units
// (negative: sold) of an instrument of the given type code (1 equity,
// 3 futures, 4 option; others have no payoff). A put's is 0.
double ExpiryRightSlope(int typeCode, bool isPut, double quantity);

struct Unbounded {
    bool profit = false;
    bool loss = false;
};

// A rising right tail is an unlimited profit, a falling one an unlimited
// loss; the left end, at price 0, never is.
Unbounded UnboundedAbove(double rightSlope);

}  // namespace Charts
