#pragma once
// "Show history" of an order: points the order status history at the
// chosen order, asks the server for its statuses and shows them.
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"

namespace Exchange {

class ShowOrderStatusHistoryPrc final : public Core::BizObjImpl<ShowOrderStatusHistoryPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    // Throws "ShowOrderStatusHistoryPrc required Order" when the first
    // object chosen is not an order.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
};

}  // namespace Exchange
