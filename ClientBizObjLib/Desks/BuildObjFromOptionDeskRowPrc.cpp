#include "ClientBizObjLib/Desks/BuildObjFromOptionDeskRowPrc.h"

#include "ClientBizObjLib/Desks/OptionDeskRow.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Desks {

void BuildObjFromOptionDeskRowPrc::DeclareAttrs(Decl& d)
{
    d.Final();
}

Core::IBizObjPtr BuildObjFromOptionDeskRowPrc::GetTargetObject(Core::ProcessCall& call)
{
    const Core::IBizObjPtr first = call.selection.empty() ? nullptr : call.selection.front();
    auto row = std::dynamic_pointer_cast<OptionDeskRow>(first);
    if (!row)
        QV_THROW("Wrong object provided - {}, must be OptionDeskRow", first ? first->GetClassName() : std::string());
    std::shared_ptr<OptionDeskRowInstrument> cell = row->Cell(OptionDeskRow::ColumnOf(call.text));
    // Every column alike: a cell without an option opens nothing.
    if (!cell || !cell->Symbol.Get())
        QV_THROW("OptionDesk row instrument not found");
    return BuildObject(cell);
}

bool BuildObjFromOptionDeskRowPrc::IsAvailable(const Core::IBizObjPtr& target,
                                               const std::vector<Core::IBizObjPtr>& selection)
{
    if (!Object.IsEmpty() && !Core::Meta::BizObjFactory::Instance().FindClassInfo(Object.Get(), false))
        return false;
    return BuildObjectPrc::IsAvailable(target, selection);
}

}  // namespace Desks
