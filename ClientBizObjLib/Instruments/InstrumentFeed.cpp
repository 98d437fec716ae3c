#include "ClientBizObjLib/Instruments/InstrumentFeed.h"

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Records.h"
#include "Protocol/Session/ServerPort.h"

namespace Remote {

RemoteDataFeed::InstrumentFeed::InstrumentFeed(const RemoteDataFeed& feed, std::uint16_t requestId,
                                               Exchange::Instrument& instrument)
    : feed_(feed), requestId_(requestId), instrument_(instrument)
{}

void RemoteDataFeed::InstrumentFeed::StartQuoteFeed()
{
    COLVANE_DCHECK_UI_THREAD();
    if (QuoteFeedOn)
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

void RemoteDataFeed::InstrumentFeed::ClearMarketDepth()
{
    if (MarketDepthOn)
        Depth.Clear();
}

void RemoteDataFeed::InstrumentFeed::Resubscribe()
{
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
