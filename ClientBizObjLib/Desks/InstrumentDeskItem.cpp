#include "ClientBizObjLib/Desks/InstrumentDeskItem.h"

#include "ClientBizObjLib/Desks/InstrumentDesk.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Process/AddPrc.h"
#include "CoreObjLib/Process/DeletePrc.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/System/ThreadCheck.h"

namespace Desks {

InstrumentDeskItem::~InstrumentDeskItem() = default;

void InstrumentDeskItem::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Ticker);
    COLVANE_ATTR(d, Desk, Core::Meta::NotStored);
    // The item's own add and delete, bound to the desk's Items; the class
    // metadata gives them their texts and forms.
    auto add = Core::AddPrc::Create();
    add->Name = "Add InstrumentDeskItem";
    add->SetAssocAttr(&decltype(InstrumentDesk::Items)::InfoType::Instance());
    d.GetClassInfo().RegisterProcess(add);
    auto remove = Core::DeletePrc::Create();
    remove->Name = "Delete InstrumentDeskItem";
    remove->SetAssocAttr(&decltype(InstrumentDesk::Items)::InfoType::Instance());
    d.GetClassInfo().RegisterProcess(remove);
}

void InstrumentDeskItem::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    try {
        std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get();
        if (instrument && !instrument->IsExpired(Core::Now())) {
            instrument->SubscribeQuotes();
            shown_ = instrument;
            return;
        }
        // A ticker kept from a layout restored before the instruments
        // arrived is judged only against the server's complete list (that
        // of its desk's catalogue; an item of no desk keeps its ticker).
        const std::shared_ptr<InstrumentDesk> desk = Desk.Get();
        if (!instrument && !(desk && desk->IsInstrumentListLoaded()))
            return;
    }
    QV_CATCH_ALL_LOG
    Ticker.Set(nullptr);
}

void InstrumentDeskItem::ShowResolvedInstrument()
{
    std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get();
    if (!instrument || instrument == shown_.lock())
        return;
    shown_ = instrument;
    // Set again: the link notifies, and what follows it walks on to the
    // instrument's attributes.
    Ticker.Set(instrument);
}

}  // namespace Desks
