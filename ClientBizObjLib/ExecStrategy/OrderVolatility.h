#pragma once
// The implied volatility, in percent, of an option at an order price: what
// the views that state an option order's level as a volatility take from a
// dropped price or a quote. UI thread only.
#include <memory>

namespace Exchange {
class Instrument;
}

namespace ExecStrategy {

// 0 without an instrument, for an instrument that is no option and for the
// price 0; else the option's implied volatility at the price, with the
// underlying's last price, now and no interest. An option whose underlying
// is unknown throws the empty-link failure.
double OrderVolatility(const std::shared_ptr<Exchange::Instrument>& instrument, double price);

}  // namespace ExecStrategy
