// The sessions' feeds: quote and depth subscriptions, what each session is
// sent of what changed, and the charts' bar feeds.
#include "SimServer/Market/Market.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

#include "SimServer/Market/Bars.h"
#include "SimServer/Market/MarketRecords.h"

namespace SimServer::Market {

bool Market::ManageQuoteFeed(std::uint64_t session, const std::string& ticker, std::uint16_t requestId, bool on)
{
    std::lock_guard lock(mutex_);
    return manageLocked(session, ticker, requestId, on, false);
}

bool Market::ManageMarketDepthFeed(std::uint64_t session, const std::string& ticker, std::uint16_t requestId, bool on)
{
    std::lock_guard lock(mutex_);
    return manageLocked(session, ticker, requestId, on, true);
}

bool Market::manageLocked(std::uint64_t session, const std::string& ticker, std::uint16_t requestId, bool on,
                          bool depth)
{
    const char* kind = depth ? "market depth feed" : "quote feed";
    SessionFeed& feed = sessions_[session];
    if (!on) {
        endKindLocked(feed, requestId, depth);
        return true;
    }
    auto found = universe_.ByTicker.find(ticker);
    if (found == universe_.ByTicker.end() || deleted_[static_cast<std::size_t>(found->second)]) {
        spdlog::warn("SimServer: {} for unknown ticker '{}' ignored (session {}, request {})", kind, Printable(ticker),
                     session, requestId);
        return true;
    }
    const int instrument = found->second;
    std::unordered_map<int, std::uint16_t>& ids = depth ? feed.DepthIds : feed.QuoteIds;
    auto held = feed.Subscriptions.find(requestId);
    const bool takenOver = held != feed.Subscriptions.end() && held->second.Instrument != instrument;
    if (!ids.contains(instrument)) {
        // A new subscription; those the request id held end with it.
        std::size_t count = feed.QuoteIds.size() + feed.DepthIds.size();
        if (takenOver)
            count -= (held->second.Quote ? 1 : 0) + (held->second.Depth ? 1 : 0);
        if (count >= kMaxSubscriptions) {
            // Logged once until the session's next pump, however many come.
            if (!std::exchange(feed.RefusalLogged, true))
                spdlog::warn("SimServer: {} for '{}' refused: session {} holds {} subscriptions (request {})", kind,
                             Printable(ticker), session, count, requestId);
            return false;
        }
    }
    if (takenOver) {
        endKindLocked(feed, requestId, false);
        endKindLocked(feed, requestId, true);
    }
    // A second request id for the instrument's feed replaces the first.
    if (auto first = ids.find(instrument); first != ids.end() && first->second != requestId)
        endKindLocked(feed, first->second, depth);
    Subscription& sub = feed.Subscriptions[requestId];
    if (sub.Instrument != instrument) {
        sub = Subscription{};
        sub.Instrument = instrument;
        feed.Pending.erase(requestId);
    }
    ids[instrument] = requestId;
    const auto i = static_cast<std::size_t>(instrument);
    if (!depth && !sub.Quote)
        sub.SentBits = 0;  // switched on again: the whole quote
    (depth ? sub.Depth : sub.Quote) = true;
    if (!live_[i].Quoted)
        priceLocked(i, nowLocked(), false);
    if (depth && !live_[i].BookBuilt)
        bookLocked(i);
    gatherLocked(requestId, sub, feed, !depth);
    return true;
}

void Market::endKindLocked(SessionFeed& feed, std::uint16_t requestId, bool depth)
{
    if (auto it = feed.Subscriptions.find(requestId); it != feed.Subscriptions.end()) {
        Subscription& sub = it->second;
        std::unordered_map<int, std::uint16_t>& ids = depth ? feed.DepthIds : feed.QuoteIds;
        if (auto id = ids.find(sub.Instrument); id != ids.end() && id->second == requestId)
            ids.erase(id);
        if (depth) {
            sub.Depth = false;
            sub.DepthSentValid.fill(false);
        } else {
            sub.Quote = false;
        }
        if (!sub.Quote && !sub.Depth)
            feed.Subscriptions.erase(it);
    }
    // What was not yet pumped of the kind goes (depth levels of a quote that
    // ends stay: they count as sent).
    if (auto p = feed.Pending.find(requestId); p != feed.Pending.end()) {
        if (depth)
            p->second.Depth.clear();
        else
            p->second.Tick = {};
        if (p->second.Tick.Mask == 0 && p->second.Depth.empty())
            feed.Pending.erase(p);
    }
}

void Market::DropSession(std::uint64_t session)
{
    std::lock_guard lock(mutex_);
    sessions_.erase(session);
}

Market::FeedCounts Market::CountFeeds(std::uint64_t session) const
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end())
        return {};
    FeedCounts counts{0, it->second.Subscriptions.size(), it->second.Pending.size()};
    for (const auto& [id, sub] : it->second.Subscriptions)
        counts.Subscriptions += (sub.Quote ? 1 : 0) + (sub.Depth ? 1 : 0);
    return counts;
}

std::shared_ptr<Remote::FeedResponse> Market::TakeFeed(std::uint64_t session)
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end())
        return nullptr;
    it->second.RefusalLogged = false;
    if (it->second.Pending.empty())
        return nullptr;
    auto packet = std::make_shared<Remote::FeedResponse>();
    packet->Subscriptions.reserve(it->second.Pending.size());
    for (auto& [id, entry] : it->second.Pending)
        packet->Subscriptions.push_back(std::move(entry));
    it->second.Pending.clear();
    return packet;
}

// Adds to the session's pending entry of the subscription what differs from
// what it last sent.
void Market::gatherLocked(std::uint16_t requestId, Subscription& sub, SessionFeed& feed, bool volatilityDue)
{
    const auto i = static_cast<std::size_t>(sub.Instrument);
    if (deleted_[i])
        return;
    const Live& l = live_[i];
    const SimInstrument& s = universe_.Instruments[i];
    Exchange::Tick now;
    std::uint8_t mask = 0;
    if (sub.Quote) {
        using T = Exchange::Tick;
        auto differs = [&](std::uint8_t bit, const Remote::Decimal& sent, double value) {
            return !(sub.SentBits & bit) || sent != D(value);
        };
        if (s.Type != Type::Index) {
            if (differs(T::BidBit, sub.Sent.Bid, l.Bid))
                mask |= T::BidBit;
            if (differs(T::BidVolumeBit, sub.Sent.BidVolume, l.BidVolume))
                mask |= T::BidVolumeBit;
            if (differs(T::AskBit, sub.Sent.Ask, l.Ask))
                mask |= T::AskBit;
            if (differs(T::AskVolumeBit, sub.Sent.AskVolume, l.AskVolume))
                mask |= T::AskVolumeBit;
        }
        if (!(sub.SentBits & T::LastTradeBit) || sub.Sent.Last != D(l.Last) || sub.Sent.LastTime != l.LastTime ||
            sub.Sent.DayVolume != D(l.DayVolume) || sub.Sent.OpenInterest != D(l.OpenInterest))
            mask |= T::LastTradeBit;
        if (s.Type == Type::Option && volatilityDue && differs(T::VolatilityBit, sub.Sent.Volatility, l.Volatility))
            mask |= T::VolatilityBit;
        now.Bid = D(l.Bid);
        now.BidVolume = D(l.BidVolume);
        now.Ask = D(l.Ask);
        now.AskVolume = D(l.AskVolume);
        now.Last = D(l.Last);
        now.LastVolume = D(l.LastVolume);
        now.LastTime = l.LastTime;
        now.OpenInterest = D(l.OpenInterest);
        now.DayVolume = D(l.DayVolume);
        now.Volatility = D(l.Volatility);
    }
    std::vector<std::pair<std::int64_t, Exchange::MarketDepthRecord>> rows;
    if (sub.Depth && l.BookBuilt) {
        for (std::size_t k = 0; k < l.Book.size(); ++k) {
            // The users' resting orders stand in the level of their price.
            Exchange::MarketDepthRecord shown = l.Book[k];
            const auto& resting = l.Resting[shown.IsBuy ? 0 : 1];
            if (shown.Price.Count() > 0) {
                if (auto it = resting.find(shown.Price.Count()); it != resting.end())
                    shown.Volume = D(shown.Volume.ToDouble() + it->second);
            }
            if (!sub.DepthSentValid[k] || !(sub.DepthSent[k] == shown)) {
                rows.emplace_back(static_cast<std::int64_t>(k) + kFirstBidId, shown);
                sub.DepthSent[k] = shown;
                sub.DepthSentValid[k] = true;
            }
        }
    }
    if (mask == 0 && rows.empty())
        return;
    // The entry of the request id: created once per poll, masks or-ed.
    Remote::FeedSubscriptionData& entry = feed.Pending[requestId];
    entry.RequestId = requestId;
    using T = Exchange::Tick;
    if (mask & T::BidBit)
        entry.Tick.Bid = now.Bid;
    if (mask & T::BidVolumeBit)
        entry.Tick.BidVolume = now.BidVolume;
    if (mask & T::AskBit)
        entry.Tick.Ask = now.Ask;
    if (mask & T::AskVolumeBit)
        entry.Tick.AskVolume = now.AskVolume;
    if (mask & T::VolatilityBit)
        entry.Tick.Volatility = now.Volatility;
    if (mask & T::LastTradeBit) {
        entry.Tick.Last = now.Last;
        entry.Tick.LastVolume = now.LastVolume;
        entry.Tick.LastTime = now.LastTime;
        entry.Tick.OpenInterest = now.OpenInterest;
        entry.Tick.DayVolume = now.DayVolume;
    }
    entry.Tick.Mask |= mask;
    sub.SentBits |= mask;
    // Sent keeps the values of the bits that went out.
    const std::uint8_t keep = mask;
    Exchange::Tick& sent = sub.Sent;
    if (keep & T::BidBit)
        sent.Bid = now.Bid;
    if (keep & T::BidVolumeBit)
        sent.BidVolume = now.BidVolume;
    if (keep & T::AskBit)
        sent.Ask = now.Ask;
    if (keep & T::AskVolumeBit)
        sent.AskVolume = now.AskVolume;
    if (keep & T::VolatilityBit)
        sent.Volatility = now.Volatility;
    if (keep & T::LastTradeBit) {
        sent.Last = now.Last;
        sent.LastTime = now.LastTime;
        sent.DayVolume = now.DayVolume;
        sent.OpenInterest = now.OpenInterest;
    }
    for (auto& [id, record] : rows)
        entry.Depth[id] = record;
}

void Market::StartOHLCFeed(std::uint64_t session, std::uint16_t requestId, const std::string& ticker, int minutes,
                           int daysBack)
{
    std::lock_guard lock(mutex_);
    SessionFeed& feed = sessions_[session];
    feed.Bars.erase(requestId);
    auto packet = std::make_shared<Remote::OHLCResponse>();
    packet->FeedId = requestId;
    auto found = universe_.ByTicker.find(ticker);
    if (found == universe_.ByTicker.end() || deleted_[static_cast<std::size_t>(found->second)] || minutes < 1) {
        spdlog::warn("SimServer: bars of unknown ticker '{}' (session {}, request {}): an empty history",
                     Printable(ticker), session, requestId);
        feed.BarPackets.emplace_back(requestId, std::move(packet));
        return;
    }
    const auto i = static_cast<std::size_t>(found->second);
    const pt::ptime now = nowLocked();
    if (!live_[i].Quoted)
        priceLocked(i, now, false);
    const SimInstrument& s = universe_.Instruments[i];
    const double price = live_[i].Price > 0 ? live_[i].Price : s.PriceStep;
    const pt::ptime running = BarStart(now, minutes);
    const std::vector<Bar> bars = HistoryBars(options_.Seed, s.Ticker, s.PriceStep, price,
                                              running - pt::minutes(minutes), minutes, BarCount(minutes, daysBack));
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
        packet->Candles.push_back(
            Exchange::OHLCDto{D(it->Open), D(it->High), D(it->Low), D(it->Close), D(it->Volume), it->Time});
    feed.BarPackets.emplace_back(requestId, std::move(packet));
    // The running bar completes at its end on the grid, the rest of it
    // scaled to the bar minute of the options.
    BarFeed& bar = feed.Bars[requestId];
    bar.Instrument = static_cast<int>(i);
    bar.Minutes = minutes;
    bar.Start = running;
    const double left = static_cast<double>((running + pt::minutes(minutes) - now).total_milliseconds());
    const double scale = static_cast<double>(options_.BarMinute.count()) / 60000.0;
    bar.Due = now + pt::milliseconds(static_cast<std::int64_t>(std::max(1.0, left * scale)));
    bar.Open = bar.High = bar.Low = price;
}

void Market::StopOHLCFeed(std::uint64_t session, std::uint16_t requestId)
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end())
        return;
    it->second.Bars.erase(requestId);
    std::erase_if(it->second.BarPackets, [requestId](const auto& p) { return p.first == requestId; });
}

Remote::PacketList Market::TakeOHLC(std::uint64_t session)
{
    std::lock_guard lock(mutex_);
    Remote::PacketList out;
    auto it = sessions_.find(session);
    if (it == sessions_.end())
        return out;
    for (auto& [id, packet] : it->second.BarPackets)
        out.push_back(std::move(packet));
    it->second.BarPackets.clear();
    return out;
}

std::size_t Market::OHLCFeedCount(std::uint64_t session) const
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(session);
    return it == sessions_.end() ? 0 : it->second.Bars.size();
}

// Each bar feed follows its instrument's price; a bar that is due goes out
// as a packet of its own and the next one opens at its close.
void Market::barsLocked(const pt::ptime& now)
{
    constexpr int kMostBarsAStep = 1000;
    const double scale = static_cast<double>(options_.BarMinute.count()) / 60000.0;
    for (auto& [session, feed] : sessions_) {
        for (auto& [id, bar] : feed.Bars) {
            const auto i = static_cast<std::size_t>(bar.Instrument);
            if (deleted_[i])
                continue;
            const double price = live_[i].Price > 0 ? live_[i].Price : bar.Open;
            bar.High = std::max(bar.High, price);
            bar.Low = std::min(bar.Low, price);
            const auto length =
                pt::milliseconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(bar.Minutes * 60000.0 * scale)));
            for (int n = 0; n < kMostBarsAStep && now >= bar.Due; ++n) {
                auto packet = std::make_shared<Remote::OHLCResponse>();
                packet->FeedId = id;
                const double volume = between(1, 20) * std::max(1, bar.Minutes / 5);
                packet->Candles.push_back(
                    Exchange::OHLCDto{D(bar.Open), D(bar.High), D(bar.Low), D(price), D(volume), bar.Start});
                feed.BarPackets.emplace_back(id, std::move(packet));
                bar.Start += pt::minutes(bar.Minutes);
                bar.Due += length;
                bar.Open = bar.High = bar.Low = price;
            }
        }
    }
}

}  // namespace SimServer::Market
