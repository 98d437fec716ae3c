#pragma once
// "Enable transactions": asks the server to switch the selected account's
// permission to trade to the opposite of what the client shows. The new
// state comes back with the server's account packet.
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"

namespace Exchange {

class EnableTransactionsPrc final : public Core::BizObjImpl<EnableTransactionsPrc, Core::IProcess> {
public:
    // One account selected and the user manages accounts ("accountMgr").
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override { return nullptr; }
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
};

}  // namespace Exchange
