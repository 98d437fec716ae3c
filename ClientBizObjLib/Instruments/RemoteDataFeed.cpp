#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/InstrumentFeed.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"

namespace Remote {

struct RemoteDataFeed::OHLCRequest {
    OHLCSignal Signal;
};

struct RemoteDataFeed::PendingGM {
    sigslot::signal<double> Listener;
    double Multiplier = 1;
    std::chrono::steady_clock::time_point Sent;
};

void ThrowNoFreeRequestId()
{
    QV_THROW("No free request id: all 65535 are in use");
}

RemoteDataFeed::RemoteDataFeed() = default;
RemoteDataFeed::~RemoteDataFeed() = default;

void RemoteDataFeed::FeedTable::Set(std::uint16_t id, InstrumentFeed* feed, const Exchange::Instrument* instrument)
{
    if (id >= byId_.size())
        byId_.resize(std::clamp<std::size_t>(byId_.size() * 2, std::size_t{id} + 1, 0x10000));
    byId_[id] = {feed, instrument};
}

std::size_t RemoteDataFeed::FeedCount() const noexcept
{
    return feeds_.size();
}

RemoteDataFeed& RemoteDataFeed::Instance()
{
    static RemoteDataFeed feed;
    return feed;
}

void RemoteDataFeed::Init(PacketHandlerRegistry& packets, Exchange::InstrumentProvider& provider,
                          Exchange::PriceModel& prices, ServerLink server)
{
    COLVANE_DCHECK_UI_THREAD();
    packets.RegisterHandler(this, &RemoteDataFeed::OnFeed)
        .RegisterHandler(this, &RemoteDataFeed::OnInstrumentsUpdate)
        .RegisterHandler(this, &RemoteDataFeed::OnInitialInstruments)
        .RegisterHandler(this, &RemoteDataFeed::OnMarketDepthFeedCleared)
        .RegisterHandler(this, &RemoteDataFeed::OnDeleteInstrument)
        .RegisterHandler(this, &RemoteDataFeed::OnOHLC)
        .RegisterHandler(this, &RemoteDataFeed::OnDefaultInstrument)
        .RegisterHandler(this, &RemoteDataFeed::OnTradeCalendar)
        .RegisterHandler(this, &RemoteDataFeed::OnSecBoards)
        .RegisterHandler(this, &RemoteDataFeed::OnGM);
    server_ = std::move(server);
    if (initialised_)
        return;
    initialised_ = true;
    prices_ = &prices;
    prices_->SetModel(std::make_unique<Exchange::BlackScholesPriceModel>(*prices_));
    provider_ = &provider;
    provider_->ClearEnabled();
    // The server's time service drives the check; a service without timers
    // (a host that never installed it) leaves the check out, logged, and
    // the session's other subjects still register.
    try {
        timer_ = Core::GetTimeService()
                     .AddTimer(Core::Now(), boost::posix_time::minutes(1))
                     .connect([this](const Core::DateTime&) { OnTimer(); });
    } catch (const std::exception& e) {
        spdlog::warn("The one-minute market depth check is not armed: {}", e.what());
    }
}

// --- Packets -------------------------------------------------------------------

void RemoteDataFeed::OnFeed(const FeedResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    // Each entry's subscription, instrument and book lie apart from the
    // others' in memory, and in a large catalogue they are rarely in the
    // cache: they are asked for in steps ahead of the entry's turn, each
    // step reading only what the step before asked for, so that the fetches
    // overlap with the work on the entries before. Four entries ahead the
    // table's place for the request id; three ahead the subscription and
    // its instrument; two ahead its signals' first listeners and the index
    // slots of the book's levels the entry changes; one ahead those levels
    // themselves. Only what the entry touches is asked for.
    const auto& entries = packet.Subscriptions;
    const std::size_t count = entries.size();
    const auto feedAt = [&](std::size_t i) {
        return i < count ? feedsByRequestId_.Find(entries[i].RequestId) : nullptr;
    };
    const auto askSubscription = [&](std::size_t i) {
        if (const InstrumentFeed* feed = feedAt(i)) {
            feed->Prefetch();
            InstrumentFeed::PrefetchQuote(*feedsByRequestId_.InstrumentOf(entries[i].RequestId), entries[i].Tick);
        }
    };
    const auto askBook = [&](std::size_t i) {
        if (const InstrumentFeed* feed = feedAt(i)) {
            feed->PrefetchListeners();
            for (const auto& row : entries[i].Depth)
                feed->Depth.PrefetchSlot(row.first);
        }
    };
    const auto askLevels = [&](std::size_t i) {
        if (const InstrumentFeed* feed = feedAt(i))
            for (const auto& row : entries[i].Depth)
                feed->Depth.PrefetchLevel(row.first);
    };
    for (std::size_t i = 0; i < 4 && i < count; ++i)
        feedsByRequestId_.Prefetch(entries[i].RequestId);
    askSubscription(0);
    askSubscription(1);
    askSubscription(2);
    askBook(0);
    askBook(1);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 4 < count)
            feedsByRequestId_.Prefetch(entries[i + 4].RequestId);
        askSubscription(i + 3);
        askBook(i + 2);
        askLevels(i + 1);
        const FeedSubscriptionData& entry = entries[i];
        InstrumentFeed* found = feedsByRequestId_.Find(entry.RequestId);
        if (!found || !found->InstrumentAlive())
            continue;  // a subscription of another session, stopped, or of an instrument gone
        InstrumentFeed& feed = *found;
        try {
            feed.OnTick(entry.Tick);
            for (const auto& [levelId, record] : entry.Depth)
                feed.OnDepthRecord(levelId, record);
        } catch (const std::exception& e) {
            spdlog::error("Feed entry reqID={} of '{}' skipped: {}", entry.RequestId, feed.GetInstrument().Ticker.Get(),
                          e.what());
        }
    }
}

void RemoteDataFeed::OnInstrumentsUpdate(const InstrumentsUpdateResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    int counts[6] = {};
    for (const Exchange::InstrumentUpdate& update : packet.Updates) {
        std::shared_ptr<Exchange::Instrument> instrument = provider_->GetInstrument(update.Ticker, false);
        if (!instrument) {
            spdlog::info("InstrumentUpdate of unknown ticker '{}' skipped", update.Ticker);
            continue;
        }
        for (const Exchange::InstrumentFieldUpdate& field : update.Fields) {
            const double value = field.Value.ToDouble();
            switch (field.Field) {
            case Exchange::InstrumentFieldCode::PriceStepPrice: instrument->PriceStepPrice.Set(value); break;
            case Exchange::InstrumentFieldCode::Last: instrument->Last.Set(value); break;
            case Exchange::InstrumentFieldCode::PrevSettlPrice: instrument->PrevSettlPrice.Set(value); break;
            case Exchange::InstrumentFieldCode::LimitUp: instrument->LimitUp.Set(value); break;
            case Exchange::InstrumentFieldCode::LimitDown: instrument->LimitDown.Set(value); break;
            default: continue;
            }
            ++counts[field.Field];
        }
    }
    spdlog::debug("InstrumentUpdate received {} {} {} {} {}", counts[1], counts[2], counts[3], counts[4], counts[5]);
}

void RemoteDataFeed::OnInitialInstruments(const InitialInstrumentsResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    provider_->ApplyInstrumentList(packet.Instruments);
    spdlog::info("InitialInstrumentsResponse received (entries: {})", packet.Instruments.size());
}

void RemoteDataFeed::OnMarketDepthFeedCleared(const MarketDepthFeedClearedResponse&)
{
    COLVANE_DCHECK_UI_THREAD();
    for (InstrumentFeed& feed : feeds_)
        feed.ClearMarketDepth();
}

void RemoteDataFeed::OnDeleteInstrument(const DeleteInstrumentResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    if (std::shared_ptr<Exchange::Instrument> instrument = provider_->GetInstrument(packet.Ticker, false))
        provider_->DeleteInstrument(instrument);
    else
        spdlog::info("DeleteInstrument of unknown ticker '{}' skipped", packet.Ticker);
}

void RemoteDataFeed::OnOHLC(const OHLCResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    auto it = ohlcRequests_.find(packet.FeedId);
    if (it != ohlcRequests_.end())
        it->second->Signal(packet.Candles);
}

void RemoteDataFeed::OnDefaultInstrument(const DefaultInstrumentResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    std::vector<std::string> tickers;
    std::unordered_set<std::string> seen;
    for (const auto& list : packet.Lists)
        for (const std::string& ticker : list)
            if (seen.insert(ticker).second)
                tickers.push_back(ticker);
    spdlog::debug("DefaultInstrumentResponse received: {}", tickers);
    defaultInstruments_ = std::move(tickers);
    DefaultInstrumentsReceived();
}

void RemoteDataFeed::OnTradeCalendar(const TradeCalendarResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    Exchange::TradeCalendar calendar;
    calendar.CalendarTime = packet.Calendar.CalcTime;
    calendar.MinutesPerYear = packet.Calendar.YearMinutes;
    for (const auto& [date, minutes] : packet.Calendar.MinutesToExpiry)
        calendar.MinutesToExpiry.emplace(date, minutes);
    prices_->SetTradeCalendar(std::move(calendar));
    spdlog::debug("TradeCalendar received ({} entries)", packet.Calendar.MinutesToExpiry.size());
}

void RemoteDataFeed::OnSecBoards(const SecBoardsResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    Exchange::InstrumentProvider::BoardMap boards(packet.Boards.begin(), packet.Boards.end());
    provider_->SetSecBoards(boards);
    spdlog::info("SecBoardsResponse received (entries: {})", packet.Boards.size());
}

void RemoteDataFeed::OnGM(const GMResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    auto it = gmRequests_.find(packet.RequestId);
    if (it == gmRequests_.end())
        return;
    std::unique_ptr<PendingGM> pending = std::move(it->second);
    gmRequests_.erase(it);
    try {
        pending->Listener(packet.GM.ToDouble() * pending->Multiplier);
    } catch (const std::exception& e) {
        spdlog::error("GM answer {}: {}", packet.RequestId, e.what());
    }
}

// --- Subscriptions ---------------------------------------------------------------

RemoteDataFeed::InstrumentFeed& RemoteDataFeed::GetInstrumentFeed(Exchange::Instrument& instrument)
{
    COLVANE_DCHECK_UI_THREAD();
    if (auto it = feedsByInstrument_.find(&instrument); it != feedsByInstrument_.end()) {
        if (it->second->InstrumentAlive())
            return *it->second;
        // The entry's instrument is gone and this one took its place in
        // memory: it gets an entry of its own.
        feedsByInstrument_.erase(it);
    }
    const std::uint16_t id = NextRequestId(feedRequestId_, feedsByRequestId_);
    feedsByRequestId_.Set(id, nullptr, nullptr);  // room first: a failure changes nothing
    InstrumentFeed& feed = feeds_.emplace_back(*this, id, instrument);
    feedsByRequestId_.Set(id, &feed, &instrument);
    feedsByInstrument_.emplace(&instrument, &feed);
    return feed;
}

RemoteDataFeed::QuoteSignal& RemoteDataFeed::GetQuoteSignal(Exchange::Instrument& instrument)
{
    return GetInstrumentFeed(instrument).GetQuoteSignal();
}

void RemoteDataFeed::SubscribeQuotes(const std::vector<std::shared_ptr<Exchange::Instrument>>& instruments)
{
    for (const auto& instrument : instruments)
        if (instrument)
            GetInstrumentFeed(*instrument).StartQuoteFeed();
}

Exchange::MarketDepth& RemoteDataFeed::GetMarketDepth(Exchange::Instrument& instrument)
{
    return GetInstrumentFeed(instrument).GetMarketDepth();
}

void RemoteDataFeed::ForgetSentSubscriptions()
{
    COLVANE_DCHECK_UI_THREAD();
    for (InstrumentFeed& feed : feeds_)
        feed.ForgetSent();
}

void RemoteDataFeed::ResubscribeAll()
{
    COLVANE_DCHECK_UI_THREAD();
    for (InstrumentFeed& feed : feeds_)
        feed.Resubscribe();
}

void RemoteDataFeed::OnTimer()
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        for (InstrumentFeed& feed : feeds_)
            feed.CheckMarketDepthListeners();
    } catch (const std::exception& e) {
        spdlog::error("Market depth check: {}", e.what());
    }
    // A chart closed since the last start of a bar feed stops its feed here.
    StopUnusedOHLCFeeds(0);
    ExpirePendingGM(std::chrono::steady_clock::now());
}

// --- Margin and bars --------------------------------------------------------------

void RemoteDataFeed::CalcGM(double multiplier, const std::string& account,
                            const std::vector<Exchange::GMRequest>& requests, sigslot::signal<double>& listener)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::uint64_t id = ++gmRequestId_;
    auto pending = std::make_unique<PendingGM>();
    pending->Listener = std::move(listener);
    pending->Multiplier = multiplier;
    pending->Sent = std::chrono::steady_clock::now();
    gmRequests_.emplace(id, std::move(pending));
    try {
        CallServer(Port(), Calls::CalcGM{id, account, requests});
    } catch (const std::exception& e) {
        // Not sent (not connected): no answer will come, and the asker hears
        // why. The log is told once until a request goes again: when the
        // connection ends, every strategy view's waiting ask is refused in
        // the same turn.
        gmRequests_.erase(id);
        if (!gmRefusalLogged_)
            spdlog::error("CalcGM for '{}': {}", account, e.what());
        gmRefusalLogged_ = true;
        throw;
    }
    gmRefusalLogged_ = false;
}

void RemoteDataFeed::DropPendingGM()
{
    COLVANE_DCHECK_UI_THREAD();
    // Out of the table before the listeners go: dropping one may ask again.
    const auto dropped = std::move(gmRequests_);
    gmRequests_.clear();
}

void RemoteDataFeed::ExpirePendingGM(std::chrono::steady_clock::time_point now)
{
    COLVANE_DCHECK_UI_THREAD();
    // Taken out before they go: dropping a listener may send a new request.
    std::vector<std::unique_ptr<PendingGM>> expired;
    for (auto it = gmRequests_.begin(); it != gmRequests_.end();) {
        if (now - it->second->Sent < GMAnswerWait) {
            ++it;
            continue;
        }
        expired.push_back(std::move(it->second));
        it = gmRequests_.erase(it);
    }
    if (!expired.empty())
        spdlog::warn("{} margin request(s) unanswered for {} s are given up", expired.size(), GMAnswerWait.count());
}

RemoteDataFeed::OHLCSignal& RemoteDataFeed::StartOHLCFeed(Exchange::Instrument& instrument, int minutes,
                                                          std::uint16_t daysBack)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::uint16_t id = NextRequestId(ohlcRequestId_, ohlcRequests_);
    auto& request = ohlcRequests_[id];
    request = std::make_unique<OHLCRequest>();
    OHLCSignal& signal = request->Signal;
    CallServer(Port(),
               Calls::StartOHLCFeed{id, instrument.Ticker.Get(), static_cast<std::uint16_t>(minutes), daysBack});
    StopUnusedOHLCFeeds(id);
    return signal;
}

void RemoteDataFeed::StopUnusedOHLCFeeds(std::uint16_t spare)
{
    std::vector<std::uint16_t> unused;
    for (const auto& [id, request] : ohlcRequests_)
        if (id != spare && request->Signal.slot_count() == 0)
            unused.push_back(id);
    for (std::uint16_t id : unused) {
        try {
            CallServer(Port(), Calls::StopOHLCFeed{id});
        } catch (const std::exception& e) {
            spdlog::error("StopOHLCFeed {}: {}", id, e.what());
        }
        ohlcRequests_.erase(id);
    }
}

}  // namespace Remote
