#pragma once
// The option calculators' business objects and their shared pricing.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& CalculatorsModule();
std::span<const Core::Meta::ClassRow> CalculatorsClasses();

}  // namespace Domain
