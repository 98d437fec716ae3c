#pragma once
// What the strike-table calculators share about their series: the series
// shown by default, the series kept with a layout, the quote feeds of a
// series, and a row's strikes as text.
#include <memory>
#include <string>

#include "CoreObjLib/Value.h"

namespace Exchange {
class InstrumentWithOptions;
class OptionSeries;
class Option;
}  // namespace Exchange

namespace Calculators {

// The first series not expired at the server's time (the catalogue keeps a
// series that expired while the program ran), else the first; null when the
// underlying has none.
std::shared_ptr<Exchange::OptionSeries> FirstLiveSeries(const Exchange::InstrumentWithOptions& underlying);
// The series expiring exactly at expiry, else the first live one.
std::shared_ptr<Exchange::OptionSeries> SeriesByExpiry(const Exchange::InstrumentWithOptions& underlying,
                                                       const Core::DateTime& expiry);
// Starts the quote feeds of every option of the series.
void SubscribeSeries(const Exchange::OptionSeries& series);
// The two strikes, lower first, each with the decimals of the option's price
// step and no trailing zeros: "1200/1250", "102.5/105".
std::string StrikePairText(const Exchange::Option& a, const Exchange::Option& b);

}  // namespace Calculators
