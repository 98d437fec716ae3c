#include "ClientBizObjLib/ExecStrategy/OrderVolatility.h"

#include <cmath>

#include "ClientBizObjLib/ExecStrategy/DropDataItem.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/QVExcept.h"
#include "Protocol/Packets/Enums.h"

namespace ExecStrategy {

double OrderVolatility(const std::shared_ptr<Exchange::Instrument>& instrument, double price)
{
    if (!instrument || instrument->GetTypeCode() != Exchange::InstrumentType::Option || price == 0.0)
        return 0.0;
    auto* option = dynamic_cast<Exchange::Option*>(instrument.get());
    if (!option)
        return 0.0;
    return option->CalcImpVolatility(0.0, price, Core::DateTime(), 0.0);
}

double TouchVolatility(const std::shared_ptr<Exchange::Instrument>& instrument, int shares)
{
    return OrderVolatility(instrument, shares > 0 ? instrument->Ask.Get() : instrument->Bid.Get());
}

std::optional<DroppedOption> TakeDroppedOption(const std::shared_ptr<Exchange::Instrument>& instrument, double shares,
                                               double price)
{
    if (!instrument || instrument->GetTypeCode() != Exchange::InstrumentType::Option || !FitsDroppedShares(shares))
        return std::nullopt;
    DroppedOption dropped;
    dropped.Shares = static_cast<int>(std::trunc(shares));
    if (price == 0.0)
        price = dropped.Shares > 0 ? instrument->Ask.Get() : instrument->Bid.Get();
    try {
        dropped.Volatility = OrderVolatility(instrument, price);
    } catch (...) {
        // An option the model cannot price is refused like any other
        // instrument the kind does not take.
        Core::LogCurrentException(__FILE__, __LINE__);
        return std::nullopt;
    }
    return dropped;
}

}  // namespace ExecStrategy
