#pragma once
// What the calculators share about their series: what a chosen instrument
// shows, the series shown by default, the series kept with a layout, the
// quote feeds of a series, and a row's strikes as text; and how a stored
// setting out of range is restored.
#include <memory>
#include <string>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/Value.h"
#include "Protocol/Packets/Enums.h"

namespace Core {
class IBizObj;
}

namespace Exchange {
class OptionSeries;
}  // namespace Exchange

namespace Calculators {

// Shows a chosen instrument on the calculator c (its BaseSymbol and
// SelectedSeries): an option stands for its underlying and its series; an
// underlying with options shows the series first(underlying) picks;
// anything else shows no series, so that no other underlying's stays.
template <class C, class First>
void ShowChosen(C& c, const std::shared_ptr<Exchange::Instrument>& instrument, First&& first)
{
    if (instrument->GetTypeCode() == Exchange::InstrumentType::Option) {
        auto option = std::dynamic_pointer_cast<Exchange::Option>(instrument);
        c.SelectedSeries.Set(option->Series.Get());
        c.BaseSymbol.Set(option->ParentInstrument.Get());
    } else if (auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(instrument);
               underlying && underlying->OptionSeries.GetSize() > 0) {
        c.SelectedSeries.Set(first(*underlying));
    } else {
        c.SelectedSeries.Set(nullptr);
    }
}

// The series shown by default at the server's time (Exchange::DefaultSeries:
// the nearest that does not expire today); null when the underlying has none.
std::shared_ptr<Exchange::OptionSeries> DefaultSeries(const Exchange::InstrumentWithOptions& underlying);
// The series expiring exactly at expiry, else the default one.
std::shared_ptr<Exchange::OptionSeries> SeriesByExpiry(const Exchange::InstrumentWithOptions& underlying,
                                                       const Core::DateTime& expiry);
// Starts the quote feeds of every option of the series.
void SubscribeSeries(const Exchange::OptionSeries& series);
// The two strikes, lower first, each with the decimals of the option's price
// step (more when a strike has more) and no trailing zeros: "1200/1250",
// "102.5/105".
std::string StrikePairText(const Exchange::Option& a, const Exchange::Option& b);
// A whole-number setting out of range: while the calculator is restored
// from a layout (not yet at work) it is left out with a warning, true, and
// the calculator comes back with its own value; at work false, the setter
// refuses it.
bool LeftOutOnRestore(const Core::IBizObj& calculator, const char* attribute, int value);

}  // namespace Calculators
