#include "ClientBizObjLib/Instruments/Module.h"

#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionServices.h"

COLVANE_MODULE_METAINFO(Instruments)
COLVANE_MODULE_SCHEMA(Instruments)

namespace Domain {

namespace {

// The data feed registers its handlers first of the session's subjects and
// renews after each login, once the other subjects have rebuilt what they
// show, every subscription that login has not sent yet; margin answers the
// ended connection owed are given up.
void Install(Remote::SessionServices& session)
{
    session.RegisterPacketHandlers.push_back(
        [](Remote::PacketHandlerRegistry& packets) { Remote::RemoteDataFeed::Instance().Init(packets); });
    session.ResetForLogin.push_back([] { Remote::RemoteDataFeed::Instance().ForgetSentSubscriptions(); });
    session.Resubscribe.push_back([] { Remote::RemoteDataFeed::Instance().ResubscribeAll(); });
    session.Disconnected.push_back([] { Remote::RemoteDataFeed::Instance().DropPendingGM(); });
}

}  // namespace

const DomainModule& InstrumentsModule()
{
    static const DomainModule module{"Instruments", InstrumentsClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
