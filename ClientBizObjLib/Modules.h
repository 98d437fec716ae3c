#pragma once
// The domain modules in dependency order (a module comes after those it
// builds on).
#include <span>

#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

std::span<const DomainModule* const> Modules();

}  // namespace Domain
