#pragma once
// The member numbers of the docking control's automation objects, by object:
// Platform::Docking::Members::Control::FindPane and so on. The list is
// DockingMembers.def.
#include "Platform/Automation/Dispatch.h"

namespace Platform::Docking::Members {

#define COLVANE_DOCKING_MEMBER(object, name, number, access, arguments)                                               \
    namespace object {                                                                                                 \
    inline constexpr ::Platform::Automation::DispId name = number;                                                     \
    }
#include "Platform/Docking/DockingMembers.def"

}  // namespace Platform::Docking::Members
