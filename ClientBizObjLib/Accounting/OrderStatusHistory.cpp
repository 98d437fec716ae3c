#include "ClientBizObjLib/Accounting/OrderStatusHistory.h"

#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"

namespace Exchange {

void OrderStatusHistory::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, CurOrder);
    COLVANE_ATTR(d, StatusHistory);
}

void OrderStatusHistory::RegisterPacketHandler(Remote::PacketHandlerRegistry& packets, Remote::ServerLink server)
{
    server_ = std::move(server);
    packets.RegisterHandler(this, &OrderStatusHistory::OnOrderStatusHistoryResponse);
}

void OrderStatusHistory::OnModeChanged(Core::BizObjMode mode)
{
    if (mode == Core::bomWork)
        Request();
}

void OrderStatusHistory::Request()
{
    COLVANE_DCHECK_UI_THREAD();
    if (pending_)
        return;
    auto order = CurOrder.Get();
    if (!order)
        return;
    pending_ = true;
    StatusHistory.Clear();
    try {
        Remote::CallServer(server_, Remote::Calls::RequestOrderStatusHistory{order->GetOID()});
    } catch (...) {
        // Not sent: no answer is coming.
        pending_ = false;
        throw;
    }
}

void OrderStatusHistory::OnOrderStatusHistoryResponse(const Remote::OrderStatusHistoryResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    pending_ = false;
    auto order = CurOrder.Get();
    if (!order || order->GetOID() != packet.OrderId)
        QV_THROW("ShowOrderStatusHistoryPrc wrong response received");
    for (const OrderStatusData& record : packet.Rows)
        StatusHistory.AddObject(OrderStatus::FromData(record));
}

}  // namespace Exchange
