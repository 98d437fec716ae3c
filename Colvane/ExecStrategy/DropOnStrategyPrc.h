#pragma once
// "Drop" on a strategy view that takes instruments (the multi-instrument
// kinds): each dropped instrument goes to the view's InitFromDrop. All or
// nothing: a running target, an index, a quantity that no count holds, an
// instrument the strategy holds already or one the drop holds twice refuses
// the whole drop before any instrument is applied.
#include "Colvane/DragDrop/DragPrc.h"

namespace ExecStrategy {

class DropOnStrategyPrc final : public Core::BizObjImpl<DropOnStrategyPrc, Visual::DropPrc> {
public:
    static void DeclareAttrs(Decl& d);

    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    void CheckItem(const Core::IBizObjPtr& target, const Item& item) override;
    void Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double shares, double price,
              const Core::IBizObjPtr& account) override;
};

}  // namespace ExecStrategy
