#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

void InstrumentWithOptions::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, OptionSeries).SetElementKeyAttr(&Exchange::OptionSeries::ExpDate);
    COLVANE_ATTR(d, OptionSeriesCount);
}

void InstrumentWithOptions::AddDerivedInstrument(const std::shared_ptr<Instrument>& instrument)
{
    auto option = std::dynamic_pointer_cast<Option>(instrument);
    if (!option)
        return;
    const Core::DateTime& expiry = option->ExpDate.Get();
    std::shared_ptr<Exchange::OptionSeries> series = OptionSeries.FindByKey(expiry);
    if (!series) {
        series = Exchange::OptionSeries::Create();
        series->ExpDate.Set(expiry);
        series->ParentInstrument.Set(std::static_pointer_cast<Instrument>(shared_from_this()));
        OptionSeries.AddObject(series);
        OptionSeriesCount.Set(static_cast<int>(OptionSeries.GetSize()));
    }
    series->AddOption(option);
}

void InstrumentWithOptions::RemoveDerivedInstrument(const std::shared_ptr<Instrument>& instrument)
{
    auto option = std::dynamic_pointer_cast<Option>(instrument);
    if (!option)
        return;
    std::shared_ptr<Exchange::OptionSeries> series = OptionSeries.FindByKey(option->ExpDate.Get());
    if (!series)
        return;
    series->RemoveOption(option);
    if (series->Calls.GetSize() == 0 && series->Puts.GetSize() == 0) {
        OptionSeries.DeleteObject(series);
        OptionSeriesCount.Set(static_cast<int>(OptionSeries.GetSize()));
    }
}

void InstrumentWithOptions::CreateDerivedInstruments(InstrumentProvider& provider,
                                                     const std::vector<InstrumentDataEx>& children)
{
    for (const InstrumentDataEx& child : children) {
        if (child.Type != InstrumentType::Futures) {
            CreateOptionGroup(provider, child);
            continue;
        }
        std::shared_ptr<Instrument> futures = provider.ObtainFromData(child, provider.GetSecBoardName(child.BoardCode));
        if (!futures)
            continue;
        futures->ParentInstrument.Set(std::static_pointer_cast<Instrument>(shared_from_this()));
        futures->CreateDerivedInstruments(provider, child.Derived);
        AttachDerived(provider, futures);
    }
}

void InstrumentWithOptions::CreateOptionGroup(InstrumentProvider& provider, const InstrumentDataEx& group)
{
    const std::string board = provider.GetSecBoardName(group.BoardCode);
    for (const InstrumentDataEx& child : group.Derived) {
        // An option of this underlying sent again with another strike, expiry
        // or side leaves the place it is filed under and is filed again.
        std::shared_ptr<Instrument> held = provider.GetInstrument(child.Ticker, false);
        const bool refile = held && held->GetTypeCode() == InstrumentType::Option && Derived.Find(held->GetOID()) &&
            (held->Strike.Get() != child.Strike.ToDouble() || held->ExpDate.Get() != group.ExpDate ||
             held->IsPut.Get() != group.IsPut);
        if (refile)
            RemoveDerivedInstrument(held);
        std::shared_ptr<Instrument> option = provider.ObtainFromData(child, board);
        if (!option)
            continue;
        option->IsPut.Set(group.IsPut);
        option->ExpDate.Set(group.ExpDate);
        option->PriceStep.Set(group.PriceStep.ToDouble());
        option->LotVolume.Set(group.LotVolume);
        if (refile)
            AddDerivedInstrument(option);
        // Its underlying is set as it joins Derived (or already is, when the
        // list is sent again).
        AttachDerived(provider, option);
    }
}

void InstrumentWithOptions::AttachDerived(InstrumentProvider& provider, const std::shared_ptr<Instrument>& instrument)
{
    if (!Derived.Find(instrument->GetOID()))
        Derived.AddObject(instrument);
    provider.AddInstrument(instrument, true);
}

std::shared_ptr<Exchange::OptionSeries> DefaultSeries(const InstrumentWithOptions& underlying,
                                                      const Core::DateTime& now)
{
    std::shared_ptr<Exchange::OptionSeries> live;
    for (const auto& [expiry, series] : underlying.OptionSeries) {
        if (expiry < now)
            continue;
        if (expiry.date() != now.date())
            return series;
        if (!live)
            live = series;
    }
    if (live)
        return live;
    return underlying.OptionSeries.GetSize() == 0 ? nullptr : underlying.OptionSeries.begin()->second;
}

}  // namespace Exchange
