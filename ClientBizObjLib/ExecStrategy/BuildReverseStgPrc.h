#pragma once
// "Build reverse strategy" of a strategy view: for each selected strategy,
// the kind's reverse (the direction turned, see each kind's BuildReverse),
// placed on the server and then listed and selected. A kind without a
// reverse, or a placement the server refuses, ends the run with the reason
// as its result text. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"

namespace ExecStrategy {

class BuildReverseStgPrc final : public Core::BizObjImpl<BuildReverseStgPrc, Core::IProcess> {
public:
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
    // At least one object selected.
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    // No form; the result text shown.
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
};

}  // namespace ExecStrategy
