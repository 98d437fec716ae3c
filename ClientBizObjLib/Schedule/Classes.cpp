// The registration rows of the module's classes.
#include "ClientBizObjLib/Schedule/Module.h"
#include "ClientBizObjLib/Schedule/SessionSchedule.h"

namespace Domain {

namespace {

using Core::Meta::kEarly;
using Core::Meta::kReal;

const Core::Meta::ClassRow kScheduleClasses[] = {
    COLVANE_CLASS_ROW(Remote, SessionSchedule, kReal, kEarly, Remote::SessionSchedule::kOid),
};

}  // namespace

std::span<const Core::Meta::ClassRow> ScheduleClasses()
{
    return kScheduleClasses;
}

}  // namespace Domain
