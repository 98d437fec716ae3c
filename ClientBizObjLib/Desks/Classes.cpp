// The registration rows of the module's classes.
#include "ClientBizObjLib/Desks/InstrumentDesk.h"
#include "ClientBizObjLib/Desks/InstrumentDeskItem.h"
#include "ClientBizObjLib/Desks/Module.h"
#include "ClientBizObjLib/Desks/BuildObjFromOptionDeskRowPrc.h"
#include "ClientBizObjLib/Desks/OptionDesk.h"
#include "ClientBizObjLib/Desks/OptionDeskRow.h"
#include "ClientBizObjLib/Desks/OptionDeskRowInstrument.h"
#include "ClientBizObjLib/Desks/SeriesDate.h"

namespace Domain {

namespace {

using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kDesksClasses[] = {
    COLVANE_CLASS_ROW(Desks, InstrumentDeskItem, kReal, kLate),
    COLVANE_CLASS_ROW(Desks, InstrumentDesk, kReal, kLate),
    COLVANE_CLASS_ROW(Desks, SeriesDate, kReal, kLate),
    COLVANE_CLASS_ROW(Desks, OptionDeskRowInstrument, kReal, kLate),
    COLVANE_CLASS_ROW(Desks, OptionDeskRow, kReal, kLate),
    COLVANE_CLASS_ROW(Desks, OptionDesk, kReal, kLate),
    COLVANE_CLASS_ROW(Desks, BuildObjFromOptionDeskRowPrc, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> DesksClasses()
{
    return kDesksClasses;
}

}  // namespace Domain
