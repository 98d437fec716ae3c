#include "ClientBizObjLib/Instruments/Instrument.h"

#include <cmath>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/Equity.h"
#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/Index.h"
#include "ClientBizObjLib/Instruments/InstrumentFeed.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/RoundToStep.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

void Instrument::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);  // built from the server's records
    COLVANE_ATTR(d, Ticker);
    COLVANE_ATTR(d, FullName);
    COLVANE_ATTR(d, ParentInstrumentTicker);
    COLVANE_ATTR(d, ParentInstrument).SetKeyAttr(&Instrument::Ticker).SetSetterHook(&Instrument::OnParentInstrument);
    COLVANE_ATTR(d, Derived)
        .SetBackRefAttr(&Instrument::ParentInstrument)
        .SetAddHook(&Instrument::OnDerivedAdded)
        .SetRemoveHook(&Instrument::OnDerivedRemoved);
    COLVANE_ATTR(d, PriceStep);
    COLVANE_ATTR(d, ExpDate);
    COLVANE_ATTR(d, Strike);
    COLVANE_ATTR(d, IsPut);
    COLVANE_ATTR(d, PriceStepPrice);
    COLVANE_ATTR(d, Bid);
    COLVANE_ATTR(d, BidVolume);
    COLVANE_ATTR(d, Ask);
    COLVANE_ATTR(d, AskVolume);
    COLVANE_ATTR(d, Last);
    COLVANE_ATTR(d, LastVolume);
    COLVANE_ATTR(d, LastTime);
    COLVANE_ATTR(d, DayVolume);
    COLVANE_ATTR(d, OpenInterest);
    COLVANE_ATTR(d, Volatility);
    COLVANE_ATTR(d, OptionTypeName).SetGetterHook(&Instrument::FillOptionTypeName);
    COLVANE_ATTR(d, InstrumentTypeName).SetGetterHook(&Instrument::FillInstrumentTypeName);
    COLVANE_ATTR(d, PrevSettlPrice);
    COLVANE_ATTR(d, PriceChangePrc).SetGetterHook(&Instrument::ComputePriceChangePrc);
    COLVANE_ATTR(d, SecBoard);
    COLVANE_ATTR(d, MMVolatility);
    COLVANE_ATTR(d, PosVolatility);
    COLVANE_ATTR(d, LotVolume);
    COLVANE_ATTR(d, LimitUp);
    COLVANE_ATTR(d, LimitDown);
    COLVANE_ATTR(d, BGM);
    COLVANE_ATTR(d, StrikeT);
}

std::shared_ptr<Instrument> Instrument::CreateFromData(const InstrumentDataEx& record, const std::string& boardName)
{
    std::shared_ptr<Instrument> instrument;
    switch (record.Type) {
    case InstrumentType::Equity: instrument = Equity::Create(); break;
    case InstrumentType::Index: instrument = Index::Create(); break;
    case InstrumentType::Futures: instrument = Futures::Create(); break;
    case InstrumentType::Option: instrument = Option::Create(); break;
    default: spdlog::info("Unknown instrument type = {}", static_cast<int>(record.Type)); return nullptr;
    }
    instrument->Ticker.Set(record.Ticker);
    instrument->FullName.Set(record.FullName);
    instrument->PriceStep.Set(record.PriceStep.ToDouble());
    instrument->SecBoard.Set(boardName);
    instrument->UpdateFromData(record);
    return instrument;
}

namespace {

template <class AttrT>
void SetQuoteValue(AttrT& attr, const std::optional<double>& value, QuoteField field, QuoteFields& changed)
{
    if (value && attr.Get() != *value) {
        attr.Set(*value);
        changed |= field;
    }
}

template <class AttrT, class V>
void SetTradeValue(AttrT& attr, const V& value, QuoteField field, QuoteFields& changed)
{
    if (attr.Get() != value) {
        attr.Set(value);
        changed |= field;
    }
}

}  // namespace

QuoteChange Instrument::ApplyQuote(const QuoteUpdate& quote)
{
    QuoteChange change;
    SetQuoteValue(Bid, quote.Bid, QuoteField::Bid, change.Changed);
    SetQuoteValue(BidVolume, quote.BidVolume, QuoteField::BidVolume, change.Changed);
    SetQuoteValue(Ask, quote.Ask, QuoteField::Ask, change.Changed);
    SetQuoteValue(AskVolume, quote.AskVolume, QuoteField::AskVolume, change.Changed);
    SetQuoteValue(Volatility, quote.Volatility, QuoteField::Volatility, change.Changed);
    if (const std::optional<QuoteTrade>& trade = quote.Trade) {
        change.Trade = true;
        SetTradeValue(OpenInterest, trade->OpenInterest, QuoteField::OpenInterest, change.Changed);
        SetTradeValue(DayVolume, trade->DayVolume, QuoteField::DayVolume, change.Changed);
        SetTradeValue(Last, trade->Last, QuoteField::Last, change.Changed);
        SetTradeValue(LastVolume, trade->LastVolume, QuoteField::LastVolume, change.Changed);
        SetTradeValue(LastTime, trade->LastTime, QuoteField::LastTime, change.Changed);
        // Nothing is stored: readers recompute it through its getter.
        PriceChangePrc.SetModified(true);
    }
    return change;
}

sigslot::signal_base<std::mutex, const Instrument&, const QuoteChange&>& Instrument::GetQuoteSignal()
{
    return Remote::RemoteDataFeed::Instance().GetQuoteSignal(*this);
}

MarketDepth& Instrument::GetMarketDepth()
{
    return Remote::RemoteDataFeed::Instance().GetMarketDepth(*this);
}

void Instrument::SubscribeQuotes()
{
    Remote::RemoteDataFeed::Instance().GetInstrumentFeed(*this).StartQuoteFeed();
}

double Instrument::PriceToMoney(double amount) const
{
    const double step = PriceStep.Get();
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    return PriceStepPrice.Get() / step * amount;
}

double Instrument::RoundToPriceStep(double price) const
{
    return Core::RoundToPriceStep(price, PriceStep.Get());
}

bool IsDefaultVolatility(double value) noexcept
{
    return value >= 0 && value <= kMaxDefaultVolatility;
}

void Instrument::OnParentInstrument(std::shared_ptr<Instrument>& parent)
{
    if (parent)
        ParentInstrumentTicker.Set(parent->Ticker.Get());
}

void Instrument::OnDerivedAdded(std::shared_ptr<Instrument>& instrument)
{
    AddDerivedInstrument(instrument);
}

void Instrument::OnDerivedRemoved(std::shared_ptr<Instrument>& instrument)
{
    RemoveDerivedInstrument(instrument);
}

void Instrument::FillOptionTypeName(std::string& stored)
{
    if (stored.empty() && GetTypeCode() == InstrumentType::Option)
        stored = IsPut.Get() ? "Put" : "Call";
}

void Instrument::FillInstrumentTypeName(std::string& stored)
{
    if (!stored.empty())
        return;
    switch (GetTypeCode()) {
    case InstrumentType::Equity: stored = "Equity"; break;
    case InstrumentType::Index: stored = "Index"; break;
    case InstrumentType::Futures: stored = "Futures"; break;
    case InstrumentType::Option: stored = "Option"; break;
    default: break;
    }
}

void Instrument::ComputePriceChangePrc(double& stored)
{
    const double prev = PrevSettlPrice.Get();
    const double last = Last.Get();
    if (prev != 0 && last != 0)
        stored = (last - prev) / (prev / 100);
}

}  // namespace Exchange
