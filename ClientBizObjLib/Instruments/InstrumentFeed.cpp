#include "ClientBizObjLib/Instruments/InstrumentFeed.h"

#include <cstddef>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Records.h"
#include "Protocol/Session/ServerPort.h"

namespace Remote {

RemoteDataFeed::InstrumentFeed::InstrumentFeed(const RemoteDataFeed& feed, std::uint16_t requestId,
                                               Exchange::Instrument& instrument)
    : instrument_(instrument), held_(instrument.weak_from_this()), feed_(feed), requestId_(requestId)
{}

void RemoteDataFeed::InstrumentFeed::StartQuoteFeed()
{
    COLVANE_DCHECK_UI_THREAD();
    if (QuoteFeedOn || !InstrumentAlive())
        return;
    const std::string ticker = instrument_.Ticker.Get();
    CallServer(feed_.Port(), Calls::ManageQuoteFeed{ticker, requestId_, true});
    QuoteFeedOn = true;
    quoteSent_ = true;
    spdlog::debug("{} quote feed {} reqID={}", "Start", ticker, requestId_);
}

void RemoteDataFeed::InstrumentFeed::SetMarketDepthFeed(bool on)
{
    COLVANE_DCHECK_UI_THREAD();
    if (MarketDepthOn == on)
        return;
    if (!InstrumentAlive()) {
        MarketDepthOn = false;  // nothing to ask of the server for it
        return;
    }
    const std::string ticker = instrument_.Ticker.Get();
    CallServer(feed_.Port(), Calls::ManageMarketDepthFeed{ticker, requestId_, on});
    MarketDepthOn = on;
    depthSent_ = on;
    spdlog::debug("{} market depth feed {} reqID={}", on ? "Start" : "Stop", ticker, requestId_);
}

RemoteDataFeed::QuoteSignal& RemoteDataFeed::InstrumentFeed::GetQuoteSignal()
{
    StartQuoteFeed();
    return QuoteSignal;
}

Exchange::MarketDepth& RemoteDataFeed::InstrumentFeed::GetMarketDepth()
{
    if (!MarketDepthOn) {
        StartQuoteFeed();
        SetMarketDepthFeed(true);
    }
    return Depth;
}

void RemoteDataFeed::InstrumentFeed::CheckMarketDepthListeners()
{
    if (MarketDepthOn && Depth.Changed.slot_count() == 0)
        SetMarketDepthFeed(false);
}

void RemoteDataFeed::InstrumentFeed::OnTick(const Exchange::Tick& tick)
{
    if (tick.Mask == 0)
        return;
    const Exchange::QuoteChange change = instrument_.ApplyQuote(ToQuoteUpdate(tick));
    if (!change.Empty())
        QuoteSignal(instrument_, change);
}

void RemoteDataFeed::InstrumentFeed::OnDepthRecord(std::int64_t levelId, const Exchange::MarketDepthRecord& record)
{
    Depth.Apply(levelId, record);
}

namespace {

constexpr std::size_t kLine = 64;

void PrefetchRange(const void* from, std::size_t size) noexcept
{
    const auto* first = static_cast<const char*>(from);
    for (std::size_t at = 0; at < size; at += kLine)
        __builtin_prefetch(first + at);
    __builtin_prefetch(first + size - 1);
}

}  // namespace

void RemoteDataFeed::InstrumentFeed::Prefetch() const noexcept
{
    // What an entry reads, up to the liveness of the instrument.
    const auto* from = reinterpret_cast<const char*>(this);
    const auto* to = reinterpret_cast<const char*>(&held_ + 1);
    PrefetchRange(from, static_cast<std::size_t>(to - from));
}

namespace {

// The attributes from first to last, declared side by side.
template <class First, class Last>
void PrefetchAttrs(const First& first, const Last& last) noexcept
{
    const auto* from = reinterpret_cast<const char*>(&first);
    const auto* to = reinterpret_cast<const char*>(&last + 1);
    PrefetchRange(from, static_cast<std::size_t>(to - from));
}

}  // namespace

void RemoteDataFeed::InstrumentFeed::PrefetchQuote(const Exchange::Instrument& instrument,
                                                   const Exchange::Tick& tick) noexcept
{
    using Exchange::Tick;
    // The instrument's counts sit just before it in its one allocation (the
    // liveness check reads them); then the attributes the tick's presence
    // bits say it sets: the best quote, the trade's and the volatility. A
    // hint at a wrong address costs nothing but the hint.
    const auto* object = reinterpret_cast<const char*>(&instrument);
    __builtin_prefetch(object - 2 * sizeof(void*));
    if (tick.Mask & (Tick::BidBit | Tick::BidVolumeBit | Tick::AskBit | Tick::AskVolumeBit))
        PrefetchAttrs(instrument.Bid, instrument.AskVolume);
    if (tick.Mask & Tick::LastTradeBit) {
        PrefetchAttrs(instrument.Last, instrument.OpenInterest);
        __builtin_prefetch(&instrument.PriceChangePrc);
    }
    if (tick.Mask & Tick::VolatilityBit)
        __builtin_prefetch(&instrument.Volatility);
}

void RemoteDataFeed::InstrumentFeed::PrefetchListeners() const noexcept
{
    // The listeners of both signals, which the entry is likely to raise.
    QuoteSignal.prefetch();
    Depth.Changed.prefetch();
}

void RemoteDataFeed::InstrumentFeed::ClearMarketDepth()
{
    if (MarketDepthOn)
        Depth.Clear();
}

void RemoteDataFeed::InstrumentFeed::Resubscribe()
{
    if (!InstrumentAlive())
        return;
    const std::string ticker = instrument_.Ticker.Get();
    if (!quoteSent_) {
        CallServer(feed_.Port(), Calls::ManageQuoteFeed{ticker, requestId_, true});
        quoteSent_ = true;
    }
    if (MarketDepthOn && !depthSent_) {
        CallServer(feed_.Port(), Calls::ManageMarketDepthFeed{ticker, requestId_, true});
        depthSent_ = true;
    }
}

Exchange::QuoteUpdate ToQuoteUpdate(const Exchange::Tick& tick)
{
    using Exchange::Tick;
    Exchange::QuoteUpdate quote;
    if (tick.Mask & Tick::BidBit)
        quote.Bid = tick.Bid.ToDouble();
    if (tick.Mask & Tick::BidVolumeBit)
        quote.BidVolume = tick.BidVolume.ToDouble();
    if (tick.Mask & Tick::AskBit)
        quote.Ask = tick.Ask.ToDouble();
    if (tick.Mask & Tick::AskVolumeBit)
        quote.AskVolume = tick.AskVolume.ToDouble();
    if (tick.Mask & Tick::VolatilityBit)
        quote.Volatility = tick.Volatility.ToDouble();
    if (tick.Mask & Tick::LastTradeBit)
        quote.Trade = Exchange::QuoteTrade{tick.Last.ToDouble(), tick.LastVolume.ToDouble(), tick.LastTime,
                                           tick.OpenInterest.ToDouble(), tick.DayVolume.ToDouble()};
    return quote;
}

}  // namespace Remote
