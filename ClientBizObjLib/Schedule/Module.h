#pragma once
// The trading schedule: the session schedule the server pushes.
#include "ClientBizObjLib/DomainModule.h"

namespace Domain {

const DomainModule& ScheduleModule();
std::span<const Core::Meta::ClassRow> ScheduleClasses();

}  // namespace Domain
