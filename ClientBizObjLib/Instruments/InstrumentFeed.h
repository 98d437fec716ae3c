#pragma once
// The subscription entry of one instrument: the request id under which the
// server sends its ticks and depth levels, whether its quote and depth feeds
// are on, its book and its quote signal. Made on first use, kept for the run
// (listeners hold its book and signal). It does not keep its instrument: once
// the program holds the instrument no more (one the catalogue never took, such
// as a listing that had expired), the entry asks for nothing, applies nothing,
// and keeps its request id so that the server's late ticks under it are
// dropped.
#include <cstdint>
#include <memory>

#include "ClientBizObjLib/Instruments/MarketDepth.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"

namespace Core {
class IBizObj;
}

namespace Exchange {
struct Tick;
}

namespace Remote {

// Each starts on a cache line of its own, and what a feed packet's entry
// reads comes first: the book, the quote signal, the instrument and its
// liveness, four lines that the feed asks for ahead of the entry's turn;
// the rest lies after them.
class alignas(64) RemoteDataFeed::InstrumentFeed {
public:
    // Its calls go through the feed's port.
    InstrumentFeed(const RemoteDataFeed& feed, std::uint16_t requestId, Exchange::Instrument& instrument);
    InstrumentFeed(const InstrumentFeed&) = delete;
    InstrumentFeed& operator=(const InstrumentFeed&) = delete;

    Exchange::MarketDepth Depth;
    // What each quote changed on the instrument.
    RemoteDataFeed::QuoteSignal QuoteSignal;

private:
    Exchange::Instrument& instrument_;  // valid while held_ is
    std::weak_ptr<const Core::IBizObj> held_;

public:
    bool QuoteFeedOn = false;
    bool MarketDepthOn = false;

    std::uint16_t GetRequestId() const noexcept { return requestId_; }
    // Only while InstrumentAlive.
    Exchange::Instrument& GetInstrument() const noexcept { return instrument_; }
    // Whether the program still holds the instrument.
    bool InstrumentAlive() const noexcept { return !held_.expired(); }

    // Asks the server for the quotes once; a failed call leaves it off.
    void StartQuoteFeed();
    void SetMarketDepthFeed(bool on);
    // Starts the quote feed.
    RemoteDataFeed::QuoteSignal& GetQuoteSignal();
    Exchange::MarketDepth& GetMarketDepth();
    // Stops a depth feed whose book nobody watches.
    void CheckMarketDepthListeners();
    // Applies a tick with any presence bit set to the instrument, then tells
    // the quote listeners what changed, if anything.
    void OnTick(const Exchange::Tick& tick);
    void OnDepthRecord(std::int64_t levelId, const Exchange::MarketDepthRecord& record);
    // Hints that this entry's own memory is wanted soon, that of the
    // instrument's liveness and of the quote values the tick sets, and then
    // (the entry at hand) that of its signals' first listeners; none reads
    // what the hint covers.
    void Prefetch() const noexcept;
    static void PrefetchQuote(const Exchange::Instrument& instrument, const Exchange::Tick& tick) noexcept;
    void PrefetchListeners() const noexcept;
    // Empties a book whose depth feed is on.
    void ClearMarketDepth();
    // Sends the quote subscription again, and the depth one when it is on,
    // unless this login has already sent it.
    void Resubscribe();
    // A new login: nothing has been asked of its server yet.
    void ForgetSent() noexcept { quoteSent_ = depthSent_ = false; }

private:
    // Sent since the last login (a feed started before the login completes
    // is not asked for twice).
    bool quoteSent_ = false;
    bool depthSent_ = false;
    const RemoteDataFeed& feed_;
    std::uint16_t requestId_;
};

// The quote a tick carries, by its presence bits.
Exchange::QuoteUpdate ToQuoteUpdate(const Exchange::Tick& tick);

}  // namespace Remote
