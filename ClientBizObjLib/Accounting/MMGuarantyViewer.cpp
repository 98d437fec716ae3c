#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"

namespace Exchange {

namespace {

// A quantity travels as a decimal; the row keeps whole contracts, cut toward
// zero. One beyond 32 bits is shown at the nearest bound, and said so.
int Quantity(const MMGuaranty& record, const char* name, const Remote::Decimal& value)
{
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    const double whole = std::trunc(Remote::FromWire(value));
    if (whole >= kMin && whole <= kMax)
        return static_cast<int>(whole);
    const int bound =
        whole > kMax ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
    Core::Logging::Warn(fmt::format("M.m. guaranty {} on '{}': {} {} is shown as {}", record.Account, record.Ticker,
                                    name, value.ToString(), bound));
    return bound;
}

}  // namespace

void MMGuarantyItem::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Account);
    COLVANE_ATTR(d, Ticker);
    COLVANE_ATTR(d, SessID);
    COLVANE_ATTR(d, Spread);
    COLVANE_ATTR(d, PriceEdgeSell);
    COLVANE_ATTR(d, AmountSells);
    COLVANE_ATTR(d, PriceEdgeBuy);
    COLVANE_ATTR(d, AmountBuys);
    COLVANE_ATTR(d, MMSpread);
    COLVANE_ATTR(d, MMAmount);
    COLVANE_ATTR(d, SpreadSign);
    COLVANE_ATTR(d, AmountSign);
    COLVANE_ATTR(d, PercentTime);
    COLVANE_ATTR(d, PeriodStart);
    COLVANE_ATTR(d, PeriodEnd);
    COLVANE_ATTR(d, ActiveSign);
    COLVANE_ATTR(d, AgmtID);
    COLVANE_ATTR(d, CStrikeOffset);
}

void MMGuarantyViewer::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Items);
}

void MMGuarantyViewer::RegisterPacketHandler(Remote::PacketHandlerRegistry& packets,
                                             std::weak_ptr<InstrumentProvider> instruments)
{
    instruments_ = std::move(instruments);
    packets.RegisterHandler(this, &MMGuarantyViewer::OnUpdateMMGuaranty);
}

std::shared_ptr<MMGuarantyItem> MMGuarantyViewer::FindItem(const MMGuaranty& record, const std::string& ticker) const
{
    for (const auto& row : Items) {
        const std::shared_ptr<Instrument> instrument = row->Ticker.Get();
        if (!instrument || instrument->Ticker.Get() != ticker)
            continue;
        if (row->Account.Get() == record.Account)
            return row;
    }
    return nullptr;
}

void MMGuarantyViewer::OnUpdateMMGuaranty(const Remote::UpdateMMGuarantyResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!packet.Guaranty) {
        Core::Logging::Warn("M.m. guaranty: a packet without a record is ignored");
        return;
    }
    const MMGuaranty& record = *packet.Guaranty;
    std::shared_ptr<MMGuarantyItem> row = FindItem(record, record.Ticker);
    if (!record.ActiveSign) {
        if (row)
            Items.DeleteObject(row);
        return;
    }
    const bool created = !row;
    if (created) {
        row = std::static_pointer_cast<MMGuarantyItem>(
            Core::Meta::ClassInfo<MMGuarantyItem>::Instance().CreateObject(Core::Uuid{}));
        // An unknown ticker throws here: the row is dropped before it is
        // filled or listed.
        const std::shared_ptr<InstrumentProvider> instruments = instruments_.lock();
        if (!instruments)
            QV_THROW("Not connected to the server");
        row->Ticker.Set(instruments->GetInstrument(record.Ticker, true));
        row->Account = record.Account;
    }
    row->SessID = record.SessID;
    row->Spread = Remote::FromWire(record.Spread);
    row->PriceEdgeSell = Remote::FromWire(record.PriceEdgeSell);
    row->AmountSells = Quantity(record, "AmountSells", record.AmountSells);
    row->PriceEdgeBuy = Remote::FromWire(record.PriceEdgeBuy);
    row->AmountBuys = Quantity(record, "AmountBuys", record.AmountBuys);
    row->MMSpread = Remote::FromWire(record.MMSpread);
    row->MMAmount = Quantity(record, "MMAmount", record.MMAmount);
    row->SpreadSign = record.SpreadSign;
    row->AmountSign = record.AmountSign;
    row->PercentTime = Remote::FromWire(record.PercentTime);
    row->PeriodStart = record.PeriodStart;
    row->PeriodEnd = record.PeriodEnd;
    row->AgmtID = record.AgmtID;
    row->CStrikeOffset = Remote::FromWire(record.CStrikeOffset);
    // Listed once complete, so a view of Items sees every figure at once.
    if (created)
        Items.AddObject(row);
}

}  // namespace Exchange
