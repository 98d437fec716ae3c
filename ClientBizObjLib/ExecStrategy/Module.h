#pragma once
// The execution strategies: the strategy list, the views of the strategy
// kinds, their parameter binding and logs.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& ExecStrategyModule();
std::span<const Core::Meta::ClassRow> ExecStrategyClasses();

}  // namespace Domain
