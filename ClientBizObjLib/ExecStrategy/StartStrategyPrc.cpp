#include "ClientBizObjLib/ExecStrategy/StartStrategyPrc.h"

#include "ClientBizObjLib/ExecStrategy/BatchCommands.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/VisualActions.h"

namespace ExecStrategy {

namespace {

bool StartTakes(IClientView& view)
{
    return view.CanStart.Get();
}

}  // namespace

Core::IBizObjPtr StartStrategyPrc::GetTargetObject(Core::ProcessCall&)
{
    return SelectedQuestion("Start this strategies?", StartTakes);
}

bool StartStrategyPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&)
{
    return StrategyProcessor::GetInstance()->CanSelectedStart.Get();
}

bool StartStrategyPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr& question, std::vector<std::string>& messages)
{
    return RunOnSelected(
        question, StartTakes, [](IClientView& view) { view.Start(StrategyLine(view)); }, messages);
}

std::shared_ptr<Core::VisualAction> StartStrategyPrc::CreateVisualAction()
{
    auto action = Core::MakeVisualAction("ShowFormAction");
    if (auto form = std::dynamic_pointer_cast<Visual::ShowFormAction>(action))
        form->ShowResult.Set(true);
    return action;
}

}  // namespace ExecStrategy
