#pragma once
// The implied volatility, in percent, of an option at an order price: what
// the views that state an option order's level as a volatility take from a
// dropped price or a quote. UI thread only.
#include <memory>
#include <optional>

namespace Exchange {
class Instrument;
}

namespace ExecStrategy {

// 0 without an instrument, for an instrument that is no option and for the
// price 0; else the option's implied volatility at the price, with the
// underlying's last price, now and no interest. An option whose underlying
// is unknown throws the empty-link failure.
double OrderVolatility(const std::shared_ptr<Exchange::Instrument>& instrument, double price);

// The volatility at the touch a trade of shares takes: the ask's to buy
// (shares above 0), else the bid's. Throws as OrderVolatility does.
double TouchVolatility(const std::shared_ptr<Exchange::Instrument>& instrument, int shares);

// What a kind that states its level as a volatility takes from a drop: the
// shares cut toward zero and the volatility at the dropped price, or at the
// touch when the price is 0. Empty for anything but an option, for a
// quantity that is not finite or does not fit 32 bits, and for an option
// whose volatility cannot be worked out (its underlying is unknown; logged).
struct DroppedOption {
    int Shares = 0;
    double Volatility = 0.0;
};
std::optional<DroppedOption> TakeDroppedOption(const std::shared_ptr<Exchange::Instrument>& instrument, double shares,
                                               double price);

}  // namespace ExecStrategy
