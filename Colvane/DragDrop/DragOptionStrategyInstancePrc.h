#pragma once
// "BeginDrag" of a strategy instance: one item per leg with the leg's
// ticker, its shares and its instrument's last price, without account. A
// drop sees only those items, nothing of the template or the monitor.
#include "Colvane/DragDrop/DragPrc.h"

namespace OptionStrategies {

class DragOptionStrategyInstancePrc final : public Core::BizObjImpl<DragOptionStrategyInstancePrc, Visual::DragPrc> {
public:
    static void DeclareAttrs(Decl& d);

    void AddObject(const Core::IBizObjPtr& obj) override;
};

}  // namespace OptionStrategies
