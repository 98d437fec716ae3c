#include "ClientBizObjLib/Accounting/Module.h"

#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Session/SessionServices.h"

COLVANE_MODULE_METAINFO(Accounting)
COLVANE_MODULE_SCHEMA(Accounting)

namespace Domain {

namespace {

// The money processor's packets; at each login the accounts' ShowPositions
// are kept before the lists are emptied, and applied again once the new
// session's accounts have arrived.
void Install(Remote::SessionServices& session, const Services& services)
{
    session.RegisterPacketHandlers.push_back(
        [money = services.Money](Remote::PacketHandlerRegistry& packets) { money()->RegisterPacketHandlers(packets); });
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
    // and the order processor after every view of its orders: the services'
    // lookups are called here in that order, after the money processor's.
    session.RegisterPacketHandlers.push_back([orders = services.Orders](Remote::PacketHandlerRegistry& packets) {
        orders();
        Exchange::MMGuarantyViewer::GetInstance()->RegisterPacketHandler(packets);
    });
    // The histories: their answers, and a new login frees a request the
    // previous session never answered.
    session.RegisterPacketHandlers.push_back([](Remote::PacketHandlerRegistry& packets) {
        Exchange::HistoryViewer::GetInstance()->RegisterPacketHandlers(packets);
        Exchange::OrderStatusHistory::GetInstance()->RegisterPacketHandler(packets);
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
