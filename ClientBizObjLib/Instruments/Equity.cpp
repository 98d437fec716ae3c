#include "ClientBizObjLib/Instruments/Equity.h"

#include "Protocol/Packets/Enums.h"

namespace Exchange {

std::shared_ptr<Instrument> Equity::GetBaseInstrument()
{
    return std::static_pointer_cast<Instrument>(shared_from_this());
}

int Equity::GetTypeCode() const
{
    return InstrumentType::Equity;
}

}  // namespace Exchange
