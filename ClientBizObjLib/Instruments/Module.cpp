#include "ClientBizObjLib/Instruments/Module.h"

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionServices.h"

COLVANE_MODULE_METAINFO(Instruments)

namespace Domain {

namespace {

void Install(Remote::SessionServices& session)
{
}

}  // namespace

const DomainModule& InstrumentsModule()
{
    static const DomainModule module{"Instruments", InstrumentsClasses(), ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
