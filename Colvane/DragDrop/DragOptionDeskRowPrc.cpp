#include "Colvane/DragDrop/DragOptionDeskRowPrc.h"

#include "ClientBizObjLib/Desks/OptionDeskRow.h"
#include "ClientBizObjLib/Instruments/Instrument.h"

namespace Desks {

void DragOptionDeskRowPrc::DeclareAttrs(Decl& d)
{
    d.Final();
}

void DragOptionDeskRowPrc::AddObject(const Core::IBizObjPtr& obj)
{
    auto row = std::dynamic_pointer_cast<OptionDeskRow>(obj);
    if (!row)
        return;
    std::shared_ptr<OptionDeskRowInstrument> cell = row->Cell(OptionDeskRow::ColumnOf(DragAttrPath.Get()));
    if (!cell)
        return;
    std::shared_ptr<Exchange::Instrument> option = cell->Symbol.Get();
    if (option && !option->Ticker.Get().empty())
        AddItem(0, 0, option->Ticker.Get(), std::string());
}

}  // namespace Desks
