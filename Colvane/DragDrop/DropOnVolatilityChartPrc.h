#pragma once
// "Drop" on the volatility chart: every dropped option adds its series, every
// dropped underlying each of its series (a series already shown adds
// nothing). An instrument without series is left out and says so in the
// process's result.
#include <string>
#include <vector>

#include "Colvane/DragDrop/DragPrc.h"

namespace Charts {

class DropOnVolatilityChartPrc final : public Core::BizObjImpl<DropOnVolatilityChartPrc, Visual::DropPrc> {
public:
    static void DeclareAttrs(Decl& d);

    // "Wrong object provided - {}" for a target that is no volatility chart.
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    void Drop(const Core::IBizObjPtr&, const Core::IBizObjPtr&, double, double, const Core::IBizObjPtr&) override {}
};

}  // namespace Charts
