#include "ClientBizObjLib/ExecStrategy/OrderVolatility.h"

#include "ClientBizObjLib/Instruments/Option.h"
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

}  // namespace ExecStrategy
