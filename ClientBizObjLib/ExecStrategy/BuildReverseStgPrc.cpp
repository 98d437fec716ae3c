#include "ClientBizObjLib/ExecStrategy/BuildReverseStgPrc.h"

#include "ClientBizObjLib/ExecStrategy/BatchCommands.h"
#include "ClientBizObjLib/ExecStrategy/IClientView.h"

namespace ExecStrategy {

bool BuildReverseStgPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    return !selection.empty();
}

bool BuildReverseStgPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    return PlaceFromSelected(
        call, [](IClientView& source) { return source.BuildReverse(); }, messages);
}

std::shared_ptr<Core::VisualAction> BuildReverseStgPrc::CreateVisualAction()
{
    return ResultShowingAction();
}

}  // namespace ExecStrategy
