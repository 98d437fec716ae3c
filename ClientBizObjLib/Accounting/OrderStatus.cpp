#include "ClientBizObjLib/Accounting/OrderStatus.h"

#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/Enums.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

void OrderStatus::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Moment);
    COLVANE_ATTR(d, SharesRest);
    COLVANE_ATTR(d, ExecShares);
    COLVANE_ATTR(d, ExecPrice);
    COLVANE_ATTR(d, ID);
    COLVANE_ATTR(d, Message);
    COLVANE_ATTR(d, StatusName);
}

std::shared_ptr<OrderStatus> OrderStatus::FromData(const OrderStatusData& record)
{
    auto row = Create();
    row->Moment = record.Moment;
    row->StatusName = std::string(OrderStatusType::GetName(record.StatusCode));
    row->SharesRest = Remote::FromWire(record.SharesRest);
    row->ExecShares = Remote::FromWire(record.ExecShares);
    row->ExecPrice = Remote::FromWire(record.ExecPrice);
    row->ID = record.ID;
    row->Message = record.Message;
    return row;
}

}  // namespace Exchange
