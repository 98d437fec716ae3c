#pragma once
// The guarantee margin SimServer asks for a list of instruments and
// quantities: a scan of the worst loss.
//
// The legs are grouped by the top-level instrument they move with (an
// index, an equity, a stand-alone futures; a futures moves with its index,
// an option with its futures or equity). For each group the underlying is
// moved by -Move .. +Move in MoveSteps steps either side (every price of the
// group by the same factor) and, for each move, the options' volatilities by
// -VolatilityShift, 0 and +VolatilityShift (relative). In each scenario the
// legs are valued again (futures, equities and indices linearly, options by
// the program's option price model, at their intrinsic value once expired)
// and the group's profit or loss against today's values is summed in money
// (price change / price step * step price * shares). The group's margin is
// its worst loss (0 when no scenario loses); the margin is the sum over the
// groups. So the legs of a spread offset each other, and a long option never
// needs more than it is worth.
#include <vector>

namespace SimServer::Book {

struct MarginLeg {
    // The top-level instrument the leg moves with (its index in the market's
    // universe).
    int Root = -1;
    bool IsOption = false;
    // Signed: positive long, negative short.
    double Shares = 0;
    // Linear legs: the price now.
    double Price = 0;
    // Options.
    double UnderlyingPrice = 0;
    double Strike = 0;
    bool IsPut = false;
    double Volatility = 0;  // percent
    double Years = 0;
    double PriceStep = 1;
    double StepPrice = 1;
};

struct MarginRule {
    double Move = 0.10;  // the day's price limits
    int MoveSteps = 6;
    double VolatilityShift = 0.25;
};

// A leg's value per unit under a move of the underlying (a fraction) and a
// relative volatility shift.
double LegValue(const MarginLeg& leg, double move, double volatilityShift);

// The margin of the legs, rounded to cents.
double ScanMargin(const std::vector<MarginLeg>& legs, const MarginRule& rule = {});

}  // namespace SimServer::Book
