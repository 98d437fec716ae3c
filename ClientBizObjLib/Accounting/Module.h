#pragma once
// Accounts, positions, money and guarantees.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& AccountingModule();
std::span<const Core::Meta::ClassRow> AccountingClasses();

}  // namespace Domain
