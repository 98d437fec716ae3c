#pragma once
// The priced-option kernel that every calculator row shares: one option
// valued by the installed model at an underlying price, a volatility and a
// moment, turned into what a row shows.
//
// - TheorPrice: the model price on the option's price step, toward zero
//   (Core::RoundToPriceStep; a step that is not positive leaves the price).
// - Premium: the time value, |TheorPrice - intrinsic value|.
// - RightPrice: TheorPrice in money (PriceStepPrice / PriceStep x TheorPrice;
//   0 for a step that is not positive).
// - GGamma: 1000 x the change of gamma for a rise of the underlying by one.
// - An option at or after its expiry is worth its intrinsic value, with no
//   time value and zero greeks.
// - An underlying price that is not above 0 (or not finite) values nothing:
//   a row shows no priced values then.
#include "CoreObjLib/Value.h"

namespace Exchange {
class Option;
}

namespace Calculators {

struct PricedValues {
    double Premium = 0;
    double Delta = 0;
    double Gamma = 0;
    double Theta = 0;
    double Vega = 0;
    double TheorPrice = 0;
    double RightPrice = 0;
    double GGamma = 0;
};

// Values the option; false, with out untouched, when S is not above 0 or
// not finite. A volatility
// of 0 takes the option's own; a moment that is not a date-time, now.
bool PriceOption(Exchange::Option& option, double S, double volatility, const Core::DateTime& when, PricedValues& out);

// The volatility, in percent, at which the installed model prices the
// option at price, the underlying at S, at the moment when; 0 when there is
// none (no price, no underlying price, no time left, a price outside the
// no-arbitrage bounds). Quiet: a stale market price that no volatility
// explains is common and asked for on every tick.
double MarketImpVolatility(const Exchange::Option& option, double S, double price, const Core::DateTime& when);

}  // namespace Calculators
