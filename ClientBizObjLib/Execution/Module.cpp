#include "ClientBizObjLib/Execution/Module.h"

#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "Protocol/Session/SessionServices.h"

COLVANE_MODULE_METAINFO(Execution)
COLVANE_MODULE_SCHEMA(Execution)

namespace Domain {

namespace {

// The order processor handles the order and trade packets and starts empty
// at every login, before the accounts hand it their orders and trades.
void Install(Remote::SessionServices& session)
{
    session.RegisterPacketHandlers.push_back([](Remote::PacketHandlerRegistry& packets) {
        Exchange::OrderProcessor::GetInstance()->RegisterPacketHandlers(packets);
    });
    session.ResetForLogin.push_back([] { Exchange::OrderProcessor::GetInstance()->Clear(); });
}

}  // namespace

const DomainModule& ExecutionModule()
{
    static const DomainModule module{"Execution", ExecutionClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
