#include "ClientBizObjLib/Instruments/Module.h"

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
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
// ended connection owed are given up. The feed fills the catalogue, keeps
// the price model's calendar and calls the server through the given port;
// they are looked up in the order the feed first made them: the feed, the
// price model, the catalogue.
void Install(Remote::SessionServices& session, const Services& services)
{
    session.RegisterPacketHandlers.push_back([services](Remote::PacketHandlerRegistry& packets) {
        Remote::RemoteDataFeed& feed = services.Feed();
        Exchange::PriceModel& prices = services.Prices();
        const std::shared_ptr<Exchange::InstrumentProvider> provider = services.Instruments();
        feed.Init(packets, *provider, prices, Remote::ServerLink(services.Server()));
    });
    session.ResetForLogin.push_back([feed = services.Feed] { feed().ForgetSentSubscriptions(); });
    session.Resubscribe.push_back([feed = services.Feed] { feed().ResubscribeAll(); });
    session.Disconnected.push_back([feed = services.Feed] { feed().DropPendingGM(); });
}

}  // namespace

const DomainModule& InstrumentsModule()
{
    static const DomainModule module{"Instruments", InstrumentsClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
