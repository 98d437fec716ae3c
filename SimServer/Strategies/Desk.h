#pragma once
// SimServer's strategy desk: the execution strategies of the users'
// accounts, run by the server over its market and book.
//
// A strategy is kept per account: its server class, its id, its parameters
// as canonical texts (Schema.h), its status (0 new, 1 starting, 2 start
// sent, 3 running, 4 stopped, 5 done, 6 failed), its positions and working
// orders, and its latest kMaxRows log rows.
//
// Place (method 12): refused with every reason, one per text ("Account '{}'
// is not yours", "Unknown strategy class '{}'", "The strategy has no id",
// "Strategy {} exists",
// "Unknown parameter '{}'", "Parameter '{}' is set by the server", "Bad value
// '{}' for '{}'", "Unknown instrument '{}'", a bound of the server's, or a
// scripted one; at most kMaxRefusal bytes of them, the rest counted);
// accepted, the placing session gets packet 13 of kind 1000 with the whole
// map, 13 of kind 0 and the row "Placed" (15), and the owners' other
// sessions packet 22 of the account with the strategy's record alone (as a
// login lists it), then its row "Placed". A placement of an id the account already
// holds places nothing: the placing session gets the strategy as held (its
// map, status, positions and working orders), as after a login.
//
// The server's bounds, refused with a reason: kMaxLegs legs, kMaxLegName
// bytes of a leg's name, kMaxText bytes of one value, kMaxStrategies
// strategies on an account, MaxOrdersCount up to kMaxWorkingOrders (0: that
// bound). A running strategy's order past its
// working orders' bound or past kMaxOrdersPerStep in one step is refused to
// its engine, as the book refuses an order.
// Change (13): stored, echoed (kind 1000 with the stored text, and what it
// moved with it) and logged; refused (unknown name, bad value, not
// editable while running: only AutoReStart is), an error row and kind 1000
// with the value kept. An empty name and value ask for the whole map again.
// Start (14): the reasons (Place's when the account's transactions are
// off), or none and statuses 1 then 3. Stop (15): the working orders are
// cancelled, status 4. Delete (16): packet 14, or an error row while
// running; of an id the caller has no strategy of, packet 14 to the caller
// alone, so that a list that still shows it lets it go. The log (19): packet 34 with the latest rows asked for.
// Calls on another user's strategy are treated as calls on none.
//
// Running strategies work at each step of the market: their engines
// (Engine.h; one per server class, listed in Engines.cpp) place and cancel
// orders through the book, and the desk takes their fills, positions and
// the statuses they reach.
//
// Packet 22 of an account carries its strategies (Book::SetStrategiesOf),
// followed by packet 13 of each non-zero status and of each position and
// working order. What it shows is kept per strategy and replaced when that
// strategy changes: a change costs the strategy's data, not the account's.
//
// Thread-safe. Each strategy has a lock of its own, held while a call or
// its engine works on it; the desk's lock guards only which strategies
// exist and is held to find, add and remove them, never while an engine
// works. Lock order: a strategy, then the desk, then the book, then the
// server's state, then the market; the published strategies sit behind a
// lock of their own that the book takes under its lock.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Protocol/Packets/Packets.h"
#include "SimServer/Book/Book.h"
#include "SimServer/Strategies/Engine.h"

namespace SimServer::Market {
class Market;
}

namespace SimServer::Strategies {

// What the tests see of a strategy.
struct StrategyState {
    std::string Class;
    std::string Account;
    Core::Uuid Id;
    int Status = 0;
    std::map<std::string, std::string> Params;
    std::vector<ExecStrategy::StrategyLogRow> Rows;
    std::int64_t OrderId = 0;  // the latest working order's number, 0 for none
    std::vector<EngineOrder> Orders;  // the working orders, oldest first
    std::map<std::string, EnginePosition> Positions;  // by ticker
};

class Desk {
public:
    static constexpr std::size_t kMaxRows = 10000;
    // The server's bounds.
    static constexpr std::size_t kMaxLegs = 50;
    static constexpr std::size_t kMaxWorkingOrders = 1000;
    static constexpr std::size_t kMaxOrdersPerStep = 100;
    static constexpr std::size_t kMaxStrategies = 10000;  // on one account
    static constexpr std::size_t kMaxText = 4096;  // bytes of one value
    static constexpr std::size_t kMaxLegName = 64;  // bytes of a leg's name ("<leg>|Shares")
    static constexpr std::size_t kMaxRefusal = 4096;  // bytes of a refusal's reasons

    Desk(std::shared_ptr<Market::Market> market, std::shared_ptr<Book::Book> book);
    ~Desk();
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    // Set before the first call.
    void SetDeliver(Book::Deliver deliver);

    // The calls of a logged-in session.
    std::vector<std::string> Place(const Book::Caller& caller, const std::string& account,
                                   const Remote::StrategyData& data);
    void Change(const Book::Caller& caller, const Core::Uuid& id, const std::string& name, const std::string& value);
    std::vector<std::string> Start(const Book::Caller& caller, const Core::Uuid& id);
    std::vector<std::string> Stop(const Book::Caller& caller, const Core::Uuid& id);
    void Delete(const Book::Caller& caller, const Core::Uuid& id);
    void RequestLog(const Book::Caller& caller, const Core::Uuid& id, std::uint16_t lines);

    // The user may trade no more: the running strategies he placed stop,
    // each with the error row "Stopped: {why}". Gives how many stopped.
    std::size_t StopPlacedBy(const std::string& user, const std::string& why);

    // The account's strategies for its packet 22 and the packets that
    // follow it. Takes only the published copy's lock.
    Book::AccountStrategies Of(const std::string& account) const;

    // The market made a step: the running strategies work.
    void OnMarketStep();

    // The demo's strategies on SIM-01, those of each engine kind (a new
    // limit strategy and a running one, ...; nothing when the account or
    // the instruments are missing).
    void SeedDemo();
    // For a busy desk: count more strategies on SIM-01, copies of the demo's
    // strategies of the kinds that work one instrument in turn, placed and
    // started as the trader would, and made to keep working (the speed
    // test's rounds without end, the volatility kinds at half the demo's
    // volatility). Gives how many started.
    std::size_t StartDemoCopies(std::size_t count);

    // Scripting: set a strategy's status (sent as packet 13); add a row to
    // its log (sent as packet 15); refuse the next placement that passes the
    // checks with the reason, or with several reasons, one per text (after
    // that many more placements are accepted). False for an unknown
    // strategy.
    bool ForceStatus(const Core::Uuid& id, int status);
    bool AddRow(const Core::Uuid& id, const std::string& message, bool isError = false);
    // Scripting: the server sets one of a strategy's own parameters itself,
    // whatever its status (a running strategy's too): stored as its canonical
    // text, its engine told, echoed and logged as a change is. False, and
    // nothing changed, for an unknown strategy, a parameter it does not
    // have (a reported one, a missing leg's) or a value its schema refuses.
    bool SetParam(const Core::Uuid& id, const std::string& name, const std::string& value);
    void RefusePlacement(std::string reason);
    void RefusePlacement(std::vector<std::string> reasons, std::size_t after = 0);

    // Inspection.
    std::optional<StrategyState> Find(const Core::Uuid& id) const;
    std::vector<Core::Uuid> Ids(const std::string& account) const;

private:
    struct Strategy;
    class Ctx;
    class Seeder;
    struct Locked;
    using Held = std::shared_ptr<Strategy>;

    Held find(const Core::Uuid& id) const;
    // The caller's strategy, held and locked; empty (nothing locked) when
    // the caller has none of that id.
    Locked owned(const Book::Caller& caller, const Core::Uuid& id);
    // A strategy not deleted yet, held and locked; empty when none.
    Locked live(const Core::Uuid& id);
    // The strategy's bounds on a value given by the trader: a reason, or
    // empty.
    static std::string boundReason(const std::string& name, const std::string& text, const std::string& canonical);
    void stopLocked(Strategy& s, const std::string& row, bool isError);
    void rowLocked(Strategy& s, const std::string& message, bool isError, Remote::PacketList& out);
    void statusLocked(Strategy& s, int status, Remote::PacketList& out);
    void sendLocked(const Strategy& s, Remote::PacketList& out);
    void sendToLocked(const Book::Recipients& to, const Remote::PacketList& out);
    // Brings the published copy up to what changed of the strategy since
    // it was last published.
    void publishLocked(Strategy& s);
    void unpublish(Strategy& s);
    // The strategy as a login shows it: its map, status, positions, orders.
    Remote::PacketList wholeLocked(const Strategy& s) const;
    // The fills of one working order since the last call; the order leaves
    // the list at a final status.
    void takeFillsLocked(Strategy& s, std::int64_t orderId, Ctx& ctx, Remote::PacketList& out);
    void takeAllFillsLocked(Strategy& s, Ctx& ctx, Remote::PacketList& out);
    // Takes the fills, cancels what still works and takes the last fills.
    void cancelAllLocked(Strategy& s, Ctx& ctx, Remote::PacketList& out);
    // OrderShares and OrderPrice follow the latest working order in the
    // strategy's Ticker; an order in another ticker changes neither.
    void mirrorOrderLocked(Strategy& s, const std::string& ticker);
    std::string changeLegLocked(Strategy& s, const std::string& name, const std::string& value, Values& echo);
    // Stores a checked value, tells the engine and sends the echo with the
    // row "{name} set to {value}".
    void storeLocked(Strategy& s, const std::string& name, const std::string& canonical, Values echo,
                     Remote::PacketList& out);
    Book::Caller traderLocked(const Strategy& s) const;
    static Book::Caller traderOf(const Strategy& s, const std::set<std::string>& owners);

    std::shared_ptr<Market::Market> market_;
    std::shared_ptr<Book::Book> book_;
    Book::Deliver deliver_;  // set before the first call
    // Which strategies exist, which run, how many each account holds.
    mutable std::shared_mutex mutex_;
    std::map<Core::Uuid, Held> strategies_;
    std::map<Core::Uuid, Held> running_;
    // Set when running_ changes (under the unique lock); the step clears it
    // once it has taken them (under the shared lock and stepMutex_).
    bool runningChanged_ = true;
    std::map<std::string, std::size_t> perAccount_;
    struct Refusal {
        std::size_t After = 0;  // placements still accepted before it
        std::vector<std::string> Reasons;
    };
    std::vector<Refusal> refusals_;
    std::map<std::string, std::uint64_t> nextName_;  // the last number of each name prefix
    // What packet 22 shows, by account and strategy, behind a lock of its own.
    // A strategy's values by name, found by any text of the name.
    // Not noexcept on purpose: the standard library's table then keeps each
    // name's hash with it, so that a look-up (many a step for each
    // strategy) compares hashes before names instead of hashing the other
    // names of its bucket again to find where the bucket ends.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    // A value as a strategy holds it: its text, and where its copy sits
    // among the published values (kNotShown: not published yet).
    static constexpr std::size_t kNotShown = static_cast<std::size_t>(-1);
    struct HeldText {
        std::string Text;
        std::size_t ShownAt = kNotShown;
    };
    using ParamMap = std::unordered_map<std::string, HeldText, NameHash, std::equal_to<>>;
    struct Published {
        std::string Class;
        // The values by name, each at the place its strategy notes: a
        // changed value is published without a look-up by its name.
        std::vector<std::pair<std::string, std::string>> Params;
        int Status = 0;
        std::map<std::string, EnginePosition> Positions;
        std::vector<EngineOrder> Orders;
    };
    mutable std::mutex publishedMutex_;
    std::map<std::string, std::map<Core::Uuid, Published>> published_;
    // The market's steps, one at a time: the running strategies as the last
    // step took them (a strategy stopped or deleted since is skipped, and
    // let go of at the next step) and each account's owners, kept between
    // steps for their room.
    std::mutex stepMutex_;
    std::vector<Held> stepping_;
    std::map<std::string, Book::Recipients> stepOwners_;
    // The packets of one strategy's step, the list kept for its room.
    Remote::PacketList stepOut_;
};

}  // namespace SimServer::Strategies
