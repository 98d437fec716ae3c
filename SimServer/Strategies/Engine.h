#pragma once
// The engines of the strategy desk: one per server class, each in a file of
// its own with its parameter schema beside it, listed once in Engines.cpp.
//
// The desk owns the strategies, their parameters, statuses, logs, orders and
// positions; an engine decides what a strategy of its class does. The desk
// calls it under the strategy's own lock, on the thread that called the
// desk (a session's call or the market's step), through a Context: one
// strategy, for the length of one call. What the engine sends through the
// context (reported values, rows, orders, statuses) goes out to the
// account's owners in the order it was made.
//
// Orders. Context::Place sends an order through the book's order path
// (comment "stg <StgName>", group PosGroup) in any ticker, tells the owners
// (kind 101) and keeps it among the strategy's working orders. The desk
// refuses an order past the strategy's bounds (its working orders:
// MaxOrdersCount, 0 for the server's bound; the orders of one step) and,
// while EnablePriceCorridor is on, brings its price within the
// instrument's day limits. Before every Step the desk takes the fills of
// the working orders: per fill it updates
// the strategy's position in that ticker, calls OnFill, then sends the
// position (100), the order (101) and the row "Filled {}@{}"; an order that
// reaches a final status (filled, cancelled, rejected) leaves the list
// (101 with Shares 0 when some were left) and OnOrderDone follows. Stop
// cancels every working order.
//
// Positions are kept per ticker; the one in the strategy's Ticker is also
// OpenShares and OpenPrice, its latest working order OrderShares and
// OrderPrice.
//
// Legs. A class whose schema has leg parameters takes "T|name" for each of
// them: "T|Ticker" creates leg T (its other leg parameters at their
// defaults), the others set it; "DeleteTicker" with T removes the leg while
// the strategy is new (status 0; kind 1000 "DeleteTicker" T back), else an
// error row.
#include <array>
#include <bit>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "Protocol/Packets/Records.h"
#include "SimServer/Market/Market.h"
#include "SimServer/Strategies/Schema.h"

namespace SimServer::Strategies {

using Values = std::unordered_map<std::string, std::string>;

// Where a strategy holds one of its values (Context::Find).
struct HeldValue;

// A value by name, its text given over to whoever stores it; At, when known,
// where the strategy holds it.
struct NamedText {
    std::string_view Name;
    std::string Text;
    HeldValue* At = nullptr;
};

// The statuses of a strategy.
enum StrategyStatus : int {
    kNew = 0,
    kStarting = 1,
    kStartSent = 2,
    kRunning = 3,
    kStopped = 4,
    kDone = 5,
    kFailed = 6
};

// A working order of a strategy.
struct EngineOrder {
    std::int64_t Id = 0;
    std::string Ticker;
    std::int64_t Shares = 0;  // as placed: positive buys, negative sells
    std::int64_t Left = 0;  // not filled yet, with the sign of Shares
    double Price = 0;
    boost::posix_time::ptime Placed;  // on the market's clock
    int Tag = 0;  // the engine's own mark (a side, a leg, ...)
    // The book's status as of the last taking of fills (pending once the
    // book acknowledged it; Exchange::OrderStatusType).
    int Status = 0;
};

// A strategy's working orders, oldest first: found, added and removed by
// number in constant time, however many it holds.
class OrderList {
public:
    using const_iterator = std::list<EngineOrder>::const_iterator;

    const_iterator begin() const { return orders_.begin(); }
    const_iterator end() const { return orders_.end(); }
    bool empty() const { return orders_.empty(); }
    std::size_t size() const { return orders_.size(); }
    const EngineOrder& front() const { return orders_.front(); }
    const EngineOrder& back() const { return orders_.back(); }

    // Null when the list does not hold it.
    EngineOrder* Find(std::int64_t id)
    {
        auto it = at_.find(id);
        return it == at_.end() ? nullptr : &*it->second;
    }
    const EngineOrder* Find(std::int64_t id) const
    {
        auto it = at_.find(id);
        return it == at_.end() ? nullptr : &*it->second;
    }
    // The newest; an order of a number already held replaces nothing.
    void Add(EngineOrder order)
    {
        if (at_.count(order.Id))
            return;
        orders_.push_back(std::move(order));
        at_.emplace(orders_.back().Id, std::prev(orders_.end()));
    }
    void Remove(std::int64_t id)
    {
        auto it = at_.find(id);
        if (it == at_.end())
            return;
        orders_.erase(it->second);
        at_.erase(it);
    }
    std::vector<EngineOrder> Copy() const { return {orders_.begin(), orders_.end()}; }

private:
    std::list<EngineOrder> orders_;
    std::unordered_map<std::int64_t, std::list<EngineOrder>::iterator> at_;
};

// A position of the strategy in one ticker.
struct EnginePosition {
    std::int64_t Shares = 0;
    double OpenPrice = 0;
};

// One strategy seen by its engine during one call of the desk.
class Context {
public:
    virtual ~Context() = default;

    // The parameters and reported values, by name, as canonical texts
    // (Schema.h); "" for a name not held.
    virtual const std::string& P(std::string_view name) const = 0;
    std::int64_t Int(std::string_view name) const { return ReadInt(P(name)); }
    double Number(std::string_view name) const { return ReadNumber(P(name)); }
    bool Flag(std::string_view name) const { return P(name) == "true"; }
    // Stores a value (a canonical text) without telling anyone; Report
    // tells the owners (kind 1000) of the named values as held.
    virtual void Set(const std::string& name, std::string value) = 0;
    virtual void Report(const std::vector<std::string>& names) = 0;
    // Stores the values and reports those that changed (nothing when none).
    virtual void Update(const Values& values);
    // The same without a map: each text is taken, not copied.
    virtual void Update(std::span<NamedText> values) = 0;
    // Where the strategy holds a value of its class's own (not a leg's):
    // found once, the place stays as long as the strategy lives. Null when
    // it holds no value of that name.
    virtual HeldValue* Find(std::string_view name) = 0;

    virtual int Status() const = 0;
    virtual const std::string& Account() const = 0;
    virtual const std::string& StgName() const = 0;

    // A row of the strategy's log (packet 15).
    virtual void Row(const std::string& message, bool isError = false) = 0;
    // Status 5 with the row "Done"; status 6 after an error row.
    virtual void Finish() = 0;
    virtual void Fail(const std::string& message) = 0;

    // The market.
    virtual Market::Market& GetMarket() = 0;
    Market::InstrumentState State(const std::string& ticker) { return GetMarket().State(ticker); }
    boost::posix_time::ptime Now() { return GetMarket().Now(); }
    // The market's milliseconds since 1970.
    std::int64_t NowMs();

    // Orders. Place returns the order's number, or 0 with the book's reason
    // (nothing kept then). A marketable order has filled what it could once
    // TakeFills has run; Place does not take fills by itself.
    struct Placed {
        std::int64_t Id = 0;
        std::string Reason;
    };
    virtual Placed Place(const std::string& ticker, std::int64_t shares, double price, int tag = 0) = 0;
    virtual void Cancel(std::int64_t id) = 0;
    virtual void TakeFills() = 0;
    virtual const OrderList& Orders() const = 0;
    const EngineOrder* FindOrder(std::int64_t id) const;
    virtual EnginePosition Position(const std::string& ticker) const = 0;

    // The account's positions as its packet 22 carries them now.
    virtual std::vector<Remote::PositionData> AccountPositions() const = 0;
    // The default volatilities (percent) the strategy's trader keeps for an
    // option: market maker's and position's; 0 each when none.
    virtual std::pair<double, double> DefVolatility(const std::string& ticker) const = 0;
    // The legs, by their key T (the "T" of "T|Ticker"), in key order.
    virtual std::vector<std::string> Legs() const = 0;
};

// A number an engine reports: a double in WriteDouble's text, or an integer
// in WriteInt's.
struct Reported {
    std::string_view Name;
    double Number = 0;
    std::int64_t Integer = 0;
    bool IsInteger = false;

    static Reported Double(std::string_view name, double value) { return {name, value, 0, false}; }
    static Reported Int(std::string_view name, std::int64_t value) { return {name, 0, value, true}; }
    // Equal bits, equal text.
    std::uint64_t Bits() const
    {
        return IsInteger ? static_cast<std::uint64_t>(Integer) : std::bit_cast<std::uint64_t>(Number);
    }
    std::string Text() const { return IsInteger ? WriteInt(Integer) : WriteDouble(Number); }
};

// The numbers an engine reports step after step (the same names, of the
// class's own values, in the same places each time), each remembered as
// last stored: one that has not moved is neither written again nor
// compared, and one that has is stored where the strategy holds it, found
// once. The engine calls Forget whenever it stores one of them by other
// means (a start setting them back), so that the next Update compares them
// all again.
template <std::size_t N>
class ReportedNumbers {
public:
    void Forget() { known_ = false; }

    // Stores the numbers and reports those that changed (Context::Update).
    void Update(Context& c, const std::array<Reported, N>& now)
    {
        if (!found_) {
            for (std::size_t k = 0; k < N; ++k)
                at_[k] = c.Find(now[k].Name);
            found_ = true;
        }
        std::array<NamedText, N> moved;
        std::size_t n = 0;
        for (std::size_t k = 0; k < N; ++k) {
            const std::uint64_t bits = now[k].Bits();
            if (known_ && bits == last_[k])
                continue;
            moved[n++] = {now[k].Name, now[k].Text(), at_[k]};
            last_[k] = bits;
        }
        known_ = true;
        if (n > 0)
            c.Update(std::span<NamedText>(moved.data(), n));
    }

private:
    bool known_ = false;
    std::array<std::uint64_t, N> last_{};
    bool found_ = false;
    std::array<HeldValue*, N> at_{};
};

// What a strategy of one class does.
class Engine {
public:
    virtual ~Engine() = default;

    // The placement was accepted: values derived from the parameters
    // (stored, sent with the placement's map).
    virtual void OnPlaced(Context&) {}
    // The trader (or a script) changed a parameter (already stored): values
    // that move with it go into echo, and are stored by the engine. Besides
    // the placement, the only moment a parameter the engine does not set
    // itself changes (but for a leg removed): an engine may keep what it
    // reads of them from these two calls.
    virtual void OnChanged(Context&, const std::string& /*name*/, Values& /*echo*/) {}
    // The short description shown in the list ("Description").
    virtual std::string Describe(const Context& c) const;

    // Reasons against a start; none: it starts.
    virtual std::vector<std::string> StartReasons(Context& c) = 0;
    // Starting: values that a new run begins with go into values (stored by
    // the engine, sent with LastStartDate).
    virtual void OnStart(Context&, Values& /*values*/) {}
    // A step of the market while running, after the fills were taken.
    virtual void Step(Context& c) = 0;
    // A fill of one of its orders (shares signed), before the desk reports
    // the position and the order.
    virtual void OnFill(Context&, const EngineOrder&, std::int64_t /*shares*/, double /*price*/) {}
    // An order left the working list (filled, cancelled, rejected).
    virtual void OnOrderDone(Context&, const EngineOrder&) {}
    // Stopping, before the desk cancels the working orders.
    virtual void OnStop(Context&) {}
};

// The demo's view of the desk while it seeds SIM-01.
class DemoSeeder {
public:
    virtual ~DemoSeeder() = default;
    virtual const Market::Universe& GetUniverse() const = 0;
    virtual Market::InstrumentState State(const std::string& ticker) = 0;
    // A strategy of the kind with the parameters given over the defaults,
    // placed (row "Placed") under an id made from tag (unique per demo
    // strategy: limit 1-2, 3-15 the one-instrument kinds, 16-23 hedging,
    // 24-31 arbitrage). The context lives as long as the seeding.
    virtual Context& Add(std::uint8_t tag, const Values& params) = 0;
    // A status without a packet (the demo starts before any login).
    virtual void SetStatus(Context& c, int status) = 0;
    // The rows of the strategy spread over the last hour, a minute apart.
    virtual void SpreadRows(Context& c) = 0;
};

// A server class the desk runs.
struct EngineKind {
    ClassSchema Schema;
    std::string NamePrefix;  // StgName is "<NamePrefix>-<n>"
    std::unique_ptr<Engine> (*Make)() = nullptr;
    // Its strategies in the demo (none when null).
    void (*Demo)(DemoSeeder&) = nullptr;
};

// Every class the desk runs, in the order of Engines.cpp; the kind of a
// class, null when the desk does not run it.
const std::vector<EngineKind>& EngineKinds();
const EngineKind* FindKind(const std::string& className);

// The start reasons every one-instrument strategy shares: no Ticker, an
// unknown one, an index, an expired one. The instrument's state (no
// Instrument when unknown or unset).
Market::InstrumentState TickerReasons(Context& c, std::vector<std::string>& reasons);
// Whether price is a positive multiple of the step.
bool OnStep(double price, double step);

// The program's option model over the market's state of an option (its
// underlying's price, strike, kind and years left): the outputs asked for
// at vol percent and the rate r (a fraction a year); false, out untouched,
// when the state is not an option's, vol is not positive or no time is
// left.
bool ValueOption(const Market::InstrumentState& s, double vol, double r, Exchange::OptionGreeks::Mask wanted,
                 Exchange::OptionGreeks& out);
// The volatility (percent) at which the model gives price; 0 when none.
double ImpliedVolatility(const Market::InstrumentState& s, double price, double r = 0);

}  // namespace SimServer::Strategies
