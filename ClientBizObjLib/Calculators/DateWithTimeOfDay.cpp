#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"

namespace Calculators {

Core::DateTime DateWithTimeOfDay(const Core::DateTime& date, const Core::DateTime& timeOfDay)
{
    if (date.is_special())
        return Core::DateTime();
    if (timeOfDay.is_special())
        return Core::DateTime(date.date());
    return Core::DateTime(date.date(), timeOfDay.time_of_day());
}

}  // namespace Calculators
