#pragma once
// "StopStrategies" of the strategy list: after the trader confirms the
// question, stops the selected running strategies, in list order. A stop the
// server refuses shows its reasons in a box titled with the strategy's line;
// a failure stops the walk and is the result text.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"

namespace ExecStrategy {

class StopStrategyPrc final : public Core::BizObjImpl<StopStrategyPrc, Core::IProcess> {
public:
    // The question: one line per strategy it acts on.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    // The question form, its failures shown.
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
};

}  // namespace ExecStrategy
