#pragma once
// The market depth of an instrument with order entry from its ladder.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& MarketDepthModule();
std::span<const Core::Meta::ClassRow> MarketDepthClasses();

}  // namespace Domain
