#pragma once
// One status change of an order in its history. Registered (and, for a
// singleton, made with its fixed identifier) already; its members and
// behaviour come with its subject's code.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class OrderStatus final : public Core::BizObjImpl<OrderStatus, Core::BizObj> {};

}  // namespace Exchange
