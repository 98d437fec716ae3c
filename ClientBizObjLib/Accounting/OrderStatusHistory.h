#pragma once
// The status history of one order, as the server recorded it. Registered (and, for a
// singleton, made with its fixed identifier) already; its members and
// behaviour come with its subject's code.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class OrderStatusHistory final
    : public Core::BizObjImpl<OrderStatusHistory, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7d3";
};

}  // namespace Exchange
