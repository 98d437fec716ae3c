#pragma once
// "DeleteStrategies" of the strategy list: after the trader confirms the
// question, deletes the selected strategies that may be deleted (new,
// stopped, done or failed), the same set the question lists. A strategy
// leaves the list when the server's deletion arrives; a failure stops the
// walk and is the result text.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"

namespace ExecStrategy {

class DeleteStrategyPrc final : public Core::BizObjImpl<DeleteStrategyPrc, Core::IProcess> {
public:
    // The question: one line per strategy it acts on.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    // The question form, its failures shown.
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
};

}  // namespace ExecStrategy
