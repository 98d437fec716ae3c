#include "ClientBizObjLib/Schedule/Module.h"

#include "ClientBizObjLib/Schedule/SessionSchedule.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionServices.h"

COLVANE_MODULE_METAINFO(Schedule)
COLVANE_MODULE_SCHEMA(Schedule)

namespace Domain {

namespace {

void Install(Remote::SessionServices& session, const Services&)
{
    session.RegisterPacketHandlers.push_back([](Remote::PacketHandlerRegistry& packets) {
        packets.RegisterHandler(Remote::SessionSchedule::GetInstance().get(), &Remote::SessionSchedule::OnSessionInfo);
    });
}

}  // namespace

const DomainModule& ScheduleModule()
{
    static const DomainModule module{"Schedule", ScheduleClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
