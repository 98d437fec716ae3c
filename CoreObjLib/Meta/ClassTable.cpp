// The program's business classes in registration order. Classes of the other
// modules join this table, in their places, as they are written.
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
    COLVANE_CLASS_ROW(Core, BizObj, kAbstract, 0),
    COLVANE_CLASS_ROW(Core, VisualAction, kAbstract, 0),
    COLVANE_CLASS_ROW(Visual, CloseFormAction, kReal, 666),
    COLVANE_CLASS_ROW(Core, IProcess, kAbstract, 0),
    COLVANE_CLASS_ROW(Core, MessageListItem, kReal, 0),
    COLVANE_CLASS_ROW(Core, MessageList, kReal, 0),
    COLVANE_CLASS_ROW(Visual, NoAction, kReal, 666),
    COLVANE_CLASS_ROW(Core, AddPrc, kReal, 0),
    COLVANE_CLASS_ROW(Core, BuildObjectPrc, kReal, 0),
    COLVANE_CLASS_ROW(Core, CopyPrc, kReal, 0),
    COLVANE_CLASS_ROW(Core, DeletePrc, kReal, 0),
    COLVANE_CLASS_ROW(Core, EditPrc, kReal, 0),
    COLVANE_CLASS_ROW(Core, FakePrc, kReal, 0),
    COLVANE_CLASS_ROW(Visual, ShowFormAction, kReal, 666),
    COLVANE_CLASS_ROW(Visual, ShowViewAction, kReal, 666),
    COLVANE_CLASS_ROW(Core, InnerProcess, kReal, 0),
};

}  // namespace

std::span<const ClassRow> ProgramClasses()
{
    return kProgramClasses;
}

}  // namespace Core::Meta
