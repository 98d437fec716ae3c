#include "ClientBizObjLib/Accounting/Module.h"

#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/SessionServices.h"

COLVANE_MODULE_METAINFO(Accounting)
COLVANE_MODULE_SCHEMA(Accounting)

namespace Domain {

namespace {

// The money processor's packets; at each login the accounts' ShowPositions
// are kept before the lists are emptied, and applied again once the new
// session's accounts have arrived. The processor takes the catalogue, the
// feed, the order processor and the server port; the histories the order
// processor and the port; the obligations the catalogue.
void Install(Remote::SessionServices& session, const Services& services)
{
    session.RegisterPacketHandlers.push_back([services](Remote::PacketHandlerRegistry& packets) {
        services.Money()->RegisterPacketHandlers(packets, services);
    });
    session.ResetForLogin.push_back([money = services.Money] {
        auto processor = money();
        processor->SaveShowPositions();
        processor->Clear();
    });
    session.LoginCompleted.push_back([money = services.Money] { money()->RestoreShowPositions(); });
    // The market-making obligations: the server pushes them; a completed
    // login starts the list over, the server sends its rows anew. The
    // singletons are made money processor, order processor, obligations,
    // histories, so that at exit the histories (which hold orders) go first
    // and the order processor after every view of its orders: the money
    // processor's registration calls the order processor's lookup, before
    // the obligations and the histories are made here.
    session.RegisterPacketHandlers.push_back(
        [instruments = services.Instruments](Remote::PacketHandlerRegistry& packets) {
            Exchange::MMGuarantyViewer::GetInstance()->RegisterPacketHandler(packets, instruments());
        });
    // The histories: their answers, and a new login frees a request the
    // previous session never answered.
    session.RegisterPacketHandlers.push_back([services](Remote::PacketHandlerRegistry& packets) {
        const Remote::ServerLink server(services.Server());
        Exchange::HistoryViewer::GetInstance()->RegisterPacketHandlers(packets, services.Orders(), server);
        Exchange::OrderStatusHistory::GetInstance()->RegisterPacketHandler(packets, server);
    });
    session.ResetForLogin.push_back([] {
        Exchange::HistoryViewer::GetInstance()->ResetForLogin();
        Exchange::OrderStatusHistory::GetInstance()->ResetForLogin();
    });
    session.LoginCompleted.push_back([] { Exchange::MMGuarantyViewer::GetInstance()->ClearForLogin(); });
}

}  // namespace

const DomainModule& AccountingModule()
{
    static const DomainModule module{"Accounting", AccountingClasses(), {ModuleSchema()}, ModuleMetainfo(), &Install};
    return module;
}

}  // namespace Domain
