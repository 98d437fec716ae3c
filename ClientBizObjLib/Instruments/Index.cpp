#include "ClientBizObjLib/Instruments/Index.h"

#include "Protocol/Packets/Enums.h"

namespace Exchange {

std::shared_ptr<Instrument> Index::GetBaseInstrument()
{
    return std::static_pointer_cast<Instrument>(shared_from_this());
}

int Index::GetTypeCode() const
{
    return InstrumentType::Index;
}

}  // namespace Exchange
