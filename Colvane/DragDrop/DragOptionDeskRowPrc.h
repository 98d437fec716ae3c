#pragma once
// Dragging from the option desk's grids: each dragged row gives the option
// of the cell in the column the drag began on (the row's column rule); a
// cell without an option gives nothing.
#include "Colvane/DragDrop/DragPrc.h"

namespace Desks {

class DragOptionDeskRowPrc final : public Core::BizObjImpl<DragOptionDeskRowPrc, Visual::DragPrc> {
public:
    static void DeclareAttrs(Decl& d);

    void AddObject(const Core::IBizObjPtr& obj) override;
};

}  // namespace Desks
