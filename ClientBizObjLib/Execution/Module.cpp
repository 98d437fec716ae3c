#include "ClientBizObjLib/Execution/Module.h"

#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"

COLVANE_MODULE_METAINFO(Execution)
COLVANE_MODULE_SCHEMA(Execution)

namespace Domain {

namespace {

// The order processor handles the order and trade packets, and the account
// packet's orders and trades after the accounts' module has taken the
// account (that module installs first); it starts empty at every login. Its
// orders go to the server through the given port.
void Install(Remote::SessionServices& session, const Services& services)
{
    session.RegisterPacketHandlers.push_back([services](Remote::PacketHandlerRegistry& packets) {
        const std::shared_ptr<Exchange::OrderProcessor> orders = services.Orders();
        orders->RegisterPacketHandlers(packets, Remote::ServerLink(services.Server()));
    });
    session.ResetForLogin.push_back([orders = services.Orders] { orders()->Clear(); });
}

}  // namespace

const DomainModule& ExecutionModule()
{
    static const DomainModule module{"Execution", ExecutionClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
