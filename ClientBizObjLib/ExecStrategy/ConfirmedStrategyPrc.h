#pragma once
// What the list's confirming commands ("StartStrategies", "StopStrategies",
// "DeleteStrategies") share: the question form listing the selected
// strategies the command takes, available while it lists any, and the walk
// over them once the trader confirms (BatchCommands.h). A kind names its
// question (kQuestion), which strategies it takes (Takes) and what it does
// to each (Act). The strategies are those of the list the command runs on
// (its call's target); with none, the command is not available and its
// question lists nothing.
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/ExecStrategy/BatchCommands.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Process/MessageList.h"

namespace ExecStrategy {

template <class Self>
class ConfirmedStrategyPrc : public Core::BizObjImpl<Self, Core::IProcess> {
public:
    // The question: one line per strategy it acts on.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override
    {
        const std::shared_ptr<StrategyProcessor> list = ListOf(call.target);
        if (!list)
            return Core::MessageList::Make(Self::kQuestion, {});
        return SelectedQuestion(*list, Self::kQuestion, &Self::Takes);
    }
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>&) override
    {
        const std::shared_ptr<StrategyProcessor> list = ListOf(target);
        return list && AnySelected(*list, &Self::Takes);
    }
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& question, std::vector<std::string>& messages) override
    {
        const std::shared_ptr<StrategyProcessor> list = ListOf(call.target);
        if (!list) {
            messages.emplace_back("No strategy list to act on");
            return false;
        }
        return RunOnSelected(*list, question, &Self::Takes, &Self::Act, messages);
    }
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override { return QuestionFormAction(); }
};

}  // namespace ExecStrategy
