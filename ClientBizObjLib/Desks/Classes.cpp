// The registration rows of the module's classes.
#include "ClientBizObjLib/Desks/InstrumentDesk.h"
#include "ClientBizObjLib/Desks/InstrumentDeskItem.h"
#include "ClientBizObjLib/Desks/Module.h"

namespace Domain {

namespace {

using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kDesksClasses[] = {
    COLVANE_CLASS_ROW(Desks, InstrumentDeskItem, kReal, kLate),
    COLVANE_CLASS_ROW(Desks, InstrumentDesk, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> DesksClasses()
{
    return kDesksClasses;
}

}  // namespace Domain
