#pragma once
// One point of the profit-and-loss graph. Registered (and, for a
// singleton, made with its fixed identifier) already; its members and
// behaviour come with its subject's code.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class GraphItem final : public Core::BizObjImpl<GraphItem, Core::BizObj> {};

}  // namespace Exchange
