#pragma once
// The calendar date of one moment with the time of day of another: the
// calculators price off line on their calculation day at the clock's time.
#include "CoreObjLib/Value.h"

namespace Calculators {

// Not a date-time when the date source is not one.
Core::DateTime DateWithTimeOfDay(const Core::DateTime& date, const Core::DateTime& timeOfDay);

}  // namespace Calculators
