#include "CoreObjLib/Process/InnerProcess.h"

#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Core {

namespace DoFuncProxy {

void ThrowWrongObject(const IBizObj& obj, const Meta::IClassInfo& expected)
{
    QV_THROW("Inner process of class '{}' called on object of class '{}'", expected.GetName(), obj.GetClassName());
}

}  // namespace DoFuncProxy

InnerProcess::~InnerProcess()
{
    isAvailable_.reset();
    do_.reset();
}

bool InnerProcess::Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages)
{
    if (!do_)
        CheckInit();  // throws
    return do_->Do(call, obj, messages);
}

IBizObjPtr InnerProcess::GetTargetObject(ProcessCall& call)
{
    const Meta::IClassInfo* owner = GetObjectClassInfo();
    if (call.selection.empty()) {
        const IBizObjPtr& target = call.GetTarget();
        if (target && owner && target->GetClassInfo().IsKindOf(*owner))
            return target;
        QV_THROW("Wrong process '{}' initialization", Name.Get());
    }
    const IBizObjPtr& first = call.selection.front();
    if (first && owner && first->GetClassInfo().IsKindOf(*owner))
        return first;
    const IBizObjPtr& target = call.GetTarget();
    if (target && &target->GetClassInfo() == owner)
        return target;
    QV_THROW("Wrong process '{}' initialization", Name.Get());
}

bool InnerProcess::IsAvailable(const IBizObjPtr& target, const std::vector<IBizObjPtr>& selection)
{
    if (!selection.empty())
        return isAvailable_ ? isAvailable_->IsAvailable(selection.front()) : true;
    if (!target)
        return false;
    const Meta::IClassInfo* owner = GetObjectClassInfo();
    return owner && target->GetClassInfo().IsKindOf(*owner);
}

void InnerProcess::CheckInit()
{
    if (!do_)
        QV_THROW("Wrong innerprocess initialization! SetDo() must be called. Process '{}', object '{}'", Name.Get(),
                 GetObjectClassName());
}

std::shared_ptr<VisualAction> InnerProcess::CreateVisualAction()
{
    if (visualActionClass.empty())
        return nullptr;
    return MakeVisualAction(visualActionClass);
}

}  // namespace Core
