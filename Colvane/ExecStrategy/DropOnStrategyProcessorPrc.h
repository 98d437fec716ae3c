#pragma once
// "Drop" on the strategy list: the dropped instruments open the strategy
// selector, where the trader picks the account and the kind; the kind's
// "Start strategy" makes and places the strategies. The whole payload is
// read and checked before the selector is built: an unknown instrument or a
// quantity no count holds refuses the drop, and no selector opens. Confirming
// the selector itself does nothing.
#include <memory>
#include <string>
#include <vector>

#include "Colvane/DragDrop/DragPrc.h"

namespace ExecStrategy {

class DropOnStrategyProcessorPrc final : public Core::BizObjImpl<DropOnStrategyProcessorPrc, Visual::DropPrc> {
public:
    static void DeclareAttrs(Decl& d);

    // Nothing: the selector's kinds create the strategies.
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    // The selector, filled from the payload.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    // The selector's form.
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;

    // "Wrong object provided - {}" for a target other than the strategy
    // list; a quantity that is no finite number a 32-bit count holds.
    void CheckItem(const Core::IBizObjPtr& target, const Item& item) override;
    // Only checks: the selector takes the items, never this.
    void Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double shares, double price,
              const Core::IBizObjPtr& account) override;
};

}  // namespace ExecStrategy
