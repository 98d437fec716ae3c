#include "CoreObjLib/Process/FakePrc.h"

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

void FakePrc::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, VisualAction);
}

bool FakePrc::Run(ProcessCall&, const IBizObjPtr&, std::vector<std::string>&)
{
    return true;
}

IBizObjPtr FakePrc::GetTargetObject(ProcessCall& call)
{
    return call.selection.at(0);
}

bool FakePrc::IsAvailable(const IBizObjPtr&, const std::vector<IBizObjPtr>& selection)
{
    return !selection.empty();
}

void FakePrc::CheckInit()
{
    if (VisualAction.IsEmpty())
        QV_THROW("VisualAction for FakePrc '{}' object '{}' is empty", Name.Get(), GetObjectClassName());
}

std::shared_ptr<Core::VisualAction> FakePrc::CreateVisualAction()
{
    return MakeVisualAction(VisualAction.Get());
}

}  // namespace Core
