#pragma once
// The trader's orders and trades on the client, and the one way to place and
// cancel orders. It keeps the working orders (ActiveOrders), the last 50
// finished ones (OldOrders) and the last 50 trades (Trades), applies the
// server's order and trade packets (10, 11, 12) and the orders and trades of
// each arriving account (22, after the accounts' own handler), and empties
// itself at every login.
//
// Its calls go through the server port the session's install gives it, and
// each order it files can cancel itself through it.
//
// Own volume: for each ticker that a listener asked about, the sum of the
// remaining shares of the active orders at one price (one point of the
// six-place grid) is sent as (price, volume) once per turn of the UI loop
// for each price where it may have changed during that turn: a burst of
// order packets costs one pass over the active orders, not one each.
// Without a loop (tests, tools) it is sent at once.
//
// UI thread only (packets are handled there); no locks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>
#include <unordered_set>

#include "ClientBizObjLib/Execution/ClientOrder.h"
#include "ClientBizObjLib/Execution/OrderCheck.h"
#include "ClientBizObjLib/Execution/Trade.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Ui/UiPoster.h"
#include "Protocol/Session/ServerLink.h"

namespace Remote {
class PacketHandlerRegistry;
struct AddTradeResponse;
struct AddOrderResponse;
struct UpdateOrderResponse;
struct AddAccountResponse;
}  // namespace Remote

namespace Exchange {

struct FullOrderData;
struct TradeData;

// A trader's order the client refuses before sending:
// field says which field holds the fault; the text is the trader's reason.
class OrderRefused : public std::runtime_error {
public:
    explicit OrderRefused(const OrderRefusal& refusal) : std::runtime_error(refusal.text), field(refusal.field) {}
    OrderRefusal::Field field;
};

class OrderProcessor final : public Core::BizObjImpl<OrderProcessor, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b1";
    // OldOrders and Trades keep this many, dropping the oldest.
    static constexpr std::size_t kListBound = 50;

    using OwnVolumeListener = std::function<void(double price, double volume)>;

    Core::One2ManyAssocAttr<OrderProcessor, Trade, 0> Trades;
    Core::One2ManyAssocAttr<OrderProcessor, ClientOrder, 1> ActiveOrders;
    Core::One2ManyAssocAttr<OrderProcessor, ClientOrder, 2> OldOrders;

    OrderProcessor();
    ~OrderProcessor() override;
    static void DeclareAttrs(Decl& d);

    // Registers the handlers of packets 11, 12, 10 and 22, in that order,
    // and takes the link to the port its calls go through.
    void RegisterPacketHandlers(Remote::PacketHandlerRegistry& packets, Remote::ServerLink server);

    // Packet 22: an account that may trade hands over the orders of both its
    // lists (first list, then second, each in packet order) and its trades,
    // each trade once for as long as the account stays (a record the client
    // cannot take is logged and skipped); an account that may not trade
    // loses its orders and trades.
    void OnAddAccount(const Remote::AddAccountResponse& packet);

    // Packet 11, and each order record of an arriving account: the order is
    // filed among the active or the old orders by its status, then the own
    // volume at its price is sent. A record whose status is outside 0 to 9
    // throws and files nothing.
    void AddOrder(const FullOrderData& record);
    void AddOrder(const Remote::AddOrderResponse& packet);
    // Packet 12: the status change of an active order (others are ignored);
    // a finished order moves to the old orders.
    void UpdateOrder(const Core::Uuid& oid, const std::string& message, std::int64_t id, std::int32_t status,
                     double sharesRest);
    void UpdateOrder(const Remote::UpdateOrderResponse& packet);
    // Packet 10, and each trade record of an arriving account (its number
    // given). A trade whose account and non-zero ID a held trade has already
    // is not added again (an account's trades come again with its packet).
    void AddTrade(const std::string& account, const TradeData& record);
    void AddTrade(const Remote::AddTradeResponse& packet);
    // Drops every order and trade of the account with this number; the own
    // volume at each removed active order's price is sent again. Its trades
    // may be handed over again by a later account packet.
    void RemoveAccount(const std::string& accountNumber);
    // Empties every list (a new login); listeners get volume 0 at every price
    // where an active order stood. Their connections stay.
    void Clear();

    // Sends one order to the server; negative shares sell. A price or a
    // quantity that is not finite or beyond the six-place decimal, or
    // shares that are not whole, throw Core::DecimalError before anything
    // is sent; a call that cannot be written (no port, or one without a
    // session) throws. Nothing else is judged here: the server decides.
    void PlaceOrder(const std::string& account, const std::string& ticker, const std::string& group,
                    const std::string& comment, double price, double shares);

    // What the server says when it refuses an order the trader placed.
    using RefusalListener = std::function<void(const std::string& reason)>;
    // The order of a trader's order entry: first what the client can judge
    // (CheckOrder with the instrument's price step), whose refusal throws
    // OrderRefused with its field and nothing is sent; then the order as
    // above. When the server refuses the order, onRefused (if any) gets its
    // reason on the UI thread; the order is known by its account, ticker,
    // price, shares and comment as the server files it back.
    void PlaceOrder(const std::string& account, const Instrument& instrument, const std::string& group,
                    const std::string& comment, double price, double shares, RefusalListener onRefused = {});
    // Asks the server to cancel the order with this number.
    void CancelOrder(const std::string& account, std::int64_t orderId);
    // Cancels every active order of the ticker that the server can cancel
    // (pending or part filled, with its number); the others are logged and
    // skipped. The first failing call ends it with its error.
    void CancelTickerOrders(const std::string& ticker, const std::string& source);

    // Connects the listener to the ticker's own volume and sends it, to this
    // listener alone and at once, at each price where active orders of the
    // ticker stand.
    sigslot::scoped_connection ConnectOwnVolume(const std::string& ticker, OwnVolumeListener listener);
    // Marks the own volume at the order's price as changed: its ticker's
    // listeners get it with the others of this loop turn.
    void NotifyOwnVolume(const ClientOrder& order);
    // Sends the own volumes marked since the last sending now, for a reader
    // that needs them before the loop gets to it.
    void FlushOwnVolumes();

private:
    struct OwnVolume;

    void AddOldOrder(const ClientOrderPtr& order);
    // Sends every marked own volume, the sums made in one pass over the
    // active orders.
    void SendOwnVolumes();
    // Removes the held order and files it among the old ones.
    void Retire(const ClientOrderPtr& order);

    std::unordered_map<std::string, std::unique_ptr<OwnVolume>> ownVolumes_;
    Platform::Ui::DeferredRecalc ownVolumesDue_{[this] { SendOwnVolumes(); }};
    // The non-zero IDs of the trades in Trades, by account.
    std::unordered_map<std::string, std::unordered_set<std::int64_t>> tradeIds_;
    // The trades that account packets handed over, by (account, trade ID):
    // an account packet sent again does not hand them a second time, even
    // after they have left Trades.
    std::set<std::pair<std::string, std::int64_t>> handedTrades_;
    Remote::ServerLink server_;
    // Orders placed with a refusal listener that the server has not filed
    // back yet (in the order sent), then the filed ones by identifier until
    // they finish.
    struct Placed;
    std::vector<Placed> placed_;
    std::unordered_map<std::string, RefusalListener> listening_;
    // Hands the filed order's listener on from placed_ to listening_; calls
    // it when the order comes already refused.
    void FollowPlaced(const FullOrderData& record);
    void EndListening(const Core::Uuid& oid, std::int32_t status, const std::string& message);
};

}  // namespace Exchange
