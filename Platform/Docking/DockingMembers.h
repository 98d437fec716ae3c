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

// The short names callers use (Ctl::FindPane, Item::Title), brought into a
// source with `using namespace Platform::Docking::MemberNames;`.
namespace Platform::Docking::MemberNames {
namespace Ctl = Members::Control;
namespace Item = Members::Item;
}  // namespace Platform::Docking::MemberNames
