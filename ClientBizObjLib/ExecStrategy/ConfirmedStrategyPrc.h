#pragma once
// What the list's confirming commands ("StartStrategies", "StopStrategies",
// "DeleteStrategies") share: the question form listing the selected
// strategies the command takes, available while it lists any, and the walk
// over them once the trader confirms (BatchCommands.h). A kind names its
// question (kQuestion), which strategies it takes (Takes) and what it does
// to each (Act).
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/ExecStrategy/BatchCommands.h"
#include "CoreObjLib/IProcess.h"

namespace ExecStrategy {

template <class Self>
class ConfirmedStrategyPrc : public Core::BizObjImpl<Self, Core::IProcess> {
public:
    // The question: one line per strategy it acts on.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override
    {
        return SelectedQuestion(Self::kQuestion, &Self::Takes);
    }
    bool IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&) override
    {
        return AnySelected(&Self::Takes);
    }
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr& question, std::vector<std::string>& messages) override
    {
        return RunOnSelected(question, &Self::Takes, &Self::Act, messages);
    }
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override { return QuestionFormAction(); }
};

}  // namespace ExecStrategy
