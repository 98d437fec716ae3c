#pragma once
// "Show account history" of an account: points the history viewer at the
// account, chooses its money states and asks for the first page at once;
// the view then shows the viewer.
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"

namespace Exchange {

class BuildHistoryViewerPrc final : public Core::BizObjImpl<BuildHistoryViewerPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
};

}  // namespace Exchange
