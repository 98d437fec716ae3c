// The framework's business classes in registration order; the program's
// composition root (Colvane/AppClasses.cpp) lists them first.
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Process/AddPrc.h"
#include "CoreObjLib/Process/BuildObjectPrc.h"
#include "CoreObjLib/Process/CopyPrc.h"
#include "CoreObjLib/Process/DeletePrc.h"
#include "CoreObjLib/Process/EditPrc.h"
#include "CoreObjLib/Process/FakePrc.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/VisualActions.h"

namespace Core::Meta {

namespace {

const ClassRow kProgramClasses[] = {
    COLVANE_CLASS_ROW(Core, BizObj, kAbstract, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Core, VisualAction, kAbstract, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Visual, CloseFormAction, kReal, kLate),
    COLVANE_CLASS_ROW(Core, IProcess, kAbstract, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Core, MessageListItem, kReal, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Core, MessageList, kReal, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Visual, NoAction, kReal, kLate),
    COLVANE_CLASS_ROW(Core, AddPrc, kReal, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Core, BuildObjectPrc, kReal, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Core, CopyPrc, kReal, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Core, DeletePrc, kReal, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Core, EditPrc, kReal, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Core, FakePrc, kReal, kEarly).KeptAtLogin(),
    COLVANE_CLASS_ROW(Visual, ShowFormAction, kReal, kLate),
    COLVANE_CLASS_ROW(Visual, ShowViewAction, kReal, kLate),
    COLVANE_CLASS_ROW(Core, InnerProcess, kReal, kEarly).KeptAtLogin(),
};

}  // namespace

std::span<const ClassRow> ProgramClasses()
{
    return kProgramClasses;
}

}  // namespace Core::Meta
