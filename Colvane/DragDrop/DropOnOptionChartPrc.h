#pragma once
// "Drop" on the option chart: every dropped instrument but an index becomes
// a new working position (its shares, or 1; its price, or the instrument's
// last); a position that fails its checks is left out and its messages are
// the process's result. The chart is refreshed once, and keeps its live mode.
#include <string>
#include <vector>

#include "Colvane/DragDrop/DragPrc.h"

namespace Charts {

class OptionChart;

class DropOnOptionChartPrc final : public Core::BizObjImpl<DropOnOptionChartPrc, Visual::DropPrc> {
public:
    static void DeclareAttrs(Decl& d);

    // "Wrong object provided - {}" for a target that is no option chart.
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    void Drop(const Core::IBizObjPtr&, const Core::IBizObjPtr&, double, double, const Core::IBizObjPtr&) override {}
};

}  // namespace Charts
