#include "ClientBizObjLib/OptionCharts/PayoffTails.h"

#include "Protocol/Packets/Enums.h"

namespace Charts {

double ExpiryRightSlope(int typeCode, bool isPut, double quantity)
{
    switch (typeCode) {
    case Exchange::InstrumentType::Equity:
    case Exchange::InstrumentType::Futures: return quantity;
    case Exchange::InstrumentType::Option: return isPut ? 0 : quantity;
    default: return 0;
    }
}

Unbounded UnboundedAbove(double rightSlope)
{
    return {.profit = rightSlope > 0, .loss = rightSlope < 0};
}

}  // namespace Charts
