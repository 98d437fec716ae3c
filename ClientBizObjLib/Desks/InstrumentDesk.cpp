#include "ClientBizObjLib/Desks/InstrumentDesk.h"

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Desks/InstrumentDeskItem.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace Desks {

namespace {

Domain::Services& PaneServices()
{
    static Domain::Services services;
    return services;
}

std::shared_ptr<InstrumentDeskItem> ItemAt(const InstrumentDesk& desk, std::size_t i)
{
    return std::static_pointer_cast<InstrumentDeskItem>(desk.Items.GetObjectAt(i));
}

}  // namespace

InstrumentDesk::InstrumentDesk() : services_(PaneServices())
{}

InstrumentDesk::~InstrumentDesk() = default;

void InstrumentDesk::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Items).SetBackRefAttr(&InstrumentDeskItem::Desk);
    COLVANE_ATTR(d, Caption);
}

void InstrumentDesk::SetPaneServices(const Domain::Services& services)
{
    PaneServices() = services;
}

std::shared_ptr<Exchange::InstrumentProvider> InstrumentDesk::Instruments() const
{
    std::shared_ptr<Exchange::InstrumentProvider> instruments =
        services_.Instruments ? services_.Instruments() : nullptr;
    if (!instruments)
        QV_THROW("Not connected to the server");
    return instruments;
}

Remote::RemoteDataFeed& InstrumentDesk::Feed() const
{
    if (!services_.Feed)
        QV_THROW("Not connected to the server");
    return services_.Feed();
}

bool InstrumentDesk::IsInstrumentListLoaded() const
{
    const std::shared_ptr<Exchange::InstrumentProvider> instruments =
        services_.Instruments ? services_.Instruments() : nullptr;
    return instruments && instruments->IsInstrumentListLoaded();
}

void InstrumentDesk::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    EnterWork();
    if (!listLoaded_.connected())
        listLoaded_ = Instruments()->InstrumentListLoaded.connect([this] {
            if (GetMode() == Core::bomWork)
                EnterWork();
        });
    if (!defaultsReceived_.connected())
        defaultsReceived_ = Feed().DefaultInstrumentsReceived.connect([this] {
            if (GetMode() == Core::bomWork)
                EnterWork();
        });
}

void InstrumentDesk::EnterWork()
{
    const std::shared_ptr<Exchange::InstrumentProvider> provider = Instruments();
    heldItems_ = heldItems_ || Items.GetCount() > 0;
    // Items whose ticker is unknown go, but only once the list is complete:
    // before that they wait for their instruments.
    if (provider->IsInstrumentListLoaded()) {
        for (std::size_t i = 0; i < Items.GetCount();) {
            std::shared_ptr<InstrumentDeskItem> item = ItemAt(*this, i);
            if (item && item->Ticker.Get()) {
                ++i;
                continue;
            }
            Items.DeleteObject(item);
        }
    }
    // Only a desk that never had items takes the server's default list: one
    // the trader emptied (deleting changes the desk's mode and back) stays so.
    if (Items.GetCount() == 0 && !heldItems_) {
        for (const std::string& ticker : Feed().DefaultInstruments()) {
            if (std::shared_ptr<Exchange::Instrument> instrument = provider->GetInstrument(ticker, false))
                AddInstrument(instrument);
            else
                spdlog::info("ticker '{}' not found", ticker);
        }
    }
    for (std::size_t i = 0; i < Items.GetCount(); ++i) {
        std::shared_ptr<InstrumentDeskItem> item = ItemAt(*this, i);
        if (std::shared_ptr<Exchange::Instrument> instrument = item->Ticker.Get()) {
            instrument->SubscribeQuotes();
            item->ShowResolvedInstrument();
        }
    }
}

void InstrumentDesk::AddInstrument(const std::shared_ptr<Exchange::Instrument>& instrument)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!instrument)
        return;
    const std::string& ticker = instrument->Ticker.GetValueRef();
    for (std::size_t i = 0; i < Items.GetCount(); ++i) {
        std::shared_ptr<Exchange::Instrument> shown = ItemAt(*this, i)->Ticker.Get();
        if (shown && shown->Ticker.GetValueRef() == ticker)
            return;
    }
    auto item = InstrumentDeskItem::Create();
    item->Ticker.Set(instrument);
    Items.AddObject(item);
    heldItems_ = true;
    item->SetMode(Core::bomWork);
}

}  // namespace Desks
