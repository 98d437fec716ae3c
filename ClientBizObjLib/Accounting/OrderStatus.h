#pragma once
// One status change of an order, as the server recorded it: when, the
// status, what was left and what was executed at which price.
#include <cstdint>
#include <memory>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

struct OrderStatusData;

class OrderStatus final : public Core::BizObjImpl<OrderStatus, Core::BizObj> {
public:
    Core::DateTimeAttr<OrderStatus, 0> Moment;
    Core::DoubleAttr<OrderStatus, 1> SharesRest;
    Core::DoubleAttr<OrderStatus, 2> ExecShares;
    Core::DoubleAttr<OrderStatus, 3> ExecPrice;
    Core::Int64Attr<OrderStatus, 4> ID;
    Core::StringAttr<OrderStatus, 5> Message;
    Core::StringAttr<OrderStatus, 6> StatusName;

    static void DeclareAttrs(Decl& d);

    // A new row from the server's record; a status without a name throws.
    static std::shared_ptr<OrderStatus> FromData(const OrderStatusData& record);
};

}  // namespace Exchange
