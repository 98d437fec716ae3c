#include "ClientBizObjLib/OptionCharts/PayoffTails.h"

#include "Protocol/Packets/Enums.h"

namespace Charts {

TailSlopes ExpiryTailSlopes(int typeCode, bool isPut, double quantity)
{
    switch (typeCode) {
    case Exchange::InstrumentType::Equity:
    case Exchange::InstrumentType::Futures: return {quantity, quantity};
    case Exchange::InstrumentType::Option: return isPut ? TailSlopes{0, -quantity} : TailSlopes{quantity, 0};
    default: return {};
    }
}

Unbounded UnboundedByTails(const TailSlopes& total)
{
    Unbounded u;
    u.profit = total.right > 0 || total.left < 0;
    u.loss = total.right < 0 || total.left > 0;
    return u;
}

}  // namespace Charts
