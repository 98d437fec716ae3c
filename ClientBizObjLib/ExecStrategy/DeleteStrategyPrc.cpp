#include "ClientBizObjLib/ExecStrategy/DeleteStrategyPrc.h"

#include "ClientBizObjLib/ExecStrategy/BatchCommands.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/VisualActions.h"

namespace ExecStrategy {

namespace {

// The question and the run take the same set: what the server deletes.
bool DeleteTakes(IClientView& view)
{
    return view.CanBeDeleted();
}

}  // namespace

Core::IBizObjPtr DeleteStrategyPrc::GetTargetObject(Core::ProcessCall&)
{
    return SelectedQuestion("Delete this strategies?", DeleteTakes);
}

bool DeleteStrategyPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&)
{
    return AnySelected(DeleteTakes);
}

bool DeleteStrategyPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr& question, std::vector<std::string>& messages)
{
    return RunOnSelected(
        question, DeleteTakes, [](IClientView& view) { view.Delete(); }, messages);
}

std::shared_ptr<Core::VisualAction> DeleteStrategyPrc::CreateVisualAction()
{
    auto action = Core::MakeVisualAction("ShowFormAction");
    if (auto form = std::dynamic_pointer_cast<Visual::ShowFormAction>(action))
        form->ShowResult.Set(true);
    return action;
}

}  // namespace ExecStrategy
