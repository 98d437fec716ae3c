#pragma once
// One row of the guarantee viewer. Registered (and, for a
// singleton, made with its fixed identifier) already; its members and
// behaviour come with its subject's code.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class MMGuarantyItem final : public Core::BizObjImpl<MMGuarantyItem, Core::BizObj> {};

}  // namespace Exchange
