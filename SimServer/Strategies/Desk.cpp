#include "SimServer/Strategies/Desk.h"

#include <boost/container/small_vector.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <set>
#include <string_view>

#include "Protocol/Packets/WireForms.h"
#include "SimServer/Book/Recycled.h"
#include "SimServer/Market/Market.h"
#include "SimServer/Strategies/Engines.h"
#include "SimServer/Strategies/Schema.h"

namespace SimServer::Strategies {

namespace pt = boost::posix_time;
using Kind = Remote::StrategyUpdateKind;
using Status = Exchange::OrderStatusType;

namespace {

bool Running(int status)
{
    return status >= 1 && status <= 3;
}

Remote::PacketPtr Update(const Core::Uuid& id, std::uint16_t kind,
                         std::unordered_map<std::string, std::string> values = {})
{
    auto p = Book::MakeRecycled<Remote::StrategyUpdateResponse>();
    p->StrategyId = id;
    p->UpdateKind = kind;
    p->Values = std::move(values);
    return p;
}

Remote::PacketPtr OrderPacket(const Core::Uuid& id, const EngineOrder& o)
{
    return Update(
        id, Kind::Order,
        {{"ID", WriteInt(o.Id)}, {"Price", WriteDouble(o.Price)}, {"Shares", WriteInt(o.Left)}, {"Ticker", o.Ticker}});
}

Remote::PacketPtr PositionPacket(const Core::Uuid& id, const std::string& ticker, const EnginePosition& held)
{
    return Update(
        id, Kind::Position,
        {{"Ticker", ticker}, {"OpenPrice", WriteDouble(held.OpenPrice)}, {"OpenShares", WriteInt(held.Shares)}});
}

// What a login shows of a strategy after its record: its status when not
// new, its open positions and its working orders.
template <class Orders>
Remote::PacketList StatePackets(const Core::Uuid& id, int status,
                                const std::map<std::string, EnginePosition>& positions, const Orders& orders)
{
    Remote::PacketList out;
    if (status != kNew)
        out.push_back(Update(id, static_cast<std::uint16_t>(status)));
    for (const auto& [ticker, held] : positions) {
        if (held.Shares != 0)
            out.push_back(PositionPacket(id, ticker, held));
    }
    for (const EngineOrder& o : orders)
        out.push_back(OrderPacket(id, o));
    return out;
}

const std::string& TextOf(const std::string& text)
{
    return text;
}
template <class Held>
const std::string& TextOf(const Held& held)
{
    return held.Text;
}

// The price step of the instrument a parameter prices: its leg's ("T|Price"
// prices T), else the strategy's; 0 when it names none the market knows.
template <class Map>
double PriceStepOf(const Market::Universe& u, const std::string& name, const Map& params)
{
    std::string leg, own;
    const auto ticker = params.find(SplitLegName(name, leg, own) ? leg + "|Ticker" : std::string("Ticker"));
    const Market::SimInstrument* instrument = ticker == params.end() ? nullptr : u.Find(TextOf(ticker->second));
    return instrument ? instrument->PriceStep : 0;
}

bool Final(int status)
{
    return status == Status::Filled || status == Status::Canceled || status == Status::Rejected;
}

// The values the desk itself reads or writes at every step.
enum Own : std::size_t {
    kTicker,
    kStgName,
    kPosGroup,
    kMaxOrdersCount,
    kEnablePriceCorridor,
    kOrderShares,
    kOrderPrice,
    kOpenShares,
    kOpenPrice,
    kCurrentStatusText,
    kOwnCount
};
constexpr std::string_view kOwnNames[kOwnCount] = {
    "Ticker",      "StgName",    "PosGroup",   "MaxOrdersCount", "EnablePriceCorridor",
    "OrderShares", "OrderPrice", "OpenShares", "OpenPrice",      "CurrentStatusText"};

}  // namespace

struct Desk::Strategy {
    // Set once at the placement.
    const EngineKind* Kind = nullptr;
    const ClassSchema* Schema = nullptr;
    Core::Uuid Id;
    std::string Account;
    std::string Placer;  // the user who placed it

    // The rest under Mutex.
    std::mutex Mutex;
    bool Gone = false;  // deleted: a call that found it before finds nothing
    std::unique_ptr<Engine> Run;
    int Status = kNew;
    // By name; read at every step, so hashed.
    ParamMap Params;
    std::deque<ExecStrategy::StrategyLogRow> Rows;
    std::uint16_t NextNum = 1;
    // The working orders, the fills of each already taken, and the
    // positions by ticker.
    OrderList Orders;
    std::unordered_map<std::int64_t, std::size_t> FillsTaken;
    std::map<std::string, EnginePosition> Positions;
    std::size_t PlacedThisStep = 0;
    // What changed since it was last published: these values (or every
    // value, as when it is new), its status, its positions, its orders.
    // The changed values as held in Params: a value's place stays while it
    // is held, and a value is removed only with the whole noted as changed.
    std::vector<ParamMap::value_type*> Changed;
    bool ChangedAll = true;
    bool ChangedStatus = false;
    bool ChangedPositions = false;
    bool ChangedOrders = false;
    Published* Shown = nullptr;  // its published copy, under the copies' lock

    // Where the desk's own values are held, found once each (null: not
    // looked for yet, or not held then; looked for again after values were
    // removed, though a value of the class's own, not a leg's, never is).
    std::array<ParamMap::value_type*, kOwnCount> OwnAt{};

    // Stores a value, noted as changed when it differs.
    // Gives whether it changed.
    bool Set(std::string_view name, std::string value)
    {
        auto it = Params.find(name);
        if (it == Params.end())
            it = Params.emplace(std::string(name), HeldText{std::move(value)}).first;
        else if (it->second.Text != value)
            it->second.Text = std::move(value);
        else
            return false;
        if (!ChangedAll)
            Changed.push_back(&*it);
        return true;
    }
    bool Set(Own name, std::string value)
    {
        ParamMap::value_type* at = Find(name);
        return at ? Set(*at, value) : Set(kOwnNames[name], std::move(value));
    }
    // Stores a value where it is held, in the room of the text it replaces.
    bool Set(ParamMap::value_type& at, const std::string& value)
    {
        if (at.second.Text == value)
            return false;
        at.second.Text = value;
        if (!ChangedAll)
            Changed.push_back(&at);
        return true;
    }
    // Every value noted as changed (as when values are removed).
    void ChangeAll()
    {
        ChangedAll = true;
        Changed.clear();
        OwnAt.fill(nullptr);
    }

    ParamMap::value_type* Find(Own name)
    {
        if (!OwnAt[name]) {
            auto it = Params.find(kOwnNames[name]);
            OwnAt[name] = it == Params.end() ? nullptr : &*it;
        }
        return OwnAt[name];
    }
    const std::string& P(std::string_view name) const
    {
        auto it = Params.find(name);
        return it == Params.end() ? None() : it->second.Text;
    }
    const std::string& P(Own name)
    {
        const ParamMap::value_type* at = Find(name);
        return at ? at->second.Text : None();
    }
    static const std::string& None()
    {
        static const std::string none;
        return none;
    }
    std::unordered_map<std::string, std::string> Map() const
    {
        std::unordered_map<std::string, std::string> out;
        for (const auto& [name, held] : Params)
            out.emplace(name, held.Text);
        return out;
    }
    std::unordered_map<std::string, std::string> Pick(const std::vector<std::string>& names) const
    {
        std::unordered_map<std::string, std::string> out;
        for (const std::string& n : names)
            out[n] = P(n);
        return out;
    }
    // The most working orders it may hold: MaxOrdersCount, 0 for the
    // server's bound.
    std::size_t MostOrders()
    {
        const std::int64_t most = ReadInt(P(kMaxOrdersCount));
        return most > 0 ? std::min<std::size_t>(static_cast<std::size_t>(most), kMaxWorkingOrders) : kMaxWorkingOrders;
    }
};

// A strategy held and locked: the lock goes before the hold.
struct Desk::Locked {
    Held S;
    std::unique_lock<std::mutex> Lock;

    explicit operator bool() const { return S != nullptr; }
    Strategy* operator->() const { return S.get(); }
    Strategy& operator*() const { return *S; }
};

// One strategy seen by its engine: what the engine does goes into the
// packets of the call.
class Desk::Ctx final : public Context {
public:
    // owners: the account's owners when the caller knows them (a market
    // step asks the book once an account).
    Ctx(Desk& desk, Strategy& s, Remote::PacketList& out, const std::set<std::string>* owners = nullptr)
        : desk_(desk), s_(s), out_(out), owners_(owners)
    {}

    // Who trades for the strategy.
    Book::Caller Trader() const { return owners_ ? traderOf(s_, *owners_) : desk_.traderLocked(s_); }

    const std::string& P(std::string_view name) const override { return s_.P(name); }
    void Set(const std::string& name, std::string value) override { s_.Set(name, std::move(value)); }
    // One look-up a value, and the changed ones reported as they are.
    void Update(const Values& values) override
    {
        Values changed;
        for (const auto& [name, value] : values) {
            if (s_.Set(name, value))
                changed.emplace(name, value);
        }
        if (!changed.empty())
            out_.push_back(Strategies::Update(s_.Id, Kind::Settings, std::move(changed)));
    }
    void Update(std::span<NamedText> values) override
    {
        Values changed;
        for (NamedText& v : values) {
            if (v.At ? s_.Set(*reinterpret_cast<ParamMap::value_type*>(v.At), v.Text) : s_.Set(v.Name, v.Text))
                changed.emplace(v.Name, std::move(v.Text));
        }
        if (!changed.empty())
            out_.push_back(Strategies::Update(s_.Id, Kind::Settings, std::move(changed)));
    }
    HeldValue* Find(std::string_view name) override
    {
        auto it = s_.Params.find(name);
        return it == s_.Params.end() ? nullptr : reinterpret_cast<HeldValue*>(&*it);
    }
    void Report(const std::vector<std::string>& names) override
    {
        out_.push_back(Strategies::Update(s_.Id, Kind::Settings, s_.Pick(names)));
    }
    int Status() const override { return s_.Status; }
    const std::string& Account() const override { return s_.Account; }
    const std::string& StgName() const override { return s_.P("StgName"); }
    void Row(const std::string& message, bool isError) override { desk_.rowLocked(s_, message, isError, out_); }
    void Finish() override
    {
        desk_.cancelAllLocked(s_, *this, out_);
        desk_.statusLocked(s_, kDone, out_);
        desk_.rowLocked(s_, "Done", false, out_);
    }
    void Fail(const std::string& message) override
    {
        desk_.cancelAllLocked(s_, *this, out_);
        desk_.rowLocked(s_, message, true, out_);
        desk_.statusLocked(s_, kFailed, out_);
    }
    Market::Market& GetMarket() override { return *desk_.market_; }
    Placed Place(const std::string& ticker, std::int64_t shares, double price, int tag) override
    {
        if (const std::size_t most = s_.MostOrders(); s_.Orders.size() >= most)
            return {0,
                    ReadInt(s_.P(kMaxOrdersCount)) > 0
                        ? fmt::format("MaxOrdersCount {} reached", most)
                        : fmt::format("the server's bound of {} working orders reached", most)};
        if (s_.PlacedThisStep >= kMaxOrdersPerStep)
            return {0, fmt::format("the server's bound of {} orders in one step reached", kMaxOrdersPerStep)};
        if (s_.P(kEnablePriceCorridor) == "true") {
            // Within the instrument's day limits, on its price step.
            const Market::InstrumentState state = desk_.market_->State(ticker);
            const double step = state.Instrument ? state.Instrument->PriceStep : 0;
            if (step > 0 && state.LimitUp > 0 && price > state.LimitUp)
                price = Market::RoundToStep(std::floor(state.LimitUp / step + 1e-9) * step, step);
            if (step > 0 && state.LimitDown > 0 && price < state.LimitDown)
                price = Market::RoundToStep(std::ceil(state.LimitDown / step - 1e-9) * step, step);
        }
        ++s_.PlacedThisStep;
        Remote::Calls::PlaceOrder call;
        call.Account = s_.Account;
        call.Ticker = ticker;
        call.Price = Remote::Decimal::FromDouble(price, Remote::Decimal::OutOfRange::Saturate);
        call.Shares = Remote::Decimal::FromDouble(static_cast<double>(shares), Remote::Decimal::OutOfRange::Saturate);
        call.Comment = "stg " + s_.P(kStgName);
        call.Group = s_.P(kPosGroup);
        const Book::PlacedOrder placed = desk_.book_->PlaceOrder(Trader(), call);
        if (placed.Id == 0)
            return {0, placed.Reason};
        EngineOrder o;
        o.Id = placed.Id;
        o.Ticker = ticker;
        o.Shares = o.Left = shares;
        o.Price = price;
        o.Placed = desk_.market_->Now();
        o.Tag = tag;
        s_.Orders.Add(o);
        s_.ChangedOrders = true;
        s_.FillsTaken[o.Id] = 0;
        desk_.mirrorOrderLocked(s_, ticker);
        out_.push_back(OrderPacket(s_.Id, o));
        return {placed.Id, {}};
    }
    void Cancel(std::int64_t id) override
    {
        if (s_.Orders.Find(id))
            desk_.book_->CancelOrder(Trader(), {s_.Account, id});
    }
    void TakeFills() override { desk_.takeAllFillsLocked(s_, *this, out_); }
    const OrderList& Orders() const override { return s_.Orders; }
    EnginePosition Position(const std::string& ticker) const override
    {
        auto it = s_.Positions.find(ticker);
        return it == s_.Positions.end() ? EnginePosition{} : it->second;
    }
    std::vector<Remote::PositionData> AccountPositions() const override { return desk_.book_->Positions(s_.Account); }
    std::pair<double, double> DefVolatility(const std::string& ticker) const override
    {
        const auto all = desk_.book_->DefVolatilities(Trader().User);
        auto it = all.find(ticker);
        return it == all.end() ? std::pair<double, double>{0, 0} : it->second;
    }
    std::vector<std::string> Legs() const override
    {
        std::vector<std::string> out;
        if (s_.Schema->LegParams.empty())
            return out;
        std::string leg, name;
        for (const auto& [full, value] : s_.Params) {
            if (SplitLegName(full, leg, name) && name == "Ticker")
                out.push_back(leg);
        }
        std::sort(out.begin(), out.end());  // by name, whatever order the values are kept in
        return out;
    }

private:
    Desk& desk_;
    Strategy& s_;
    Remote::PacketList& out_;
    const std::set<std::string>* owners_;
};

Desk::Desk(std::shared_ptr<Market::Market> market, std::shared_ptr<Book::Book> book)
    : market_(std::move(market)), book_(std::move(book))
{}

Desk::~Desk() = default;

void Desk::SetDeliver(Book::Deliver deliver)
{
    std::unique_lock lock(mutex_);
    deliver_ = std::move(deliver);
}

Desk::Held Desk::find(const Core::Uuid& id) const
{
    std::shared_lock lock(mutex_);
    auto it = strategies_.find(id);
    return it == strategies_.end() ? nullptr : it->second;
}

Desk::Locked Desk::live(const Core::Uuid& id)
{
    // A deleted strategy lives on, marked gone, as long as a call holds it.
    Locked s{find(id), {}};
    if (!s)
        return {};
    s.Lock = std::unique_lock(s->Mutex);
    if (s->Gone)
        return {};
    return s;
}

Desk::Locked Desk::owned(const Book::Caller& caller, const Core::Uuid& id)
{
    Held s = find(id);
    if (!s || !book_->OwnersOf(s->Account).count(caller.User))
        return {};
    Locked out{std::move(s), {}};
    out.Lock = std::unique_lock(out->Mutex);
    if (out->Gone)
        return {};
    return out;
}

Book::Caller Desk::traderLocked(const Strategy& s) const
{
    return traderOf(s, book_->OwnersOf(s.Account));
}

Book::Caller Desk::traderOf(const Strategy& s, const std::set<std::string>& owners)
{
    Book::Caller c;
    c.User = owners.count(s.Placer) || owners.empty() ? s.Placer : *owners.begin();
    return c;
}

void Desk::sendToLocked(const Book::Recipients& to, const Remote::PacketList& out)
{
    if (deliver_ && !out.empty())
        deliver_(to, out);
}

void Desk::sendLocked(const Strategy& s, Remote::PacketList& out)
{
    Book::Recipients to;
    to.Users = book_->OwnersOf(s.Account);
    sendToLocked(to, out);
    out.clear();
}

void Desk::rowLocked(Strategy& s, const std::string& message, bool isError, Remote::PacketList& out)
{
    ExecStrategy::StrategyLogRow row;
    row.Ticker = s.P(kTicker);
    row.Moment = market_->Now();
    row.Message = message;
    row.IsError = isError;
    row.MomentMsec = (row.Moment - pt::ptime(boost::gregorian::date(1970, 1, 1))).total_milliseconds();
    row.Num = s.NextNum++;
    s.Rows.push_back(row);
    while (s.Rows.size() > kMaxRows)
        s.Rows.pop_front();
    s.Set(kCurrentStatusText, message);
    auto p = Book::MakeRecycled<Remote::StrategyLogResponse>();
    p->StrategyId = s.Id;
    p->Row = std::move(row);
    out.push_back(std::move(p));
}

void Desk::statusLocked(Strategy& s, int status, Remote::PacketList& out)
{
    const bool was = s.Status == kRunning;
    s.Status = status;
    s.ChangedStatus = true;
    out.push_back(Update(s.Id, static_cast<std::uint16_t>(status)));
    if (was == (status == kRunning))
        return;
    std::unique_lock lock(mutex_);
    runningChanged_ = true;
    if (status != kRunning)
        running_.erase(s.Id);
    else if (auto it = strategies_.find(s.Id); it != strategies_.end())
        running_[s.Id] = it->second;
}

void Desk::mirrorOrderLocked(Strategy& s, const std::string& ticker)
{
    const std::string& main = s.P(kTicker);
    if (ticker != main)
        return;
    for (auto o = s.Orders.end(); o != s.Orders.begin();) {
        --o;
        if (o->Ticker == main) {
            s.Set(kOrderShares, WriteInt(o->Left));
            s.Set(kOrderPrice, WriteDouble(o->Price));
            return;
        }
    }
    s.Set(kOrderShares, "0");
}

Remote::PacketList Desk::wholeLocked(const Strategy& s) const
{
    return StatePackets(s.Id, s.Status, s.Positions, s.Orders);
}

void Desk::publishLocked(Strategy& s)
{
    if (!s.ChangedAll && s.Changed.empty() && !s.ChangedStatus && !s.ChangedPositions && !s.ChangedOrders)
        return;
    {
        std::lock_guard lock(publishedMutex_);
        if (!s.Shown)
            s.Shown = &published_[s.Account][s.Id];
        Published& mine = *s.Shown;
        if (s.ChangedAll) {
            mine.Class = s.Schema->Name;
            mine.Params.clear();
            mine.Params.reserve(s.Params.size());
            for (auto& [name, held] : s.Params) {
                held.ShownAt = mine.Params.size();
                mine.Params.emplace_back(name, held.Text);
            }
        } else {
            for (auto* value : s.Changed) {
                HeldText& held = value->second;
                if (held.ShownAt < mine.Params.size()) {
                    mine.Params[held.ShownAt].second = held.Text;
                } else {
                    held.ShownAt = mine.Params.size();
                    mine.Params.emplace_back(value->first, held.Text);
                }
            }
        }
        if (s.ChangedAll || s.ChangedStatus)
            mine.Status = s.Status;
        if (s.ChangedAll || s.ChangedPositions)
            mine.Positions = s.Positions;
        if (s.ChangedAll || s.ChangedOrders)
            mine.Orders.assign(s.Orders.begin(), s.Orders.end());
    }
    s.Changed.clear();
    s.ChangedAll = s.ChangedStatus = s.ChangedPositions = s.ChangedOrders = false;
}

void Desk::unpublish(Strategy& s)
{
    std::lock_guard lock(publishedMutex_);
    s.Shown = nullptr;
    auto it = published_.find(s.Account);
    if (it == published_.end())
        return;
    it->second.erase(s.Id);
    if (it->second.empty())
        published_.erase(it);
}

Book::AccountStrategies Desk::Of(const std::string& account) const
{
    std::lock_guard lock(publishedMutex_);
    auto it = published_.find(account);
    if (it == published_.end())
        return {};
    // Packets made for each packet 22: a packet object is written out by one
    // connection at a time.
    Book::AccountStrategies out;
    out.Records.reserve(it->second.size());
    for (const auto& [id, mine] : it->second) {
        out.Records.push_back({mine.Class, id, {mine.Params.begin(), mine.Params.end()}});
        for (Remote::PacketPtr& p : StatePackets(id, mine.Status, mine.Positions, mine.Orders))
            out.After.push_back(std::move(p));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The calls

namespace {

// The reasons of a refusal within the bytes given, a line each: those that
// fit, then how many more there are.
std::vector<std::string> Bounded(std::vector<std::string> reasons, std::size_t most)
{
    constexpr std::size_t kCountRoom = 32;  // "... and <n> more"
    std::size_t used = 0;
    for (const std::string& r : reasons)
        used += r.size() + 1;
    if (used <= most)
        return reasons;
    std::size_t kept = 0;
    used = 0;
    while (kept < reasons.size() && used + reasons[kept].size() + 1 + kCountRoom <= most)
        used += reasons[kept++].size() + 1;
    const std::size_t left = reasons.size() - kept;
    reasons.resize(kept);
    reasons.push_back(fmt::format("... and {} more", left));
    return reasons;
}

}  // namespace

std::string Desk::boundReason(const std::string& name, const std::string& text, const std::string& canonical)
{
    if (std::string leg, own; SplitLegName(name, leg, own) && leg.size() > kMaxLegName)
        return fmt::format("The leg's name '{}' is longer than {} bytes", Printable(leg), kMaxLegName);
    if (text.size() > kMaxText)
        return fmt::format("'{}' is longer than {} bytes", Printable(name), kMaxText);
    if (name == "MaxOrdersCount" && ReadInt(canonical) > static_cast<std::int64_t>(kMaxWorkingOrders))
        return fmt::format("MaxOrdersCount must be from 0 to {} (0: {})", kMaxWorkingOrders, kMaxWorkingOrders);
    return {};
}

std::vector<std::string> Desk::Place(const Book::Caller& caller, const std::string& account,
                                     const Remote::StrategyData& data)
{
    std::vector<std::string> reasons;
    const bool mine = book_->OwnersOf(account).count(caller.User) > 0;
    // Placed before (an answer lost on the way, or the same placement sent
    // again while the first was still being placed): the placing session
    // gets the strategy it holds, and nothing is placed again.
    auto held = [&] {
        if (data.StrategyOID.IsNull() || !mine)
            return false;
        Locked s = live(data.StrategyOID);
        if (!s || s->Account != account)
            return false;
        Remote::PacketList out = wholeLocked(*s);
        out.insert(out.begin(), Update(s->Id, Kind::Settings, s->Map()));
        sendToLocked(Book::Recipients{.Session = caller.Session, .Users = {}}, out);
        return true;
    };
    if (held())
        return {};
    bool exists = false;
    if (!mine)
        reasons.push_back(fmt::format("Account '{}' is not yours", Printable(account)));
    else if (!book_->AllowsTransactions(account))
        reasons.push_back(fmt::format("Transactions are not allowed on account '{}'", Printable(account)));
    const ClassSchema* schema = FindSchema(data.SrvClassName);
    if (!schema)
        reasons.push_back(fmt::format("Unknown strategy class '{}'", Printable(data.SrvClassName)));
    if (data.StrategyOID.IsNull())
        reasons.push_back("The strategy has no id");
    else if ((exists = find(data.StrategyOID) != nullptr))
        reasons.push_back(fmt::format("Strategy {} exists", data.StrategyOID.ToString()));
    if (mine) {
        std::shared_lock lock(mutex_);
        auto it = perAccount_.find(account);
        if (it != perAccount_.end() && it->second >= kMaxStrategies)
            reasons.push_back(fmt::format("Account '{}' holds {} strategies, the most the server allows",
                                          Printable(account), it->second));
    }
    auto s = std::make_shared<Strategy>();
    if (schema) {
        for (const ParamRule& p : schema->Params)
            s->Params[p.Name].Text = p.Default;
        // By name, so that the reasons come in one order.
        const std::map<std::string, std::string> given(data.Params.begin(), data.Params.end());
        std::size_t legs = 0;
        for (const auto& [name, text] : given) {
            const ParamRule* rule = schema->Find(name);
            std::optional<std::string> value;
            std::string bound;
            if (!rule)
                reasons.push_back(fmt::format("Unknown parameter '{}'", Printable(name)));
            else if (rule->Reported)
                reasons.push_back(fmt::format("Parameter '{}' is set by the server", Printable(name)));
            else if (text.size() > kMaxText)
                reasons.push_back(boundReason(name, text, {}));
            else if (auto why = SimServer::Strategies::Refusal(FindKind(data.SrvClassName)->NamePrefix, *rule, text,
                                                               PriceStepOf(market_->GetUniverse(), name, given)))
                reasons.push_back(std::move(*why));
            else if (!(value = Canonical(*rule, text)))
                reasons.push_back(fmt::format("Bad value '{}' for '{}'", Printable(text), Printable(name)));
            else if (!(bound = boundReason(name, text, *value)).empty())
                reasons.push_back(bound);
            else if (rule->Type == ParamType::Instrument && !text.empty() && !market_->GetUniverse().Find(text))
                reasons.push_back(fmt::format("Unknown instrument '{}'", Printable(text)));
            else if (std::string leg, own; SplitLegName(name, leg, own) && !given.count(leg + "|Ticker"))
                reasons.push_back(fmt::format("Unknown leg '{}'", Printable(leg)));
            else {
                if (own == "Ticker") {
                    ++legs;
                    for (const ParamRule& p : schema->LegParams)
                        s->Params.try_emplace(leg + "|" + p.Name, HeldText{p.Default});
                }
                s->Params[name].Text = *value;
            }
        }
        if (legs > kMaxLegs)
            reasons.push_back(fmt::format("{} legs, more than the {} the server allows", legs, kMaxLegs));
    }
    std::unique_lock<std::mutex> placing(s->Mutex);
    std::unique_lock desk(mutex_);
    if (reasons.empty() && (exists = strategies_.count(data.StrategyOID) > 0))
        reasons.push_back(fmt::format("Strategy {} exists", data.StrategyOID.ToString()));
    // Placements racing for the account's last place: one takes it.
    if (auto it = perAccount_.find(account); reasons.empty() && it != perAccount_.end() && it->second >= kMaxStrategies)
        reasons.push_back(fmt::format("Account '{}' holds {} strategies, the most the server allows",
                                      Printable(account), it->second));
    if (reasons.empty() && !refusals_.empty()) {
        if (refusals_.front().After > 0) {
            --refusals_.front().After;
        } else {
            reasons = std::move(refusals_.front().Reasons);
            refusals_.erase(refusals_.begin());
        }
    }
    if (!reasons.empty()) {
        desk.unlock();
        placing.unlock();
        // Placed by a placement that raced this one: answered as held once
        // that placement is done (its lock is held until then).
        if (exists && held())
            return {};
        reasons = Bounded(std::move(reasons), kMaxRefusal);
        spdlog::info("SimServer: strategy of {} on '{}' refused: {}", caller.User, Printable(account),
                     fmt::join(reasons, "; "));
        return reasons;
    }
    s->Kind = FindKind(data.SrvClassName);
    s->Schema = schema;
    s->Run = s->Kind->Make();
    s->Id = data.StrategyOID;
    s->Account = account;
    s->Placer = caller.User;
    s->Params["StgName"].Text = fmt::format("{}-{}", s->Kind->NamePrefix, ++nextName_[s->Kind->NamePrefix]);
    strategies_.emplace(s->Id, s);
    ++perAccount_[account];
    desk.unlock();
    Remote::PacketList out;
    {
        Ctx ctx(*this, *s, out);
        s->Run->OnPlaced(ctx);
        s->Params["Description"].Text = s->Run->Describe(ctx);
    }
    out.clear();
    rowLocked(*s, "Placed", false, out);
    const auto placedRow = std::static_pointer_cast<const Remote::StrategyLogResponse>(out.back());
    out.insert(out.begin(), {Update(s->Id, Kind::Settings, s->Map()), Update(s->Id, kNew)});
    publishLocked(*s);
    // The placing session lists what it placed; the other sessions of the
    // account's owners list it from its record in packet 22, as at a login,
    // so that every trader of the account sees it and can stop it.
    if (caller.Session != 0)
        sendToLocked(Book::Recipients{.Session = caller.Session, .Users = {}}, out);
    Remote::PacketList others = wholeLocked(*s);
    others.push_back(std::make_shared<Remote::StrategyLogResponse>(*placedRow));
    book_->SendStrategies(Book::Recipients{.Session = 0, .Users = book_->OwnersOf(account), .Except = caller.Session},
                          account, {Remote::StrategyData{s->Schema->Name, s->Id, s->Map()}}, std::move(others));
    return {};
}

void Desk::Change(const Book::Caller& caller, const Core::Uuid& id, const std::string& name, const std::string& value)
{
    Locked s = owned(caller, id);
    if (!s)
        return;
    Remote::PacketList out;
    if (name.empty() && value.empty()) {
        // A refresh: the whole map to the asking session.
        out.push_back(Update(s->Id, Kind::Settings, s->Map()));
        sendToLocked(Book::Recipients{.Session = caller.Session, .Users = {}}, out);
        return;
    }
    if (name == "DeleteTicker" && !s->Schema->LegParams.empty()) {
        const std::string prefix = value + "|";
        if (s->Status != kNew) {
            rowLocked(*s, fmt::format("Leg {} can't be removed once the strategy has started", Printable(value)), true,
                      out);
        } else if (!s->Params.count(prefix + "Ticker")) {
            rowLocked(*s, fmt::format("Unknown leg '{}'", Printable(value)), true, out);
        } else {
            s->ChangeAll();
            std::erase_if(s->Params, [&](const auto& p) { return p.first.rfind(prefix, 0) == 0; });
            out.push_back(Update(s->Id, Kind::Settings, {{"DeleteTicker", value}}));
            rowLocked(*s, fmt::format("Leg {} removed", Printable(value)), false, out);
        }
        publishLocked(*s);
        sendLocked(*s, out);
        return;
    }
    const ParamRule* rule = s->Schema->Find(name);
    std::optional<std::string> canonical;
    std::string refusal;
    std::string leg, own;
    const bool isLeg = rule && !s->Schema->LegParams.empty() && SplitLegName(name, leg, own);
    const bool newLeg = isLeg && own == "Ticker" && !s->Params.count(name);
    if (!rule || rule->Reported)
        refusal = fmt::format("Unknown parameter '{}'", Printable(name));
    else if (isLeg && own != "Ticker" && !s->Params.count(leg + "|Ticker"))
        refusal = fmt::format("Unknown leg '{}'", Printable(leg));
    else if (Running(s->Status) && !rule->WhileRunning)
        refusal = fmt::format("'{}' can't be changed while the strategy runs", Printable(name));
    else if (value.size() > kMaxText)
        refusal = boundReason(name, value, {});
    else if (auto why = SimServer::Strategies::Refusal(s->P("StgName"), *rule, value,
                                                       PriceStepOf(market_->GetUniverse(), name, s->Params)))
        refusal = std::move(*why);
    else if (!(canonical = Canonical(*rule, value)))
        refusal = fmt::format("Bad value '{}' for '{}'", Printable(value), Printable(name));
    else
        refusal = boundReason(name, value, *canonical);
    if (refusal.empty() && rule->Type == ParamType::Instrument && !value.empty() && !market_->GetUniverse().Find(value))
        refusal = fmt::format("Unknown instrument '{}'", Printable(value));
    if (refusal.empty() && newLeg && Ctx(*this, *s, out).Legs().size() >= kMaxLegs)
        refusal = fmt::format("{} legs already, the most the server allows", kMaxLegs);
    if (!refusal.empty()) {
        rowLocked(*s, refusal, true, out);
        if (rule)
            out.push_back(Update(s->Id, Kind::Settings, s->Pick({name})));
        publishLocked(*s);
        sendLocked(*s, out);
        return;
    }
    Values echo{{name, *canonical}};
    if (newLeg) {
        // A new leg: its parameters at their defaults.
        for (const ParamRule& p : s->Schema->LegParams) {
            echo[leg + "|" + p.Name] = p.Default;
            s->Set(leg + "|" + p.Name, p.Default);
        }
        echo[name] = *canonical;
    }
    storeLocked(*s, name, *canonical, std::move(echo), out);
}

void Desk::storeLocked(Strategy& s, const std::string& name, const std::string& canonical, Values echo,
                       Remote::PacketList& out)
{
    s.Set(name, canonical);
    {
        Remote::PacketList none;
        Ctx ctx(*this, s, none);
        s.Run->OnChanged(ctx, name, echo);
        if (const std::string d = s.Run->Describe(ctx); d != s.P("Description")) {
            echo["Description"] = d;
            s.Set("Description", d);
        }
    }
    out.push_back(Update(s.Id, Kind::Settings, std::move(echo)));
    rowLocked(s, fmt::format("{} set to {}", name, Printable(canonical)), false, out);
    publishLocked(s);
    sendLocked(s, out);
}

std::vector<std::string> Desk::Start(const Book::Caller& caller, const Core::Uuid& id)
{
    Locked s = owned(caller, id);
    if (!s)
        return {"Unknown strategy " + id.ToString()};
    if (Running(s->Status))
        return {fmt::format("Strategy {} is already running", s->P("StgName"))};
    if (!book_->AllowsTransactions(s->Account))
        return {fmt::format("Transactions are not allowed on account '{}'", Printable(s->Account))};
    Remote::PacketList out;
    Ctx ctx(*this, *s, out);
    std::vector<std::string> reasons = s->Run->StartReasons(ctx);
    out.clear();
    if (!reasons.empty())
        return reasons;
    Values values;
    values["LastStartDate"] = WriteTicks(market_->Now());
    s->Set("LastStartDate", values["LastStartDate"]);
    s->Run->OnStart(ctx, values);
    out.insert(out.begin(), Update(s->Id, Kind::Settings, std::move(values)));
    statusLocked(*s, kStarting, out);
    statusLocked(*s, kRunning, out);
    rowLocked(*s, "Started", false, out);
    publishLocked(*s);
    sendLocked(*s, out);
    return {};
}

void Desk::stopLocked(Strategy& s, const std::string& row, bool isError)
{
    Remote::PacketList out;
    Ctx ctx(*this, s, out);
    s.Run->OnStop(ctx);
    cancelAllLocked(s, ctx, out);
    statusLocked(s, kStopped, out);
    rowLocked(s, row, isError, out);
    publishLocked(s);
    sendLocked(s, out);
}

std::vector<std::string> Desk::Stop(const Book::Caller& caller, const Core::Uuid& id)
{
    Locked s = owned(caller, id);
    if (!s)
        return {"Unknown strategy " + id.ToString()};
    if (!Running(s->Status))
        return {fmt::format("Strategy {} is not running", s->P("StgName"))};
    stopLocked(*s, "Stopped", false);
    return {};
}

std::size_t Desk::StopPlacedBy(const std::string& user, const std::string& why)
{
    std::vector<Held> running;
    {
        std::shared_lock lock(mutex_);
        for (const auto& [id, s] : running_) {
            if (s->Placer == user)
                running.push_back(s);
        }
    }
    std::size_t stopped = 0;
    for (const Held& s : running) {
        std::lock_guard lock(s->Mutex);
        if (s->Gone || !Running(s->Status))
            continue;
        stopLocked(*s, "Stopped: " + why, true);
        spdlog::info("SimServer: strategy {} of {} on '{}' stopped: {}", s->P("StgName"), user, s->Account, why);
        ++stopped;
    }
    return stopped;
}

void Desk::Delete(const Book::Caller& caller, const Core::Uuid& id)
{
    auto deleted = std::make_shared<Remote::StrategyDeletedResponse>();
    deleted->StrategyId = id;
    Locked s = owned(caller, id);
    if (!s) {
        // Nothing of the caller's by that id (gone with a restart, or
        // deleted by another session): the caller's list may let it go.
        sendToLocked(Book::Recipients{.Session = caller.Session, .Users = {}}, {deleted});
        return;
    }
    Remote::PacketList out;
    if (Running(s->Status)) {
        rowLocked(*s, fmt::format("Strategy {} is running: stop it before deleting it", s->P("StgName")), true, out);
        publishLocked(*s);
        sendLocked(*s, out);
        return;
    }
    out.push_back(std::move(deleted));
    s->Gone = true;
    {
        std::unique_lock desk(mutex_);
        strategies_.erase(id);
        running_.erase(id);
        runningChanged_ = true;
        if (auto it = perAccount_.find(s->Account); it != perAccount_.end() && --it->second == 0)
            perAccount_.erase(it);
    }
    unpublish(*s);
    sendLocked(*s, out);
}

void Desk::RequestLog(const Book::Caller& caller, const Core::Uuid& id, std::uint16_t lines)
{
    auto p = std::make_shared<Remote::StrategyLogRequestResponse>();
    p->StrategyId = id;
    if (const Locked s = owned(caller, id)) {
        const std::size_t n = std::min<std::size_t>(lines, s->Rows.size());
        p->Rows.assign(s->Rows.end() - static_cast<std::ptrdiff_t>(n), s->Rows.end());
    }
    sendToLocked(Book::Recipients{.Session = caller.Session, .Users = {}}, {p});
}

// ---------------------------------------------------------------------------
// The engine

void Desk::takeFillsLocked(Strategy& s, std::int64_t orderId, Ctx& ctx, Remote::PacketList& out)
{
    if (!s.Orders.Find(orderId))
        return;
    const std::optional<Book::OrderProgress> progress = book_->Progress(s.Account, orderId, s.FillsTaken[orderId]);
    if (!progress) {
        const std::string ticker = s.Orders.Find(orderId)->Ticker;
        s.Orders.Remove(orderId);
        s.ChangedOrders = true;
        s.FillsTaken.erase(orderId);
        mirrorOrderLocked(s, ticker);
        return;
    }
    s.Orders.Find(orderId)->Status = progress->Status;
    const std::string& main = s.P(kTicker);
    for (const auto& [shares, price] : progress->Fills) {
        ++s.FillsTaken[orderId];
        const auto filled = static_cast<std::int64_t>(std::llround(shares));
        EngineOrder* o = s.Orders.Find(orderId);
        // The position: a fill on its side averages the price, one against
        // it keeps the price, one that turns it opens at the fill's price.
        EnginePosition& position = s.Positions[o->Ticker];
        const std::int64_t held = position.Shares;
        const std::int64_t now = held + filled;
        double openPrice = position.OpenPrice;
        if (held == 0 || (held > 0) == (filled > 0))
            openPrice =
                (static_cast<double>(std::llabs(held)) * openPrice + static_cast<double>(std::llabs(filled)) * price) /
                static_cast<double>(std::llabs(now));
        else if ((now > 0) != (held > 0))
            openPrice = now == 0 ? 0 : price;
        if (now == 0)
            openPrice = 0;
        position = {now, openPrice};
        s.ChangedPositions = true;
        if (o->Ticker == main) {
            s.Set(kOpenShares, WriteInt(now));
            s.Set(kOpenPrice, WriteDouble(openPrice));
        }
        o->Left -= filled;
        s.ChangedOrders = true;
        mirrorOrderLocked(s, o->Ticker);
        const EngineOrder order = *o;
        s.Run->OnFill(ctx, order, filled, price);
        out.push_back(PositionPacket(s.Id, order.Ticker, position));
        out.push_back(OrderPacket(s.Id, order));
        rowLocked(s, fmt::format("Filled {}@{}", filled, WriteDouble(price)), false, out);
        if (!s.Orders.Find(orderId))
            return;
    }
    if (Final(progress->Status)) {
        const EngineOrder order = *s.Orders.Find(orderId);
        s.Orders.Remove(orderId);
        s.ChangedOrders = true;
        s.FillsTaken.erase(orderId);
        mirrorOrderLocked(s, order.Ticker);
        if (order.Left != 0) {
            EngineOrder shown = order;
            shown.Left = 0;
            out.push_back(OrderPacket(s.Id, shown));
        }
        s.Run->OnOrderDone(ctx, order);
    }
}

void Desk::takeAllFillsLocked(Strategy& s, Ctx& ctx, Remote::PacketList& out)
{
    // Most strategies hold a few orders: their numbers fit on the stack.
    boost::container::small_vector<std::int64_t, 16> ids;
    ids.reserve(s.Orders.size());
    for (const EngineOrder& o : s.Orders)
        ids.push_back(o.Id);
    for (const std::int64_t id : ids)
        takeFillsLocked(s, id, ctx, out);
}

void Desk::cancelAllLocked(Strategy& s, Ctx& ctx, Remote::PacketList& out)
{
    takeAllFillsLocked(s, ctx, out);
    std::vector<std::int64_t> ids;
    ids.reserve(s.Orders.size());
    for (const EngineOrder& o : s.Orders)
        ids.push_back(o.Id);
    if (ids.empty())
        return;
    const Book::Caller trader = ctx.Trader();
    for (const std::int64_t id : ids) {
        if (s.Orders.Find(id)) {
            book_->CancelOrder(trader, {s.Account, id});
            takeFillsLocked(s, id, ctx, out);
        }
    }
}

void Desk::OnMarketStep()
{
    std::lock_guard step(stepMutex_);
    {
        // The running strategies are taken again only when they changed:
        // most steps find the same ones as the step before.
        std::shared_lock lock(mutex_);
        if (runningChanged_) {
            stepping_.clear();
            stepping_.reserve(running_.size());
            for (const auto& [id, s] : running_)
                stepping_.push_back(s);
            runningChanged_ = false;
        }
    }
    // One strategy at a time, each under its own lock: a call on another
    // strategy never waits for this one's step.
    stepOwners_.clear();
    for (const Held& s : stepping_) {
        std::lock_guard lock(s->Mutex);
        if (s->Gone || s->Status != kRunning)
            continue;
        auto to = stepOwners_.find(s->Account);
        if (to == stepOwners_.end())
            to = stepOwners_.emplace(s->Account, Book::Recipients{.Session = 0, .Users = book_->OwnersOf(s->Account)})
                     .first;
        s->PlacedThisStep = 0;
        Remote::PacketList& out = stepOut_;
        out.clear();
        Ctx ctx(*this, *s, out, &to->second.Users);
        takeAllFillsLocked(*s, ctx, out);
        if (s->Status == kRunning)
            s->Run->Step(ctx);
        publishLocked(*s);
        sendToLocked(to->second, out);
    }
    stepOut_.clear();
}

// ---------------------------------------------------------------------------
// Scripting and inspection

bool Desk::ForceStatus(const Core::Uuid& id, int status)
{
    Locked s = live(id);
    if (!s)
        return false;
    Remote::PacketList out;
    statusLocked(*s, status, out);
    publishLocked(*s);
    sendLocked(*s, out);
    return true;
}

bool Desk::SetParam(const Core::Uuid& id, const std::string& name, const std::string& value)
{
    Locked found = live(id);
    if (!found)
        return false;
    Strategy& s = *found;
    const ParamRule* rule = s.Schema->Find(name);
    if (!rule || rule->Reported || !s.Params.count(name) ||
        (rule->Type == ParamType::Instrument && !value.empty() && !market_->GetUniverse().Find(value)))
        return false;
    const std::optional<std::string> canonical = Canonical(*rule, value);
    if (!canonical)
        return false;
    Remote::PacketList out;
    storeLocked(s, name, *canonical, Values{{name, *canonical}}, out);
    return true;
}

bool Desk::AddRow(const Core::Uuid& id, const std::string& message, bool isError)
{
    Locked s = live(id);
    if (!s)
        return false;
    Remote::PacketList out;
    rowLocked(*s, message, isError, out);
    publishLocked(*s);
    sendLocked(*s, out);
    return true;
}

void Desk::RefusePlacement(std::string reason)
{
    RefusePlacement(std::vector<std::string>{std::move(reason)});
}

void Desk::RefusePlacement(std::vector<std::string> reasons, std::size_t after)
{
    if (reasons.empty())
        reasons.push_back("Refused");
    std::unique_lock lock(mutex_);
    refusals_.push_back({after, std::move(reasons)});
}

std::optional<StrategyState> Desk::Find(const Core::Uuid& id) const
{
    const Held held = find(id);
    if (!held)
        return std::nullopt;
    const Strategy& s = *held;
    std::lock_guard lock(held->Mutex);
    if (s.Gone)
        return std::nullopt;
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : s.Params)
        params.emplace(name, value.Text);
    return StrategyState{s.Schema->Name,
                         s.Account,
                         s.Id,
                         s.Status,
                         std::move(params),
                         {s.Rows.begin(), s.Rows.end()},
                         s.Orders.empty() ? 0 : s.Orders.back().Id,
                         s.Orders.Copy(),
                         s.Positions};
}

std::vector<Core::Uuid> Desk::Ids(const std::string& account) const
{
    std::shared_lock lock(mutex_);
    std::vector<Core::Uuid> out;
    for (const auto& [id, s] : strategies_) {
        if (s->Account == account)
            out.push_back(id);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The demo

class Desk::Seeder final : public DemoSeeder {
public:
    Seeder(Desk& desk, std::string account, std::string placer)
        : desk_(desk), account_(std::move(account)), placer_(std::move(placer))
    {}

    const Market::Universe& GetUniverse() const override { return desk_.market_->GetUniverse(); }
    Market::InstrumentState State(const std::string& ticker) override { return desk_.market_->State(ticker); }

    Context& Add(std::uint8_t tag, const Values& params) override
    {
        auto s = std::make_shared<Strategy>();
        s->Kind = kind_;
        s->Schema = &kind_->Schema;
        s->Run = kind_->Make();
        for (std::size_t k = 0; k < s->Id.bytes.size(); ++k)
            s->Id.bytes[k] = static_cast<std::uint8_t>(0x5d + k);
        s->Id.bytes[11] = tag;
        s->Account = account_;
        s->Placer = placer_;
        for (const ParamRule& p : s->Schema->Params)
            s->Params[p.Name].Text = p.Default;
        for (const auto& [name, value] : params)
            s->Params[name].Text = value;
        s->Params["StgName"].Text = fmt::format("{}-{}", kind_->NamePrefix, ++desk_.nextName_[kind_->NamePrefix]);
        Strategy& placed = *s;
        desk_.strategies_.emplace(placed.Id, s);
        ++desk_.perAccount_[account_];
        seeded_.push_back(s);
        contexts_.push_back(std::make_unique<Ctx>(desk_, placed, sink_));
        Ctx& ctx = *contexts_.back();
        placed.Run->OnPlaced(ctx);
        placed.Params["Description"].Text = placed.Run->Describe(ctx);
        desk_.rowLocked(placed, "Placed", false, sink_);
        strategyOf_[&ctx] = &placed;
        return ctx;
    }

    void SetStatus(Context& c, int status) override
    {
        Strategy& s = *strategyOf_.at(&c);
        s.Status = status;
        desk_.runningChanged_ = true;
        if (status == kRunning)
            desk_.running_[s.Id] = desk_.strategies_.at(s.Id);
        else
            desk_.running_.erase(s.Id);
    }

    void SpreadRows(Context& c) override
    {
        Strategy& s = *strategyOf_.at(&c);
        const pt::ptime now = desk_.market_->Now();
        const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
        const auto n = static_cast<long>(s.Rows.size());
        for (long k = 0; k < n; ++k) {
            ExecStrategy::StrategyLogRow& row = s.Rows[static_cast<std::size_t>(k)];
            row.Moment = now - pt::minutes(n - 1 - k);
            row.MomentMsec = (row.Moment - epoch).total_milliseconds();
        }
    }

    void Seed(const EngineKind& kind)
    {
        kind_ = &kind;
        kind.Demo(*this);
    }

    const std::vector<Held>& Seeded() const { return seeded_; }

private:
    Desk& desk_;
    std::string account_;
    std::string placer_;
    const EngineKind* kind_ = nullptr;
    Remote::PacketList sink_;  // nobody is logged in yet
    std::vector<std::unique_ptr<Ctx>> contexts_;
    std::map<const Context*, Strategy*> strategyOf_;
    std::vector<Held> seeded_;
};

void Desk::SeedDemo()
{
    const std::string account = "SIM-01";
    const std::set<std::string> owners = book_->OwnersOf(account);
    if (owners.empty())
        return;
    // Before any session: the strategies are the seeder's alone until the
    // desk's lock goes.
    std::lock_guard lock(mutex_);
    Seeder seeder(*this, account, *owners.begin());
    for (const EngineKind& kind : EngineKinds()) {
        if (kind.Demo)
            seeder.Seed(kind);
    }
    for (const Held& s : seeder.Seeded())
        publishLocked(*s);
}

std::size_t Desk::StartDemoCopies(std::size_t count)
{
    static const char* const kKinds[] = {"VolatilityLimitExecStrategy", "SpeedTestExecStrategy",
                                         "MarketMakerExecStrategy",     "BuyFlexOptionExecStrategy",
                                         "SellFlexOptionExecStrategy",  "HunterIVExecStrategy"};
    const std::string account = "SIM-01";
    const std::set<std::string> owners = book_->OwnersOf(account);
    if (owners.empty())
        return 0;
    // What the trader would give each copy: the model's own parameters.
    std::vector<Remote::StrategyData> models;
    std::vector<Held> all;
    {
        std::shared_lock lock(mutex_);
        for (const auto& [id, s] : strategies_)
            all.push_back(s);
    }
    for (const char* kind : kKinds) {
        for (const Held& s : all) {
            if (s->Account != account || s->Schema->Name != kind)
                continue;
            std::lock_guard lock(s->Mutex);
            Remote::StrategyData data;
            data.SrvClassName = kind;
            for (const ParamRule& p : s->Schema->Params) {
                if (!p.Reported)
                    data.Params[p.Name] = s->P(p.Name);
            }
            // They keep working: the speed test's rounds never end, the
            // volatility kinds aim at half the demo's volatility.
            if (data.SrvClassName == "SpeedTestExecStrategy")
                data.Params["OrderCount"] = std::to_string(static_cast<std::int64_t>(kMaxInt32));
            else if (data.Params.count("VolatilityType"))
                data.Params["Price"] = fmt::format("{}", std::stod(data.Params["Price"]) / 2);
            models.push_back(std::move(data));
            break;
        }
    }
    if (models.empty())
        return 0;
    Book::Caller trader;
    trader.User = *owners.begin();
    std::size_t started = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Remote::StrategyData data = models[i % models.size()];
        data.StrategyOID = Core::Uuid::New();
        std::vector<std::string> reasons = Place(trader, account, data);
        if (reasons.empty())
            reasons = Start(trader, data.StrategyOID);
        if (reasons.empty())
            ++started;
        else
            spdlog::warn("SimServer: a copy of a demo {} did not start: {}", data.SrvClassName,
                         fmt::join(reasons, "; "));
    }
    return started;
}

}  // namespace SimServer::Strategies
