#pragma once
// The market-data side of the session: the catalogue's packets (boards,
// instruments, updates, deletions, default lists, the trade calendar), the
// quote and depth subscriptions of instruments with the feed packet that
// serves them, price-history requests of charts and margin requests. One
// object for the run; UI thread only (packets are handled there), no locks.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClientBizObjLib/Instruments/QuoteChange.h"
#include "Platform/Signals/Signal.h"
#include "Protocol/Packets/Decimal.h"
#include "Protocol/Session/GMRequest.h"
#include "Protocol/Session/ServerLink.h"

namespace Exchange {
class Instrument;
class InstrumentProvider;
class MarketDepth;
class PriceModel;
struct OHLCDto;
}  // namespace Exchange

namespace Remote {

class PacketHandlerRegistry;
struct InitialInstrumentsResponse;
struct InstrumentsUpdateResponse;
struct FeedResponse;
struct MarketDepthFeedClearedResponse;
struct GMResponse;
struct OHLCResponse;
struct DeleteInstrumentResponse;
struct DefaultInstrumentResponse;
struct TradeCalendarResponse;
struct SecBoardsResponse;

class RemoteDataFeed {
public:
    class InstrumentFeed;
    using QuoteSignal = sigslot::signal<const Exchange::Instrument&, const Exchange::QuoteChange&>;
    using OHLCSignal = sigslot::signal<const std::deque<Exchange::OHLCDto>&>;

    RemoteDataFeed();
    ~RemoteDataFeed();
    RemoteDataFeed(const RemoteDataFeed&) = delete;
    RemoteDataFeed& operator=(const RemoteDataFeed&) = delete;

    // The feed of the program's session.
    static RemoteDataFeed& Instance();

    // When the session is set up: registers the packet handlers and takes
    // a link to the port its calls go through; the first time also takes the catalogue
    // the packets fill and the holder of the option price model and trade
    // calendar, installs the model there, empties the catalogue's enabled
    // view and arms the one-minute check of depth listeners.
    void Init(PacketHandlerRegistry& packets, Exchange::InstrumentProvider& provider, Exchange::PriceModel& prices,
              ServerLink server);

    // Packet handlers. A record or entry that cannot be applied is logged
    // and skipped; the rest of the packet is applied.
    void OnFeed(const FeedResponse& packet);
    void OnInstrumentsUpdate(const InstrumentsUpdateResponse& packet);
    void OnInitialInstruments(const InitialInstrumentsResponse& packet);
    void OnMarketDepthFeedCleared(const MarketDepthFeedClearedResponse& packet);
    void OnDeleteInstrument(const DeleteInstrumentResponse& packet);
    void OnOHLC(const OHLCResponse& packet);
    void OnDefaultInstrument(const DefaultInstrumentResponse& packet);
    void OnTradeCalendar(const TradeCalendarResponse& packet);
    void OnSecBoards(const SecBoardsResponse& packet);
    void OnGM(const GMResponse& packet);

    // The instrument's subscription entry, made on first use (no call).
    InstrumentFeed& GetInstrumentFeed(Exchange::Instrument& instrument);
    // The signal of what each quote of the instrument changed; starts the
    // quote feed.
    QuoteSignal& GetQuoteSignal(Exchange::Instrument& instrument);
    // Starts the quote feed of each instrument that has none.
    void SubscribeQuotes(const std::vector<std::shared_ptr<Exchange::Instrument>>& instruments);
    // The book; starts the quote feed, then the depth feed.
    Exchange::MarketDepth& GetMarketDepth(Exchange::Instrument& instrument);
    // At each new login, before its packets: no subscription is sent yet.
    void ForgetSentSubscriptions();
    // At login completion: every quote subscription again, and every depth
    // subscription that is on, unless sent since the login.
    void ResubscribeAll();
    // The one-minute check: a depth feed whose book nobody watches is
    // stopped, and so is a bar feed nobody listens to any more; margin
    // requests unanswered for too long are given up.
    void OnTimer();

    // The margin of the requests of an account; the answer reaches the
    // listener's slots (taken over now) multiplied by the multiplier. A call
    // that cannot be sent throws, and nothing waits for its answer; the log
    // hears of the first of those since a request was last sent.
    void CalcGM(double multiplier, const std::string& account, const std::vector<Exchange::GMRequest>& requests,
                sigslot::signal<double>& listener);
    // The connection ended: no margin request still waiting will be answered.
    void DropPendingGM();
    // How long a margin request waits for its answer: one still unanswered
    // after it is given up (its listener dropped) at the one-minute check.
    static constexpr std::chrono::seconds GMAnswerWait{60};
    // Gives up the margin requests sent GMAnswerWait or longer before now.
    void ExpirePendingGM(std::chrono::steady_clock::time_point now);
    std::size_t PendingGMCount() const noexcept { return gmRequests_.size(); }
    // Starts a chart's bar feed; the caller connects to the returned signal
    // and drops the connection to give the request up. Requests nobody
    // listens to are stopped on the next start.
    OHLCSignal& StartOHLCFeed(Exchange::Instrument& instrument, int minutes, std::uint16_t daysBack);

    // The tickers of the server's default instrument lists, in order, each once.
    const std::vector<std::string>& DefaultInstruments() const noexcept { return defaultInstruments_; }
    // The server's default instrument lists have arrived (each packet 35).
    sigslot::signal<> DefaultInstrumentsReceived;
    std::size_t FeedCount() const noexcept;

    // The next free 16-bit request id after counter: skips 0 and ids in
    // use; "No free request id" when every id is in use.
    template <class Map>
    static std::uint16_t NextRequestId(std::uint16_t& counter, const Map& inUse);

private:
    struct OHLCRequest;
    struct PendingGM;

    void StopUnusedOHLCFeeds(std::uint16_t spare);
    // The link to the port given at Init; a call through it before Init, or
    // once the port has gone, throws "Not connected to the server".
    const ServerLink& Port() const noexcept { return server_; }

    // The subscription under each request id given out, indexed by the id
    // (ids are small and never given back): a packet's entry finds its
    // subscription with one index, with no node to chase. Beside it, the
    // address of its instrument, so that the instrument can be asked for as
    // early as the subscription.
    class FeedTable {
    public:
        InstrumentFeed* Find(std::uint16_t id) const noexcept { return id < byId_.size() ? byId_[id].feed : nullptr; }
        // Where the subscription's instrument was when the subscription was
        // made: for hints only, the instrument may be gone.
        const Exchange::Instrument* InstrumentOf(std::uint16_t id) const noexcept
        {
            return id < byId_.size() ? byId_[id].instrument : nullptr;
        }
        // Asks for the id's place in the table ahead; reads nothing.
        void Prefetch(std::uint16_t id) const noexcept
        {
            if (id < byId_.size())
                __builtin_prefetch(&byId_[id]);
        }
        std::size_t count(std::uint16_t id) const noexcept { return Find(id) ? 1 : 0; }
        void Set(std::uint16_t id, InstrumentFeed* feed, const Exchange::Instrument* instrument);

    private:
        struct Entry {
            InstrumentFeed* feed = nullptr;
            const Exchange::Instrument* instrument = nullptr;
        };
        std::vector<Entry> byId_;
    };

    std::uint16_t feedRequestId_ = 0;
    // The subscriptions in the order they were made, kept for the run, side
    // by side in memory; each stays where it was made.
    std::deque<InstrumentFeed> feeds_;
    FeedTable feedsByRequestId_;
    std::unordered_map<const Exchange::Instrument*, InstrumentFeed*> feedsByInstrument_;
    std::uint16_t ohlcRequestId_ = 0;
    std::unordered_map<std::uint16_t, std::unique_ptr<OHLCRequest>> ohlcRequests_;
    std::uint64_t gmRequestId_ = 0;
    bool gmRefusalLogged_ = false;  // a request not sent was logged, none sent since
    std::unordered_map<std::uint64_t, std::unique_ptr<PendingGM>> gmRequests_;
    std::vector<std::string> defaultInstruments_;
    Exchange::InstrumentProvider* provider_ = nullptr;
    Exchange::PriceModel* prices_ = nullptr;
    ServerLink server_;
    sigslot::scoped_connection timer_;
    bool initialised_ = false;
};

[[noreturn]] void ThrowNoFreeRequestId();

template <class Map>
std::uint16_t RemoteDataFeed::NextRequestId(std::uint16_t& counter, const Map& inUse)
{
    for (int tried = 0; tried < 0x10000; ++tried) {
        ++counter;
        if (counter != 0 && !inUse.count(counter))
            return counter;
    }
    ThrowNoFreeRequestId();
}

}  // namespace Remote
