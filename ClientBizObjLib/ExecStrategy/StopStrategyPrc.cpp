#include "ClientBizObjLib/ExecStrategy/StopStrategyPrc.h"

#include "ClientBizObjLib/ExecStrategy/BatchCommands.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/VisualActions.h"

namespace ExecStrategy {

namespace {

bool StopTakes(IClientView& view)
{
    return view.CanStop.Get();
}

}  // namespace

Core::IBizObjPtr StopStrategyPrc::GetTargetObject(Core::ProcessCall&)
{
    return SelectedQuestion("Stop this strategies?", StopTakes);
}

bool StopStrategyPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&)
{
    return StrategyProcessor::GetInstance()->CanSelectedStop.Get();
}

bool StopStrategyPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr& question, std::vector<std::string>& messages)
{
    return RunOnSelected(
        question, StopTakes, [](IClientView& view) { view.Stop(StrategyLine(view)); }, messages);
}

std::shared_ptr<Core::VisualAction> StopStrategyPrc::CreateVisualAction()
{
    auto action = Core::MakeVisualAction("ShowFormAction");
    if (auto form = std::dynamic_pointer_cast<Visual::ShowFormAction>(action))
        form->ShowResult.Set(true);
    return action;
}

}  // namespace ExecStrategy
