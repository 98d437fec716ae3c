#include "Colvane/DragDrop/DropOnInstrumentDeskPrc.h"

#include "ClientBizObjLib/Desks/InstrumentDesk.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"

namespace Desks {

namespace {

std::shared_ptr<InstrumentDesk> DeskOf(const Core::IBizObjPtr& target)
{
    auto desk = std::dynamic_pointer_cast<InstrumentDesk>(target);
    if (!desk)
        QV_THROW("Wrong object provided - {}", target ? target->GetClassName() : std::string());
    return desk;
}

}  // namespace

void DropOnInstrumentDeskPrc::DeclareAttrs(Decl& d)
{
    d.Final();
}

void DropOnInstrumentDeskPrc::CheckItem(const Core::IBizObjPtr& target, const Item&)
{
    DeskOf(target);
}

void DropOnInstrumentDeskPrc::Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double, double,
                                   const Core::IBizObjPtr&)
{
    DeskOf(target)->AddInstrument(std::dynamic_pointer_cast<Exchange::Instrument>(instrument));
}

}  // namespace Desks
