#include "ClientBizObjLib/Instruments/Futures.h"

#include "Protocol/Packets/Records.h"

namespace Exchange {

std::shared_ptr<Instrument> Futures::GetBaseInstrument()
{
    std::shared_ptr<Instrument> parent = ParentInstrument.Get();
    if (!parent)
        return std::static_pointer_cast<Instrument>(shared_from_this());
    return parent->GetBaseInstrument();
}

int Futures::GetTypeCode() const
{
    return InstrumentType::Futures;
}

bool Futures::IsExpired(const Core::DateTime& now) const
{
    return ExpDate.Get() < now;
}

void Futures::CreateDerivedInstruments(InstrumentProvider& provider, const std::vector<InstrumentDataEx>& children)
{
    for (const InstrumentDataEx& child : children)
        CreateOptionGroup(provider, child);
}

void Futures::UpdateFromData(const InstrumentDataEx& record)
{
    ExpDate.Set(record.ExpDate);
    LotVolume.Set(record.LotVolume);
    BGM.Set(record.BGM.ToDouble());
}

}  // namespace Exchange
