#pragma once
// A position aggregated over accounts. Registered (and, for a
// singleton, made with its fixed identifier) already; its members and
// behaviour come with its subject's code.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class AggPosition final : public Core::BizObjImpl<AggPosition, Core::BizObj> {};

}  // namespace Exchange
