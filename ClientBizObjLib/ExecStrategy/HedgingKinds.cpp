#include "ClientBizObjLib/ExecStrategy/HedgingKinds.h"

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "Protocol/Packets/Enums.h"

namespace ExecStrategy {

void AddHedgeTypes(Core::Meta::ISelectAttrInfo& info)
{
    info.AddValue(0, "Delta", true).AddValue(1, "Vega");
}

void AddOrderTypes(Core::Meta::ISelectAttrInfo& info)
{
    info.AddValue(0, "Market", true).AddValue(1, "Theor").AddValue(2, "Spread").AddValue(3, "Last");
}

void AddVolatilityTypes(Core::Meta::ISelectAttrInfo& info)
{
    info.AddValue(0, "Instrument", true).AddValue(1, "MarketMaker").AddValue(2, "Position");
}

bool TakesDrop(const std::shared_ptr<Exchange::Instrument>& instrument, bool options)
{
    if (!instrument)
        return false;
    switch (instrument->GetTypeCode()) {
    case Exchange::InstrumentType::Equity:
    case Exchange::InstrumentType::Futures: return true;
    case Exchange::InstrumentType::Option: return options;
    default: return false;
    }
}

}  // namespace ExecStrategy
