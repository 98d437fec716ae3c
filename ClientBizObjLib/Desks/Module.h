#pragma once
// The desks' business objects: the instrument desk (a quote board of freely
// chosen instruments) and its items.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& DesksModule();
std::span<const Core::Meta::ClassRow> DesksClasses();

}  // namespace Domain
