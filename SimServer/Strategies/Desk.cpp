#include "SimServer/Strategies/Desk.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "Protocol/Packets/WireForms.h"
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
    auto p = std::make_shared<Remote::StrategyUpdateResponse>();
    p->StrategyId = id;
    p->UpdateKind = kind;
    p->Values = std::move(values);
    return p;
}

Remote::PacketPtr Copy(const Remote::PacketPtr& p)
{
    if (auto u = std::dynamic_pointer_cast<const Remote::StrategyUpdateResponse>(p))
        return std::make_shared<Remote::StrategyUpdateResponse>(*u);
    return p;
}

// The price step of the instrument a parameter prices: its leg's ("T|Price"
// prices T), else the strategy's; 0 when it names none the market knows.
double PriceStepOf(const Market::Universe& u, const std::string& name, const std::map<std::string, std::string>& params)
{
    std::string leg, own;
    const auto ticker = params.find(SplitLegName(name, leg, own) ? leg + "|Ticker" : std::string("Ticker"));
    const Market::SimInstrument* instrument = ticker == params.end() ? nullptr : u.Find(ticker->second);
    return instrument ? instrument->PriceStep : 0;
}

bool Final(int status)
{
    return status == Status::Filled || status == Status::Canceled || status == Status::Rejected;
}

}  // namespace

struct Desk::Strategy {
    const EngineKind* Kind = nullptr;
    const ClassSchema* Schema = nullptr;
    std::unique_ptr<Engine> Run;
    Core::Uuid Id;
    std::string Account;
    std::string Placer;  // the user who placed it
    int Status = kNew;
    std::map<std::string, std::string> Params;
    std::deque<ExecStrategy::StrategyLogRow> Rows;
    std::uint16_t NextNum = 1;
    // The working orders, the fills of each already taken, and the
    // positions by ticker.
    std::vector<EngineOrder> Orders;
    std::map<std::int64_t, std::size_t> FillsTaken;
    std::map<std::string, EnginePosition> Positions;

    const std::string& P(const std::string& name) const
    {
        static const std::string none;
        auto it = Params.find(name);
        return it == Params.end() ? none : it->second;
    }
    std::unordered_map<std::string, std::string> Map() const { return {Params.begin(), Params.end()}; }
    std::unordered_map<std::string, std::string> Pick(const std::vector<std::string>& names) const
    {
        std::unordered_map<std::string, std::string> out;
        for (const std::string& n : names)
            out[n] = P(n);
        return out;
    }
    EngineOrder* FindOrder(std::int64_t id)
    {
        for (EngineOrder& o : Orders) {
            if (o.Id == id)
                return &o;
        }
        return nullptr;
    }
};

// One strategy seen by its engine: what the engine does goes into the
// packets of the call.
class Desk::Ctx final : public Context {
public:
    Ctx(Desk& desk, Strategy& s, Remote::PacketList& out) : desk_(desk), s_(s), out_(out) {}

    const std::string& P(const std::string& name) const override { return s_.P(name); }
    void Set(const std::string& name, std::string value) override { s_.Params[name] = std::move(value); }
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
        Remote::Calls::PlaceOrder call;
        call.Account = s_.Account;
        call.Ticker = ticker;
        call.Price = Remote::Decimal::FromDouble(price, Remote::Decimal::OutOfRange::Saturate);
        call.Shares = Remote::Decimal::FromDouble(static_cast<double>(shares), Remote::Decimal::OutOfRange::Saturate);
        call.Comment = "stg " + s_.P("StgName");
        call.Group = s_.P("PosGroup");
        const Book::PlacedOrder placed = desk_.book_->PlaceOrder(desk_.traderLocked(s_), call);
        if (placed.Id == 0)
            return {0, placed.Reason};
        EngineOrder o;
        o.Id = placed.Id;
        o.Ticker = ticker;
        o.Shares = o.Left = shares;
        o.Price = price;
        o.Placed = desk_.market_->Now();
        o.Tag = tag;
        s_.Orders.push_back(o);
        s_.FillsTaken[o.Id] = 0;
        desk_.mirrorOrderLocked(s_);
        out_.push_back(desk_.orderPacketLocked(s_, o));
        return {placed.Id, {}};
    }
    void Cancel(std::int64_t id) override
    {
        if (s_.FindOrder(id))
            desk_.book_->CancelOrder(desk_.traderLocked(s_), {s_.Account, id});
    }
    void TakeFills() override { desk_.takeAllFillsLocked(s_, *this, out_); }
    const std::vector<EngineOrder>& Orders() const override { return s_.Orders; }
    EnginePosition Position(const std::string& ticker) const override
    {
        auto it = s_.Positions.find(ticker);
        return it == s_.Positions.end() ? EnginePosition{} : it->second;
    }
    std::vector<Remote::PositionData> AccountPositions() const override
    {
        const auto packet = desk_.book_->AccountPacket(s_.Account);
        return packet ? packet->Positions : std::vector<Remote::PositionData>{};
    }
    std::pair<double, double> DefVolatility(const std::string& ticker) const override
    {
        const auto all = desk_.book_->DefVolatilities(desk_.traderLocked(s_).User);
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
        return out;
    }

private:
    Desk& desk_;
    Strategy& s_;
    Remote::PacketList& out_;
};

Desk::Desk(std::shared_ptr<Market::Market> market, std::shared_ptr<Book::Book> book)
    : market_(std::move(market)), book_(std::move(book))
{}

Desk::~Desk() = default;

void Desk::SetDeliver(Book::Deliver deliver)
{
    std::lock_guard lock(mutex_);
    deliver_ = std::move(deliver);
}

Desk::Strategy* Desk::ownedLocked(const Book::Caller& caller, const Core::Uuid& id)
{
    auto it = strategies_.find(id);
    if (it == strategies_.end() || !book_->OwnersOf(it->second->Account).count(caller.User))
        return nullptr;
    return it->second.get();
}

Book::Caller Desk::traderLocked(const Strategy& s) const
{
    const std::set<std::string> owners = book_->OwnersOf(s.Account);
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
    row.Ticker = s.P("Ticker");
    row.Moment = market_->Now();
    row.Message = message;
    row.IsError = isError;
    row.MomentMsec = (row.Moment - pt::ptime(boost::gregorian::date(1970, 1, 1))).total_milliseconds();
    row.Num = s.NextNum++;
    s.Rows.push_back(row);
    while (s.Rows.size() > kMaxRows)
        s.Rows.pop_front();
    s.Params["CurrentStatusText"] = message;
    auto p = std::make_shared<Remote::StrategyLogResponse>();
    p->StrategyId = s.Id;
    p->Row = std::move(row);
    out.push_back(std::move(p));
}

void Desk::statusLocked(Strategy& s, int status, Remote::PacketList& out)
{
    s.Status = status;
    out.push_back(Update(s.Id, static_cast<std::uint16_t>(status)));
}

Remote::PacketPtr Desk::orderPacketLocked(const Strategy& s, const EngineOrder& o) const
{
    return Update(
        s.Id, Kind::Order,
        {{"ID", WriteInt(o.Id)}, {"Price", WriteDouble(o.Price)}, {"Shares", WriteInt(o.Left)}, {"Ticker", o.Ticker}});
}

Remote::PacketPtr Desk::positionPacketLocked(const Strategy& s, const std::string& ticker) const
{
    auto it = s.Positions.find(ticker);
    const EnginePosition held = it == s.Positions.end() ? EnginePosition{} : it->second;
    return Update(
        s.Id, Kind::Position,
        {{"Ticker", ticker}, {"OpenPrice", WriteDouble(held.OpenPrice)}, {"OpenShares", WriteInt(held.Shares)}});
}

void Desk::mirrorOrderLocked(Strategy& s)
{
    const std::string& ticker = s.P("Ticker");
    for (auto o = s.Orders.rbegin(); o != s.Orders.rend(); ++o) {
        if (o->Ticker == ticker) {
            s.Params["OrderShares"] = WriteInt(o->Left);
            s.Params["OrderPrice"] = WriteDouble(o->Price);
            return;
        }
    }
    s.Params["OrderShares"] = "0";
}

void Desk::publishLocked(const std::string& account)
{
    Book::AccountStrategies out;
    for (const auto& [id, s] : strategies_) {
        if (s->Account != account)
            continue;
        out.Records.push_back({s->Schema->Name, s->Id, s->Map()});
        if (s->Status != kNew)
            out.After.push_back(Update(s->Id, static_cast<std::uint16_t>(s->Status)));
        for (const auto& [ticker, held] : s->Positions) {
            if (held.Shares != 0)
                out.After.push_back(positionPacketLocked(*s, ticker));
        }
        for (const EngineOrder& o : s->Orders)
            out.After.push_back(orderPacketLocked(*s, o));
    }
    std::lock_guard lock(publishedMutex_);
    if (out.Records.empty())
        published_.erase(account);
    else
        published_[account] = std::move(out);
}

Book::AccountStrategies Desk::Of(const std::string& account) const
{
    std::lock_guard lock(publishedMutex_);
    auto it = published_.find(account);
    if (it == published_.end())
        return {};
    // Packets of their own for each packet 22: a packet object is written
    // out by one connection at a time.
    Book::AccountStrategies out;
    out.Records = it->second.Records;
    for (const Remote::PacketPtr& p : it->second.After)
        out.After.push_back(Copy(p));
    return out;
}

// ---------------------------------------------------------------------------
// The calls

std::vector<std::string> Desk::Place(const Book::Caller& caller, const std::string& account,
                                     const Remote::StrategyData& data)
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> reasons;
    if (!book_->OwnersOf(account).count(caller.User))
        reasons.push_back(fmt::format("Account '{}' is not yours", Printable(account)));
    else if (const auto held = book_->AccountPacket(account); !held || !held->Account.AllowTransaction)
        reasons.push_back(fmt::format("Transactions are not allowed on account '{}'", Printable(account)));
    const ClassSchema* schema = FindSchema(data.SrvClassName);
    if (!schema)
        reasons.push_back(fmt::format("Unknown strategy class '{}'", Printable(data.SrvClassName)));
    if (data.StrategyOID.IsNull())
        reasons.push_back("The strategy has no id");
    else if (strategies_.count(data.StrategyOID))
        reasons.push_back(fmt::format("Strategy {} exists", data.StrategyOID.ToString()));
    auto s = std::make_unique<Strategy>();
    if (schema) {
        for (const ParamRule& p : schema->Params)
            s->Params[p.Name] = p.Default;
        // By name, so that the reasons come in one order.
        const std::map<std::string, std::string> given(data.Params.begin(), data.Params.end());
        for (const auto& [name, text] : given) {
            const ParamRule* rule = schema->Find(name);
            std::optional<std::string> value;
            if (!rule)
                reasons.push_back(fmt::format("Unknown parameter '{}'", Printable(name)));
            else if (rule->Reported)
                reasons.push_back(fmt::format("Parameter '{}' is set by the server", name));
            else if (auto why = SimServer::Strategies::Refusal(FindKind(data.SrvClassName)->NamePrefix, *rule, text,
                                                               PriceStepOf(market_->GetUniverse(), name, given)))
                reasons.push_back(std::move(*why));
            else if (!(value = Canonical(*rule, text)))
                reasons.push_back(fmt::format("Bad value '{}' for '{}'", Printable(text), name));
            else if (rule->Type == ParamType::Instrument && !text.empty() && !market_->GetUniverse().Find(text))
                reasons.push_back(fmt::format("Unknown instrument '{}'", Printable(text)));
            else if (std::string leg, own; SplitLegName(name, leg, own) && !given.count(leg + "|Ticker"))
                reasons.push_back(fmt::format("Unknown leg '{}'", Printable(leg)));
            else {
                if (own == "Ticker") {
                    for (const ParamRule& p : schema->LegParams)
                        s->Params.try_emplace(leg + "|" + p.Name, p.Default);
                }
                s->Params[name] = *value;
            }
        }
    }
    if (reasons.empty() && !refusals_.empty()) {
        if (refusals_.front().After > 0) {
            --refusals_.front().After;
        } else {
            reasons = std::move(refusals_.front().Reasons);
            refusals_.erase(refusals_.begin());
        }
    }
    if (!reasons.empty()) {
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
    s->Params["StgName"] = fmt::format("{}-{}", s->Kind->NamePrefix, ++nextName_[s->Kind->NamePrefix]);
    Remote::PacketList out;
    {
        Ctx ctx(*this, *s, out);
        s->Run->OnPlaced(ctx);
        s->Params["Description"] = s->Run->Describe(ctx);
    }
    out.clear();
    Strategy& placed = *s;
    strategies_.emplace(placed.Id, std::move(s));
    rowLocked(placed, "Placed", false, out);
    out.insert(out.begin(), {Update(placed.Id, Kind::Settings, placed.Map()), Update(placed.Id, kNew)});
    publishLocked(account);
    sendLocked(placed, out);
    return {};
}

void Desk::Change(const Book::Caller& caller, const Core::Uuid& id, const std::string& name, const std::string& value)
{
    std::lock_guard lock(mutex_);
    Strategy* s = ownedLocked(caller, id);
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
            std::erase_if(s->Params, [&](const auto& p) { return p.first.rfind(prefix, 0) == 0; });
            out.push_back(Update(s->Id, Kind::Settings, {{"DeleteTicker", value}}));
            rowLocked(*s, fmt::format("Leg {} removed", Printable(value)), false, out);
        }
        publishLocked(s->Account);
        sendLocked(*s, out);
        return;
    }
    const ParamRule* rule = s->Schema->Find(name);
    std::optional<std::string> canonical;
    std::string refusal;
    std::string leg, own;
    const bool isLeg = rule && !s->Schema->LegParams.empty() && SplitLegName(name, leg, own);
    if (!rule || rule->Reported)
        refusal = fmt::format("Unknown parameter '{}'", Printable(name));
    else if (isLeg && own != "Ticker" && !s->Params.count(leg + "|Ticker"))
        refusal = fmt::format("Unknown leg '{}'", Printable(leg));
    else if (Running(s->Status) && !rule->WhileRunning)
        refusal = fmt::format("'{}' can't be changed while the strategy runs", name);
    else if (auto why = SimServer::Strategies::Refusal(s->Params["StgName"], *rule, value,
                                                       PriceStepOf(market_->GetUniverse(), name, s->Params)))
        refusal = std::move(*why);
    else if (!(canonical = Canonical(*rule, value)))
        refusal = fmt::format("Bad value '{}' for '{}'", Printable(value), name);
    else if (rule->Type == ParamType::Instrument && !value.empty() && !market_->GetUniverse().Find(value))
        refusal = fmt::format("Unknown instrument '{}'", Printable(value));
    if (!refusal.empty()) {
        rowLocked(*s, refusal, true, out);
        if (rule)
            out.push_back(Update(s->Id, Kind::Settings, s->Pick({name})));
        publishLocked(s->Account);
        sendLocked(*s, out);
        return;
    }
    Values echo{{name, *canonical}};
    if (isLeg && own == "Ticker" && !s->Params.count(name)) {
        // A new leg: its parameters at their defaults.
        for (const ParamRule& p : s->Schema->LegParams)
            echo[leg + "|" + p.Name] = s->Params[leg + "|" + p.Name] = p.Default;
        echo[name] = *canonical;
    }
    storeLocked(*s, name, *canonical, std::move(echo), out);
}

void Desk::storeLocked(Strategy& s, const std::string& name, const std::string& canonical, Values echo,
                       Remote::PacketList& out)
{
    s.Params[name] = canonical;
    {
        Remote::PacketList none;
        Ctx ctx(*this, s, none);
        s.Run->OnChanged(ctx, name, echo);
        if (const std::string d = s.Run->Describe(ctx); d != s.P("Description"))
            echo["Description"] = s.Params["Description"] = d;
    }
    out.push_back(Update(s.Id, Kind::Settings, std::move(echo)));
    rowLocked(s, fmt::format("{} set to {}", name, Printable(canonical)), false, out);
    publishLocked(s.Account);
    sendLocked(s, out);
}

std::vector<std::string> Desk::Start(const Book::Caller& caller, const Core::Uuid& id)
{
    std::lock_guard lock(mutex_);
    Strategy* s = ownedLocked(caller, id);
    if (!s)
        return {"Unknown strategy " + id.ToString()};
    if (Running(s->Status))
        return {fmt::format("Strategy {} is already running", s->P("StgName"))};
    Remote::PacketList out;
    Ctx ctx(*this, *s, out);
    std::vector<std::string> reasons = s->Run->StartReasons(ctx);
    out.clear();
    if (!reasons.empty())
        return reasons;
    Values values;
    values["LastStartDate"] = s->Params["LastStartDate"] = WriteTicks(market_->Now());
    s->Run->OnStart(ctx, values);
    out.insert(out.begin(), Update(s->Id, Kind::Settings, std::move(values)));
    statusLocked(*s, kStarting, out);
    statusLocked(*s, kRunning, out);
    rowLocked(*s, "Started", false, out);
    publishLocked(s->Account);
    sendLocked(*s, out);
    return {};
}

std::vector<std::string> Desk::Stop(const Book::Caller& caller, const Core::Uuid& id)
{
    std::lock_guard lock(mutex_);
    Strategy* s = ownedLocked(caller, id);
    if (!s)
        return {"Unknown strategy " + id.ToString()};
    if (!Running(s->Status))
        return {fmt::format("Strategy {} is not running", s->P("StgName"))};
    Remote::PacketList out;
    Ctx ctx(*this, *s, out);
    s->Run->OnStop(ctx);
    cancelAllLocked(*s, ctx, out);
    statusLocked(*s, kStopped, out);
    rowLocked(*s, "Stopped", false, out);
    publishLocked(s->Account);
    sendLocked(*s, out);
    return {};
}

void Desk::Delete(const Book::Caller& caller, const Core::Uuid& id)
{
    std::lock_guard lock(mutex_);
    Strategy* s = ownedLocked(caller, id);
    if (!s)
        return;
    Remote::PacketList out;
    if (Running(s->Status)) {
        rowLocked(*s, fmt::format("Strategy {} is running: stop it before deleting it", s->P("StgName")), true, out);
        publishLocked(s->Account);
        sendLocked(*s, out);
        return;
    }
    auto deleted = std::make_shared<Remote::StrategyDeletedResponse>();
    deleted->StrategyId = id;
    out.push_back(std::move(deleted));
    Book::Recipients to;
    to.Users = book_->OwnersOf(s->Account);
    const std::string account = s->Account;
    strategies_.erase(id);
    publishLocked(account);
    sendToLocked(to, out);
}

void Desk::RequestLog(const Book::Caller& caller, const Core::Uuid& id, std::uint16_t lines)
{
    std::lock_guard lock(mutex_);
    auto p = std::make_shared<Remote::StrategyLogRequestResponse>();
    p->StrategyId = id;
    if (const Strategy* s = ownedLocked(caller, id)) {
        const std::size_t n = std::min<std::size_t>(lines, s->Rows.size());
        p->Rows.assign(s->Rows.end() - static_cast<std::ptrdiff_t>(n), s->Rows.end());
    }
    sendToLocked(Book::Recipients{.Session = caller.Session, .Users = {}}, {p});
}

// ---------------------------------------------------------------------------
// The engine

void Desk::takeFillsLocked(Strategy& s, std::int64_t orderId, Ctx& ctx, Remote::PacketList& out)
{
    if (!s.FindOrder(orderId))
        return;
    const std::optional<Book::OrderProgress> progress = book_->Progress(s.Account, orderId);
    if (!progress) {
        std::erase_if(s.Orders, [&](const EngineOrder& o) { return o.Id == orderId; });
        s.FillsTaken.erase(orderId);
        mirrorOrderLocked(s);
        return;
    }
    s.FindOrder(orderId)->Status = progress->Status;
    const std::string& main = s.P("Ticker");
    for (std::size_t& taken = s.FillsTaken[orderId]; taken < progress->Fills.size(); ++taken) {
        const auto [shares, price] = progress->Fills[taken];
        const auto filled = static_cast<std::int64_t>(std::llround(shares));
        EngineOrder* o = s.FindOrder(orderId);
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
        if (o->Ticker == main) {
            s.Params["OpenShares"] = WriteInt(now);
            s.Params["OpenPrice"] = WriteDouble(openPrice);
        }
        o->Left -= filled;
        mirrorOrderLocked(s);
        const EngineOrder order = *o;
        s.Run->OnFill(ctx, order, filled, price);
        out.push_back(positionPacketLocked(s, order.Ticker));
        out.push_back(orderPacketLocked(s, order));
        rowLocked(s, fmt::format("Filled {}@{}", filled, WriteDouble(price)), false, out);
        if (!s.FindOrder(orderId))
            return;
    }
    if (Final(progress->Status)) {
        const EngineOrder order = *s.FindOrder(orderId);
        std::erase_if(s.Orders, [&](const EngineOrder& o) { return o.Id == orderId; });
        s.FillsTaken.erase(orderId);
        mirrorOrderLocked(s);
        if (order.Left != 0) {
            EngineOrder shown = order;
            shown.Left = 0;
            out.push_back(orderPacketLocked(s, shown));
        }
        s.Run->OnOrderDone(ctx, order);
    }
}

void Desk::takeAllFillsLocked(Strategy& s, Ctx& ctx, Remote::PacketList& out)
{
    std::vector<std::int64_t> ids;
    for (const EngineOrder& o : s.Orders)
        ids.push_back(o.Id);
    for (const std::int64_t id : ids)
        takeFillsLocked(s, id, ctx, out);
}

void Desk::cancelAllLocked(Strategy& s, Ctx& ctx, Remote::PacketList& out)
{
    takeAllFillsLocked(s, ctx, out);
    std::vector<std::int64_t> ids;
    for (const EngineOrder& o : s.Orders)
        ids.push_back(o.Id);
    for (const std::int64_t id : ids) {
        if (s.FindOrder(id)) {
            book_->CancelOrder(traderLocked(s), {s.Account, id});
            takeFillsLocked(s, id, ctx, out);
        }
    }
}

void Desk::OnMarketStep()
{
    std::lock_guard lock(mutex_);
    std::set<std::string> touched;
    for (auto& [id, s] : strategies_) {
        if (s->Status != kRunning)
            continue;
        Remote::PacketList out;
        Ctx ctx(*this, *s, out);
        takeAllFillsLocked(*s, ctx, out);
        if (s->Status == kRunning)
            s->Run->Step(ctx);
        if (out.empty())
            continue;
        touched.insert(s->Account);
        sendLocked(*s, out);
    }
    for (const std::string& account : touched)
        publishLocked(account);
}

// ---------------------------------------------------------------------------
// Scripting and inspection

bool Desk::ForceStatus(const Core::Uuid& id, int status)
{
    std::lock_guard lock(mutex_);
    auto it = strategies_.find(id);
    if (it == strategies_.end())
        return false;
    Remote::PacketList out;
    statusLocked(*it->second, status, out);
    publishLocked(it->second->Account);
    sendLocked(*it->second, out);
    return true;
}

bool Desk::SetParam(const Core::Uuid& id, const std::string& name, const std::string& value)
{
    std::lock_guard lock(mutex_);
    auto it = strategies_.find(id);
    if (it == strategies_.end())
        return false;
    Strategy& s = *it->second;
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
    std::lock_guard lock(mutex_);
    auto it = strategies_.find(id);
    if (it == strategies_.end())
        return false;
    Remote::PacketList out;
    rowLocked(*it->second, message, isError, out);
    publishLocked(it->second->Account);
    sendLocked(*it->second, out);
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
    std::lock_guard lock(mutex_);
    refusals_.push_back({after, std::move(reasons)});
}

std::optional<StrategyState> Desk::Find(const Core::Uuid& id) const
{
    std::lock_guard lock(mutex_);
    auto it = strategies_.find(id);
    if (it == strategies_.end())
        return std::nullopt;
    const Strategy& s = *it->second;
    return StrategyState{s.Schema->Name,
                         s.Account,
                         s.Id,
                         s.Status,
                         s.Params,
                         {s.Rows.begin(), s.Rows.end()},
                         s.Orders.empty() ? 0 : s.Orders.back().Id,
                         s.Orders,
                         s.Positions};
}

std::vector<Core::Uuid> Desk::Ids(const std::string& account) const
{
    std::lock_guard lock(mutex_);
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
        auto s = std::make_unique<Strategy>();
        s->Kind = kind_;
        s->Schema = &kind_->Schema;
        s->Run = kind_->Make();
        for (std::size_t k = 0; k < s->Id.bytes.size(); ++k)
            s->Id.bytes[k] = static_cast<std::uint8_t>(0x5d + k);
        s->Id.bytes[11] = tag;
        s->Account = account_;
        s->Placer = placer_;
        for (const ParamRule& p : s->Schema->Params)
            s->Params[p.Name] = p.Default;
        for (const auto& [name, value] : params)
            s->Params[name] = value;
        s->Params["StgName"] = fmt::format("{}-{}", kind_->NamePrefix, ++desk_.nextName_[kind_->NamePrefix]);
        Strategy& placed = *s;
        desk_.strategies_.emplace(placed.Id, std::move(s));
        contexts_.push_back(std::make_unique<Ctx>(desk_, placed, sink_));
        Ctx& ctx = *contexts_.back();
        placed.Run->OnPlaced(ctx);
        placed.Params["Description"] = placed.Run->Describe(ctx);
        desk_.rowLocked(placed, "Placed", false, sink_);
        strategyOf_[&ctx] = &placed;
        return ctx;
    }

    void SetStatus(Context& c, int status) override { strategyOf_.at(&c)->Status = status; }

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

private:
    Desk& desk_;
    std::string account_;
    std::string placer_;
    const EngineKind* kind_ = nullptr;
    Remote::PacketList sink_;  // nobody is logged in yet
    std::vector<std::unique_ptr<Ctx>> contexts_;
    std::map<const Context*, Strategy*> strategyOf_;
};

void Desk::SeedDemo()
{
    const std::string account = "SIM-01";
    const std::set<std::string> owners = book_->OwnersOf(account);
    if (owners.empty())
        return;
    std::lock_guard lock(mutex_);
    Seeder seeder(*this, account, *owners.begin());
    for (const EngineKind& kind : EngineKinds()) {
        if (kind.Demo)
            seeder.Seed(kind);
    }
    publishLocked(account);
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
    {
        std::lock_guard lock(mutex_);
        for (const char* kind : kKinds) {
            for (const auto& [id, s] : strategies_) {
                if (s->Account != account || s->Schema->Name != kind)
                    continue;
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
