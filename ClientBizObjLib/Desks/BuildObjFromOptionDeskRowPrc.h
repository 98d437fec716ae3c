#pragma once
// A row process of the option desk that opens a view of one cell's option
// (market depth, the price chart): the cell is the one of the grid column
// the process menu was opened on, by the row's column rule. The view's class
// comes from the metadata; while that class is not in the program, the
// process is not offered.
#include "CoreObjLib/Process/BuildObjectPrc.h"

namespace Desks {

class BuildObjFromOptionDeskRowPrc final : public Core::BizObjImpl<BuildObjFromOptionDeskRowPrc, Core::BuildObjectPrc> {
public:
    static void DeclareAttrs(Decl& d);

    // The new view of the chosen cell's option. "Wrong object provided - {},
    // must be OptionDeskRow" for another object; "OptionDesk row instrument
    // not found" when the column names no cell or its cell has no option.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
};

}  // namespace Desks
