#pragma once
// The strikes of an option series around its underlying's price, as the
// option charts show them.
#include <cstddef>
#include <vector>

namespace Exchange {
class Instrument;
class OptionSeries;
}  // namespace Exchange

namespace Charts {

// The underlying's price the strikes are centred on: its last, else the
// middle of its quote, else 0.
double UnderlyingPrice(const Exchange::Instrument& base);
// The strikes of both sides of the series, ascending, once each.
std::vector<double> SeriesStrikes(const Exchange::OptionSeries& series);
// The place of the money among ascending strikes: the strike nearest the
// price (the higher of a tie), the middle one without a price.
std::size_t MoneyIndex(const std::vector<double>& strikes, double price);

}  // namespace Charts
