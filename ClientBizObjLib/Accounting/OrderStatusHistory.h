#pragma once
// The status history of one order, as the server recorded it: asked for
// when "Show history" runs on an order, answered by packet 18. One object
// for the run; UI thread only (packets are handled there).
//
// Its requests go through the server port the session's install gives it.
//
// One request at a time: the pending mark is set from a request sent until
// an answer. It is cleared too when the call could not be sent and at every
// login, so a lost answer never blocks the next request.
#include <memory>

#include "ClientBizObjLib/Accounting/OrderStatus.h"
#include "ClientBizObjLib/Execution/ClientOrder.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "Protocol/Session/ServerLink.h"

namespace Remote {
class PacketHandlerRegistry;
struct OrderStatusHistoryResponse;
}  // namespace Remote

namespace Exchange {

class OrderStatusHistory final
    : public Core::BizObjImpl<OrderStatusHistory, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7d3";

    Core::One2OneAssocAttr<OrderStatusHistory, ClientOrder, Core::HoldStrong, 0> CurOrder;
    Core::One2ManyAssocAttr<OrderStatusHistory, OrderStatus, 1> StatusHistory;

    static void DeclareAttrs(Decl& d);

    // Registers the handler of packet 18 and takes the link to the server
    // port.
    void RegisterPacketHandler(Remote::PacketHandlerRegistry& packets, Remote::ServerLink server);
    // Asks for CurOrder's history unless a request is pending.
    void Request();
    bool IsPending() const noexcept { return pending_; }
    void ResetForLogin() noexcept { pending_ = false; }

    void OnModeChanged(Core::BizObjMode mode) override;
    // Throws "ShowOrderStatusHistoryPrc wrong response received" for an
    // answer about another order than CurOrder.
    void OnOrderStatusHistoryResponse(const Remote::OrderStatusHistoryResponse& packet);

private:
    bool pending_ = false;
    Remote::ServerLink server_;
};

}  // namespace Exchange
