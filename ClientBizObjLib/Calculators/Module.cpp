#include "ClientBizObjLib/Calculators/Module.h"

#include "ClientBizObjLib/Calculators/DefVolatilityRefusals.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Session/SessionServices.h"

COLVANE_MODULE_METAINFO(Calculators)
COLVANE_MODULE_SCHEMA(Calculators)

namespace Domain {

namespace {

// The calculators follow the catalogue and the data feed, and get their
// margin answers through it; of the server's messages they take the
// refusals of the volatility editors' saves.
void Install(Remote::SessionServices& session, const Services&)
{
    session.RegisterPacketHandlers.push_back([](Remote::PacketHandlerRegistry& packets) {
        Calculators::DefVolatilityRefusals::Instance().RegisterPacketHandler(packets);
    });
}

}  // namespace

const DomainModule& CalculatorsModule()
{
    static const DomainModule module{"Calculators", CalculatorsClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
