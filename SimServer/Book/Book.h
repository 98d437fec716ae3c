#pragma once
// SimServer's book: the users' accounts with their money, positions, orders
// and trades, the matching engine and the margin, behind the server's
// servant.
//
// Accounts. Each account has owners (the users who see and use it). At every
// login a user gets one packet 22 per account it owns (number order), each
// followed by a packet 8 with the day's fee, then one packet 28 with the
// default volatilities: the demo's when it owns the account they are linked
// to, with the ones the user saved (SetDefVolatility) over them.
//
// SetDefVolatility of an option the market lists, with both volatilities
// (percent) from 0 to MaxDefVolatility: stored for the caller's user (kept
// for the server's run) and sent as packet 28 with that one option to every
// session of the user; anything else is packet 21 with the reason to the
// calling session, and nothing is stored.
//
// Orders (PlaceOrder). Checked in this order: the account is the caller's,
// it allows transactions, the ticker is known, tradeable (not an index) and
// not expired, the shares are a whole number from 1 to MaxOrderShares either
// way, the price is positive, on the price step and within LimitDown ..
// LimitUp. A refused order is packet 11 (received) then 12 with status 8 and
// the reason; one for an account the caller does not hold goes to the
// calling session only and is not kept. An accepted order goes received
// (11), pending with its 64-bit ID (12, status 3), then fills against the
// market's book of the instrument level by level, best first, as far as its
// limit allows, one fill per order of the level it meets (Market::Match):
// per fill packet 10 (the trade), 12 (part filled with the rest, or filled),
// 9 (the position) and 8 (the account); an order that does not fill at once
// gets a packet 8 with the account's TransactionCount (accepted orders and
// cancels). What is left rests and fills when the market crosses its price
// (checked after every step of the market, oldest order first).
//
// CancelOrder of a working order: 12 with status 4 (canceling), then 5
// (canceled), then 8 with the TransactionCount. Of an unknown order, or one already canceled, filled or
// rejected: 12 with status 9 and the reason, to the calling session only; the
// order keeps its status (nothing follows a final status of an order).
//
// Money. Money = MoneyOld + realised profit or loss - fees; fees are charged
// per contract filled. Positions: one per (account, ticker), the group its
// label (set by the order that opens it). A fill that adds to a position
// averages its open price; one that reduces it realises (fill price - open
// price) / price step * step price per contract; one that turns it opens the
// rest at the fill price. VM = (mark - open price) / price step * step price
// * shares, summed over the account; GM is the scan margin of the positions
// (Margin.h; one whose instrument expired or left the market counts
// nothing); MoneyFree = Money - GM. Every VMEvery the positions whose VM
// moved go out as packet 19.
//
// CalcGM answers packet 25 with the scan margin of the entries (their price
// and flag do not change it); an account the caller does not hold, or an
// unknown or expired ticker, answers 0 and a message (packet 21).
//
// History (RequestHistory, History.h): each account keeps its states, trades
// and orders; the demo's accounts start with ten past days of them, and the
// session's fills, orders and cancels add to them. A request names one of
// the caller's accounts, or none for all of them; another user's account
// gets an empty page. RequestOrderStatusHistory answers packet 18 with the
// order's status log (empty for an order the caller does not hold).
//
// ChangePositionGroup of a position of the caller's account: packet 9 with
// the new group to the owners; else packet 21 with the reason to the caller.
// RequestExpiration of a long option position, a whole number of contracts
// from 1 to its shares: the option position falls by them and the
// underlying's position takes them at the strike (bought for a call, sold
// for a put; a turn realises its profit), packets 9, 9 and 8 to the owners;
// anything else is packet 21 with the reason to the caller.
//
// Market making: SIM-01 of the demo has obligations on four of its options.
// Every GuarantyEvery each goes out as packet 26 to the account's owners
// (quoted spread and amounts around the option's mark, against a spread of
// six price steps and ten contracts); GuarantyClearAfter after an owner's
// login the last one is cleared (its packet's ActiveSign false) and not sent
// again until the next login.
//
// Packet 22 carries the account's strategies (SetStrategiesOf); at a login
// and after EnableTransactions it is followed by their states (packets 13).
//
// EnableTransactions needs the right "accountMgr" and an account of the
// caller; refused, the caller gets packet 31 with the reason; otherwise the
// account's AllowTransaction takes the asked value and packet 22 of the
// account goes to its owners.
//
// Thread-safe. Packets leave through the delivery function, called under the
// book's lock (so that they keep their order); it must not call the book.
// Lock order: book, then the server's state, then the market.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Protocol/Packets/IPacket.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionCalls.h"
#include "SimServer/Book/MarginAnswers.h"

namespace SimServer::Market {
class Market;
}

namespace SimServer::Book {

struct BookOptions {
    std::uint64_t Seed = 1;
    // The demo's accounts SIM-01 (transactions allowed) and SIM-02 (not),
    // both held by these users; none when empty.
    std::set<std::string> DemoOwners = {"trader", "manager"};
    // The fee per contract filled.
    double Fee = 1.0;
    // Packet 19 at most this often (counted in the market's steps).
    std::chrono::milliseconds VMEvery{3000};
    // Orders above this many contracts are refused.
    double MaxOrderShares = 1000000;
    // CalcGM's answer goes out this long after the call (0: at once).
    std::chrono::milliseconds MarginAnswerDelay{0};
    // The demo's market-making obligations (packet 26) go out this often;
    // the last of them is cleared this long after its owner's login.
    std::chrono::milliseconds GuarantyEvery{2000};
    std::chrono::milliseconds GuarantyClearAfter{12000};
};

// Scripted faults of the margin answers (Book::ScriptMarginAnswer), each for
// the next CalcGM: no answer at all; the answer after Late instead of the
// delay; the answer held back until the following CalcGM's answer has gone
// out, and sent right after it.
enum class MarginFault { NoAnswer, Late, OutOfOrder };

// Who calls.
struct Caller {
    std::uint64_t Session = 0;
    std::string User;
    std::set<std::string> Rights;
};

// Where packets go: the one session when Session is set, else every
// logged-in session of these users but the session Except (when set).
struct Recipients {
    std::uint64_t Session = 0;
    std::set<std::string> Users;
    std::uint64_t Except = 0;
};
using Deliver = std::function<void(const Recipients&, const Remote::PacketList&)>;

// A copy of a packet the book makes, for each further session it goes to:
// one packet object must not be written out by two connection threads at
// once (a decimal stores its value again while it is written). Packets of
// other kinds come back as they are.
Remote::PacketPtr CopyPacket(const Remote::PacketPtr& packet);

// What an order placed for a caller came to: its number (0 when refused) and
// the reason it was refused.
struct PlacedOrder {
    std::int64_t Id = 0;
    std::string Reason;
};

// Where an order stands: its status, its fills in order (signed shares at a
// price; those from the one asked for on), how many fills it has had, and
// what is left of it (signed).
struct OrderProgress {
    int Status = 0;
    std::vector<std::pair<double, double>> Fills;  // shares, price
    std::size_t FillCount = 0;
    double Rest = 0;
};

// The strategies an account's packet 22 carries and the packets that follow
// it (their states), from the strategy desk (SimServer/Strategies).
struct AccountStrategies {
    std::vector<Remote::StrategyData> Records;
    Remote::PacketList After;
};
using StrategiesOf = std::function<AccountStrategies(const std::string& account)>;

struct NewAccount {
    std::string Number;
    std::string ClientName;
    std::set<std::string> Owners;
    double Money = 0;
    bool AllowTransaction = true;
};

class Book {
public:
    Book(BookOptions options, std::shared_ptr<Market::Market> market);
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    // Set before the first call. The strategies' source is called under the
    // book's lock each time packet 22 is made; it must not call the book.
    void SetDeliver(Deliver deliver);
    void SetStrategiesOf(StrategiesOf source);

    // Packet 22 of the account carrying these strategies alone, followed by
    // the packets given, to the recipients, in order with the account's
    // other packets. It holds the account's record and no positions, orders
    // or trades: a session that holds the account keeps its own and lists
    // the strategies. Nothing for an unknown account.
    void SendStrategies(const Recipients& to, const std::string& account, std::vector<Remote::StrategyData> strategies,
                        Remote::PacketList after);

    // The packets of a user's login. The server takes the book's lock before
    // its own and passes it here.
    std::unique_lock<std::mutex> Lock();
    Remote::PacketList LoginPackets(const std::string& user, const std::unique_lock<std::mutex>& held);

    // The calls of a logged-in session.
    PlacedOrder PlaceOrder(const Caller& caller, const Remote::Calls::PlaceOrder& call);
    void CancelOrder(const Caller& caller, const Remote::Calls::CancelOrder& call);
    void CalcGM(const Caller& caller, const Remote::Calls::CalcGM& call);
    void EnableTransactions(const Caller& caller, const Remote::Calls::EnableTransactions& call);
    void RequestHistory(const Caller& caller, const Remote::Calls::RequestHistory& call);
    void RequestOrderStatusHistory(const Caller& caller, const Remote::Calls::RequestOrderStatusHistory& call);
    void ChangePositionGroup(const Caller& caller, const Remote::Calls::ChangePositionGroup& call);
    void RequestExpiration(const Caller& caller, const Remote::Calls::RequestExpiration& call);
    void SetDefVolatility(const Caller& caller, const Remote::Calls::SetDefVolatility& call);

    // The volatilities a login of the user gets, by ticker (MMVolatility,
    // PosVolatility).
    std::map<std::string, std::pair<double, double>> DefVolatilities(const std::string& user) const;
    static constexpr double kMaxDefVolatility = 1000;

    // The market made a step: resting orders that it crosses fill, and every
    // VMEvery the variation margin goes out.
    void OnMarketStep();

    // Scripting. An empty account of the owners given (false when the number
    // is taken). The next order that passes the checks is refused with the
    // reason. The next accepted order fills at most shares at once; the rest
    // rests.
    bool AddAccount(const NewAccount& wanted);
    void ScriptRefusal(std::string reason);
    void ScriptFillLimit(double shares);
    // The next CalcGM's answer meets the fault (first in, first out); late
    // is the wait of a Late answer.
    void ScriptMarginAnswer(MarginFault fault, std::chrono::milliseconds late = std::chrono::milliseconds(0));
    void SetMarginAnswerDelay(std::chrono::milliseconds delay);
    // A packet 26 without a record to the owners of the account with the
    // market-making obligations.
    void SendGuarantyWithoutRecord();
    // A burst of packet 26: obligations of the market-making account on the
    // first count options of the market (universe order), one packet each,
    // delivered at once to the account's owners. The tickers sent, in order
    // (fewer when the market has fewer options; none without the account).
    std::vector<std::string> SendGuarantyBurst(std::size_t count);

    // Inspection: the account as packet 22 would carry it now, its fee, and
    // the shares its positions held at the start of the day (by ticker).
    std::optional<Remote::AddAccountResponse> AccountPacket(const std::string& number) const;
    // The users who hold the account (none when unknown); an order of the
    // account by its number (nullopt when unknown), with its fills from the
    // fillsFrom-th on; whether the account takes orders (false when
    // unknown); its positions as its packet 22 carries them.
    std::set<std::string> OwnersOf(const std::string& number) const;
    std::optional<OrderProgress> Progress(const std::string& number, std::int64_t id, std::size_t fillsFrom = 0) const;
    bool AllowsTransactions(const std::string& number) const;
    std::vector<Remote::PositionData> Positions(const std::string& number) const;
    double Fee(const std::string& number) const;
    std::map<std::string, double> OpeningShares(const std::string& number) const;

    // The margin of a list of entries now, as CalcGM answers it (nullopt for
    // an unknown or expired ticker).
    std::optional<double> Margin(const std::vector<Exchange::GMRequest>& entries) const;

private:
    struct Position;
    struct Order;
    struct Account;
    struct Demo;

    Account* findLocked(const std::string& number);
    const Account* findLocked(const std::string& number) const;
    Account* ownedLocked(const Caller& caller, const std::string& number);
    Remote::PacketPtr accountPacketLocked(const Account& account) const;
    // Packet 22 with the account's record alone.
    std::shared_ptr<Remote::AddAccountResponse> recordPacketLocked(const Account& account) const;
    Remote::PacketPtr updatePacketLocked(const Account& account, std::uint16_t mask) const;
    Remote::PacketPtr positionPacketLocked(const Account& account, const Position& position) const;
    void refreshAccountLocked(Account& account);
    double vmLocked(const Position& position) const;
    std::optional<double> marginLocked(const std::vector<Exchange::GMRequest>& entries) const;
    // Applies one fill to the order, its account and position; the packets
    // it makes are appended to out (when given).
    void fillLocked(Account& account, Order& order, double price, double volume, const boost::posix_time::ptime& time,
                    Remote::PacketList* out);
    void matchLocked(Account& account, Order& order, double most, Remote::PacketList& out);
    // Tells the market the rest of all the working orders of the ticker, so
    // that the depth it streams shows them (as the book starts).
    void syncRestingLocked(const std::string& ticker);
    // An order starts or stops resting in the book.
    void restLocked(Order* order);
    void unrestLocked(Order* order);
    // The resting volume the market shows at the order's price changes by
    // volume (negative: less), as the order rests, fills or goes.
    void restingChangedLocked(const Order& order, double volume);
    Remote::PacketPtr messageLocked(const std::string& text);
    Core::Uuid newUuidLocked();
    boost::posix_time::ptime nowLocked() const;
    void seedDemoLocked();
    // Ten past days of the account's history, before today.
    void seedPastLocked(Account& account, const std::vector<std::string>& tickers, std::uint64_t seed);
    // The order's present status joins its log.
    void logStatusLocked(Order& order, const boost::posix_time::ptime& time, double execShares = 0,
                         double execPrice = 0, const std::string& message = {});
    // The account's present money state joins its history.
    void recordStateLocked(Account& account, const boost::posix_time::ptime& time);
    // The obligations of the market-making account now, one packet 26 each.
    void guarantyPacketsLocked(Remote::PacketList& out);
    // One obligation of the market-making account on the ticker (k: its
    // place among the obligations); null for an unknown ticker.
    Remote::PacketPtr guarantyPacketLocked(const std::string& ticker, std::size_t k, bool active,
                                           const boost::posix_time::ptime& now);
    std::map<std::string, std::pair<double, double>> defVolatilitiesLocked(const std::string& user) const;
    bool ownsLocked(const std::string& user, const std::string& number) const;
    std::vector<Account*> historyAccountsLocked(const Caller& caller, const std::string& number);

    BookOptions options_;
    std::shared_ptr<Market::Market> market_;
    mutable std::mutex mutex_;
    Deliver deliver_;
    StrategiesOf strategiesOf_;
    std::mt19937_64 rng_;
    std::map<std::string, std::unique_ptr<Account>> accounts_;
    // Working orders, oldest first.
    std::vector<Order*> working_;
    std::vector<Order*> resting_;  // a step's copy of working_, kept for its room
    // working_ by ticker, in the same order: what one instrument's resting
    // orders are, without going through every instrument's.
    std::unordered_map<std::string, std::vector<Order*>> workingOf_;
    std::int64_t nextOrderId_ = 0;
    std::int64_t nextTradeId_ = 0;
    // Numbers of the past days' orders and trades, below today's.
    std::int64_t nextPastOrderId_ = 0;
    std::int64_t nextPastTradeId_ = 0;
    std::int32_t nextMessageId_ = 0;
    std::uint64_t steps_ = 0;
    std::vector<std::string> refusals_;
    std::optional<double> fillLimit_;
    // Packet 28: the account the default volatilities are linked to, and
    // MMVolatility and PosVolatility by option ticker.
    std::string defVolatilityAccount_;
    std::map<std::string, std::pair<double, double>> defVolatilities_;
    // What each user saved, by user, then ticker.
    std::map<std::string, std::map<std::string, std::pair<double, double>>> userVolatilities_;
    // Margin answers: the faults to come, an answer held back out of order
    // (its session and packets), and the sender of delayed answers (last,
    // so that its thread ends before the rest of the book goes).
    std::deque<std::pair<MarginFault, std::chrono::milliseconds>> marginFaults_;
    std::optional<std::pair<std::uint64_t, Remote::PacketList>> heldMarginAnswer_;
    std::unique_ptr<MarginAnswers> marginAnswers_;
    // Market making: the account, its options, the step of its owner's
    // latest login and whether the last option was cleared since.
    std::string guarantyAccount_;
    std::vector<std::string> guarantyTickers_;
    std::uint64_t guarantyLoginStep_ = 0;
    bool guarantyCleared_ = false;
};

}  // namespace SimServer::Book
