#pragma once
// Orders, trades and order entry.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& ExecutionModule();
std::span<const Core::Meta::ClassRow> ExecutionClasses();

}  // namespace Domain
