#include "CoreObjLib/ProcessCall.h"

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"

namespace Core {

ProcessCall::ProcessCall(std::string className, std::vector<IBizObjPtr> selection, IBizObjPtr target,
                         std::int32_t ownerWindow)
    : className(std::move(className)),
      selection(std::move(selection)),
      target(std::move(target)),
      ownerWindow(ownerWindow)
{}

ProcessCall ProcessCall::ProcessCallForObject(std::string className, const IBizObjPtr& obj, IBizObjPtr target,
                                              std::int32_t ownerWindow)
{
    std::vector<IBizObjPtr> selection;
    if (obj)
        selection.push_back(obj);
    return ProcessCall(std::move(className), std::move(selection), std::move(target), ownerWindow);
}

Meta::IClassInfo& ProcessCall::GetClassInfo() const
{
    if (!selection.empty() && selection.front())
        return selection.front()->GetClassInfo();
    return *Meta::BizObjFactory::Instance().FindClassInfo(className, true);
}

const IBizObjPtr& ProcessCall::GetTarget()
{
    if (!target)
        target = Meta::BizObjFactory::Instance().FindClassInfo(className, true)->CreateObject(Uuid{});
    return target;
}

bool ProcessCall::Execute(const IProcessPtr& process)
{
    bool ran = false;
    try {
        if (process->IsAvailable(GetTarget(), selection)) {
            process->GetVisualAction()->Run(*this);
            ran = true;
        }
    } catch (...) {
        selection.clear();
        target.reset();
        throw;
    }
    selection.clear();
    target.reset();
    return ran;
}

bool ProcessCall::Run(std::string_view processName)
{
    return Execute(GetClassInfo().FindProcess(processName, true));
}

}  // namespace Core
