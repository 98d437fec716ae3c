#include "ClientBizObjLib/Instruments/Option.h"

#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

void Option::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Series);
}

std::shared_ptr<Instrument> Option::GetBaseInstrument()
{
    return ParentInstrument.GetChecked()->GetBaseInstrument();
}

int Option::GetTypeCode() const
{
    return InstrumentType::Option;
}

bool Option::IsExpired(const Core::DateTime& now) const
{
    return ExpDate.Get() < now;
}

void Option::UpdateFromData(const InstrumentDataEx& record)
{
    const double strike = record.Strike.ToDouble();
    Strike.Set(strike);
    StrikeT.Set(strike);
    LotVolume.Set(record.LotVolume);
    BGM.Set(record.BGM.ToDouble());
}

}  // namespace Exchange
