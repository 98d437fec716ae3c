#pragma once
// One curve of the profit-and-loss graph. Registered (and held by the money
// processor) already; its members and behaviour come with the graph.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class GraphItem final : public Core::BizObjImpl<GraphItem, Core::BizObj> {};

}  // namespace Exchange
