#pragma once
// "Build copy" of a strategy view: for each selected strategy, a new one of
// the same kind with a new id and the source's stored settings, placed on
// the server and then listed and selected. A copy's members (the legs of a
// multi-instrument kind) get new ids of their own. A placement the server
// refuses ends the run: its reasons are the result text, nothing more is
// listed. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"

namespace ExecStrategy {

class BuildCopyStgPrc final : public Core::BizObjImpl<BuildCopyStgPrc, Core::IProcess> {
public:
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return nullptr; }
    // At least one object selected.
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    // No form; the result text shown.
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;

    // Copies the stored attributes of the source into the destination, in
    // declaration order, each set as the trader would set it; a collection's
    // members are copied into new members with new ids.
    static void CopyPersistentAttrs(const Core::IBizObj& source, Core::IBizObj& destination);
};

}  // namespace ExecStrategy
