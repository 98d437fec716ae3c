#pragma once
// The simulated market behind SimServer's servant: the seeded universe
// (Universe.h), a price process over it and the quote and order-book
// subscriptions of the sessions.
//
// Prices: the index, the equity and the stand-alone futures walk on their
// price steps (a seeded random walk, one move per step at most); futures
// follow their underlying; options are valued by the program's own option
// price model on a skewed smile that drifts slowly, rounded to their step.
// Bid and ask lie a few steps apart; far out-of-the-money options bid 0;
// random trades set Last, LastVolume, LastTime, DayVolume and move the open
// interest; options send their smile volatility every few seconds.
//
// Subscriptions are kept per session and request id. What changed for a
// subscription is gathered until the session next pumps (TakeFeed): one feed
// entry per request id, the masks of its ticks or-ed, a depth level once
// with its latest values. Books have 10 levels a side under stable ids
// (bids 1 to 10, offers 11 to 20, best first); only changed levels travel.
//
// Determinism: with the same seed, options and calls (subscriptions, steps,
// scripted changes) the same ticks come out. Given a start time (Now), the
// market's clock starts there and advances one tick per step.
//
// Thread-safe: every member may be called from any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "Protocol/Packets/IPacket.h"
#include "SimServer/Market/Universe.h"

namespace Remote {
struct FeedResponse;
}

namespace SimServer::Market {

struct MarketOptions {
    std::uint64_t Seed = 1;
    // The period of the walk when the server drives it.
    std::chrono::milliseconds Tick{100};
    // Options in all (0: the standard chains); see UniverseOptions.
    std::size_t Instruments = 0;
    // Not-a-date-time: the wall clock; given: the market's own clock.
    boost::posix_time::ptime Now{};
    // How long one minute of the bar feeds lasts on the market's clock: a
    // minute, or less to have bars complete faster (their times stay on
    // the grid of their length).
    std::chrono::milliseconds BarMinute{60000};
};

// The volatility in percent of an option of strike K on an underlying at F,
// with k = ln(K / F): Level * (1 + Skew k + Curve k^2), at least 1.
struct Smile {
    double Level = 28;
    double Skew = -0.8;
    double Curve = 3;

    double At(double strike, double underlying) const;
};

// One instrument as the book sees it now (SimServer/Book).
struct InstrumentState {
    // Null for an unknown or deleted ticker; then nothing else is set.
    const SimInstrument* Instrument = nullptr;
    bool Expired = false;
    double Bid = 0, Ask = 0;
    // The mark: what the instrument is worth now (the walk's price, a
    // futures' price, an option's value on the smile rounded to its step).
    double Price = 0;
    double PrevSettl = 0;
    // The last trade's price (0 before the first).
    double Last = 0;
    // The day's price limits as packet 4 gives them.
    double LimitUp = 0, LimitDown = 0;
    // Options: their underlying's price, the smile's volatility at their
    // strike (percent) and the years left to expiry.
    double UnderlyingPrice = 0;
    double Volatility = 0;
    double Years = 0;
};

// One fill against the simulated book: a level's price and the volume taken.
struct BookFill {
    double Price = 0;
    double Volume = 0;
};

class Market {
public:
    explicit Market(MarketOptions options);
    ~Market();
    Market(const Market&) = delete;
    Market& operator=(const Market&) = delete;

    const MarketOptions& Options() const noexcept { return options_; }
    // The instruments as built; their live state is not part of it.
    const Universe& GetUniverse() const noexcept { return universe_; }
    boost::posix_time::ptime Now() const;

    // The packets of a login, in order: boards (37), trade calendar (36),
    // instruments (3), instrument fields (4), default lists (35).
    Remote::PacketList LoginPackets() const;
    Remote::PacketPtr BoardsPacket() const;
    Remote::PacketPtr InstrumentsPacket() const;

    // Subscriptions: the quotes or the book of one instrument for one
    // session, under a request id. Unknown tickers are logged and ignored; a
    // request id already in use is taken over by the new ticker; a second
    // request id for the same instrument and kind replaces the first. A
    // session holds at most kMaxSubscriptions: one more is refused (logged;
    // false), whatever its request id.
    static constexpr std::size_t kMaxSubscriptions = 5000;
    bool ManageQuoteFeed(std::uint64_t session, const std::string& ticker, std::uint16_t requestId, bool on);
    bool ManageMarketDepthFeed(std::uint64_t session, const std::string& ticker, std::uint16_t requestId, bool on);
    void DropSession(std::uint64_t session);
    // What the market holds for a session's feeds: its subscriptions, the
    // request ids they are under and the feed entries waiting for its pump.
    struct FeedCounts {
        std::size_t Subscriptions = 0;
        std::size_t RequestIds = 0;
        std::size_t Pending = 0;
    };
    FeedCounts CountFeeds(std::uint64_t session) const;
    // The session's feed gathered since its last call, or null when nothing
    // changed.
    std::shared_ptr<Remote::FeedResponse> TakeFeed(std::uint64_t session);

    // Bar feeds of a chart. StartOHLCFeed has the session's next pump carry
    // one packet 27 with the history: BarCount(minutes, daysBack) bars
    // (Bars.h), newest first, the newest closing at the current price; then
    // one packet 27 with the one bar each time a bar completes, until
    // StopOHLCFeed (or a new start under the same id). An unknown ticker
    // gets a packet with no bars and no feed. TakeOHLC empties the
    // session's waiting packets.
    void StartOHLCFeed(std::uint64_t session, std::uint16_t requestId, const std::string& ticker, int minutes,
                       int daysBack);
    void StopOHLCFeed(std::uint64_t session, std::uint16_t requestId);
    Remote::PacketList TakeOHLC(std::uint64_t session);
    std::size_t OHLCFeedCount(std::uint64_t session) const;

    // The process. Step advances it count steps (paused or not); Tick is the
    // server clock's call and steps unless paused.
    void Step(int count = 1);
    void Tick();
    void SetPaused(bool paused);
    bool Paused() const;
    std::uint64_t StepCount() const;

    // Scripting. SetPrice moves an instrument that walks (index, equity,
    // stand-alone futures; rounded to its step) and returns false for others
    // or unknown tickers; what follows it moves at the next step.
    bool SetPrice(const std::string& ticker, double price);
    double Price(const std::string& ticker) const;
    void SetSmile(const Smile& smile);
    Smile GetSmile() const;
    // Takes the instrument out of the universe (it no longer ticks nor
    // appears in packet 3; what hangs below it leaves packet 3 with it);
    // false when unknown.
    bool DeleteInstrument(const std::string& ticker);
    // Every depth subscription sends its whole book again at the next step
    // (after the server told the clients to clear their books).
    void ResendDepth();

    // The book's side (SimServer/Book). State prices an instrument nobody
    // watched yet. Match takes up to shares (whole, positive) from the other
    // side's levels, best first, while their price is not worse than the
    // limit; a level is made of orders of 1 to 3 contracts, each met a fill of
    // its own; the volume taken leaves the levels and the fills count as the
    // market's trades. Watch has the instrument priced and its book built at
    // every step from now on. The step listener runs after every step, on
    // the stepping thread, outside the market's lock.
    InstrumentState State(const std::string& ticker);
    // The users' resting orders of an instrument (the book's working
    // orders): their rest by side and price. The depth streamed shows a
    // level's volume with the resting volume at its price added; Match meets
    // only the market's own volume. Replaces what was set for the ticker.
    struct Resting {
        bool Buy = false;
        double Price = 0;
        double Volume = 0;
    };
    void SetResting(const std::string& ticker, const std::vector<Resting>& resting);
    // Adds volume (negative: takes it) to the resting volume of one price
    // of a side, as one order comes, fills or goes; a price left with none
    // leaves the side.
    void AddResting(const std::string& ticker, bool buy, double price, double volume);
    std::vector<BookFill> Match(const std::string& ticker, bool buy, double limit, double shares);
    void Watch(const std::string& ticker);
    void SetStepListener(std::function<void()> listener);

private:
    struct Live;
    struct Subscription;
    struct SessionFeed;
    struct BarFeed;

    // Subscribes the session (on) or ends its subscription of the kind
    // under the request id; false when refused.
    bool manageLocked(std::uint64_t session, const std::string& ticker, std::uint16_t requestId, bool on, bool depth);
    // Ends the kind under the request id; the subscription goes with its
    // last kind.
    void endKindLocked(SessionFeed& feed, std::uint16_t requestId, bool depth);
    void stepLocked();
    void priceLocked(std::size_t i, const boost::posix_time::ptime& now, bool trade);
    void bookLocked(std::size_t i);
    void gatherLocked(std::uint16_t requestId, Subscription& sub, SessionFeed& feed, bool volatilityDue);
    double theoLocked(std::size_t i, const boost::posix_time::ptime& now) const;
    double underlyingPriceLocked(std::size_t i) const;
    std::pair<double, double> limitsLocked(std::size_t i) const;
    void notifyStep();
    void barsLocked(const boost::posix_time::ptime& now);
    boost::posix_time::ptime nowLocked() const;
    double uniform();
    int between(int low, int high);

    MarketOptions options_;
    Universe universe_;
    mutable std::mutex mutex_;
    std::mt19937_64 rng_;
    std::vector<Live> live_;
    std::vector<bool> deleted_;
    std::vector<int> walkers_;  // the instruments that walk
    std::set<int> watched_;  // priced and booked at every step
    std::function<void()> stepListener_;
    Smile smile_;
    Smile smileCentre_;
    bool paused_ = false;
    std::uint64_t steps_ = 0;
    std::unordered_map<std::uint64_t, SessionFeed> sessions_;
    mutable Remote::PacketPtr instrumentsPacket_;  // made at first use, again after a deletion
};

}  // namespace SimServer::Market
