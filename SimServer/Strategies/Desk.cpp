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
#include "SimServer/Strategies/Schema.h"

namespace SimServer::Strategies {

namespace pt = boost::posix_time;
using Kind = Remote::StrategyUpdateKind;
using Status = Exchange::OrderStatusType;

namespace {

constexpr int kNew = 0, kStarting = 1, kRunning = 3, kStopped = 4, kDone = 5, kFailed = 6;

bool Running(int status)
{
    return status >= 1 && status <= 3;
}

// A text from a peer, fit for one line of a reason or a log row.
std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text.substr(0, 64))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return text.size() > 64 ? out + "..." : out;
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

}  // namespace

struct Desk::Strategy {
    const ClassSchema* Schema = nullptr;
    Core::Uuid Id;
    std::string Account;
    std::string Placer;  // the user who placed it
    int Status = kNew;
    std::map<std::string, std::string> Params;
    std::deque<ExecStrategy::StrategyLogRow> Rows;
    std::uint16_t NextNum = 1;
    // The working order, the fills of it already taken, and the position.
    std::int64_t OrderId = 0;
    std::size_t FillsTaken = 0;

    const std::string& P(const std::string& name) const
    {
        static const std::string none;
        auto it = Params.find(name);
        return it == Params.end() ? none : it->second;
    }
    std::int64_t Int(const std::string& name) const { return ReadInt(P(name)); }
    double Number(const std::string& name) const { return ReadNumber(P(name)); }
    std::unordered_map<std::string, std::string> Map() const { return {Params.begin(), Params.end()}; }
    std::unordered_map<std::string, std::string> Pick(std::initializer_list<const char*> names) const
    {
        std::unordered_map<std::string, std::string> out;
        for (const char* n : names)
            out[n] = P(n);
        return out;
    }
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

std::string Desk::descriptionLocked(const Strategy& s) const
{
    const std::int64_t shares = s.Int("Shares");
    return fmt::format("{} {} {} at {}", shares < 0 ? "Sell" : "Buy", std::llabs(shares), s.P("Ticker"), s.P("Price"));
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
        if (s->Int("OpenShares") != 0)
            out.After.push_back(Update(s->Id, Kind::Position, s->Pick({"Ticker", "OpenPrice", "OpenShares"})));
        if (s->OrderId != 0) {
            auto order = s->Pick({"Ticker"});
            order["ID"] = WriteInt(s->OrderId);
            order["Price"] = s->P("OrderPrice");
            order["Shares"] = s->P("OrderShares");
            out.After.push_back(Update(s->Id, Kind::Order, std::move(order)));
        }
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
            else if (!(value = Canonical(*rule, text)))
                reasons.push_back(fmt::format("Bad value '{}' for '{}'", Printable(text), name));
            else if (rule->Type == ParamType::Instrument && !text.empty() && !market_->GetUniverse().Find(text))
                reasons.push_back(fmt::format("Unknown instrument '{}'", Printable(text)));
            else
                s->Params[name] = *value;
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
    s->Schema = schema;
    s->Id = data.StrategyOID;
    s->Account = account;
    s->Placer = caller.User;
    s->Params["StgName"] = fmt::format("Limit-{}", nextName_++);
    s->Params["SharesRest"] = s->P("Shares");
    s->Params["Description"] = descriptionLocked(*s);
    Strategy& placed = *s;
    strategies_.emplace(placed.Id, std::move(s));
    Remote::PacketList out;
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
    const ParamRule* rule = s->Schema->Find(name);
    std::optional<std::string> canonical;
    std::string refusal;
    if (!rule || rule->Reported)
        refusal = fmt::format("Unknown parameter '{}'", Printable(name));
    else if (Running(s->Status) && !rule->WhileRunning)
        refusal = fmt::format("'{}' can't be changed while the strategy runs", name);
    else if (!(canonical = Canonical(*rule, value)))
        refusal = fmt::format("Bad value '{}' for '{}'", Printable(value), name);
    else if (rule->Type == ParamType::Instrument && !value.empty() && !market_->GetUniverse().Find(value))
        refusal = fmt::format("Unknown instrument '{}'", Printable(value));
    if (!refusal.empty()) {
        rowLocked(*s, refusal, true, out);
        if (rule)
            out.push_back(Update(s->Id, Kind::Settings, s->Pick({rule->Name.c_str()})));
        publishLocked(s->Account);
        sendLocked(*s, out);
        return;
    }
    std::unordered_map<std::string, std::string> echo{{name, *canonical}};
    s->Params[name] = *canonical;
    if (name == "Shares" && s->P("SharesRest") != *canonical)
        echo["SharesRest"] = s->Params["SharesRest"] = *canonical;
    if (const std::string d = descriptionLocked(*s); d != s->P("Description"))
        echo["Description"] = s->Params["Description"] = d;
    out.push_back(Update(s->Id, Kind::Settings, std::move(echo)));
    rowLocked(*s, fmt::format("{} set to {}", name, Printable(*canonical)), false, out);
    publishLocked(s->Account);
    sendLocked(*s, out);
}

std::vector<std::string> Desk::startReasonsLocked(const Strategy& s)
{
    std::vector<std::string> reasons;
    const std::string& ticker = s.P("Ticker");
    const Market::InstrumentState state = ticker.empty() ? Market::InstrumentState{} : market_->State(ticker);
    if (ticker.empty())
        reasons.push_back("No instrument is set");
    else if (!state.Instrument)
        reasons.push_back(fmt::format("Unknown instrument '{}'", Printable(ticker)));
    else if (state.Instrument->Type == Exchange::InstrumentType::Index)
        reasons.push_back(fmt::format("{} is an index and is not traded", ticker));
    else if (state.Expired)
        reasons.push_back(fmt::format("{} has expired", ticker));
    if (s.Int("Shares") == 0)
        reasons.push_back("Shares must not be 0");
    if (s.Int("BasketSize") <= 0)
        reasons.push_back("BasketSize must be above 0");
    if (state.Instrument) {
        const auto price = Remote::Decimal::FromDouble(s.Number("Price"), Remote::Decimal::OutOfRange::Saturate);
        const auto step =
            Remote::Decimal::FromDouble(state.Instrument->PriceStep, Remote::Decimal::OutOfRange::Saturate);
        if (price.Count() <= 0 || step.Count() <= 0 || price.Count() % step.Count() != 0 ||
            std::abs(price.ToDouble() - s.Number("Price")) > 1e-9)
            reasons.push_back(fmt::format("Price {} is not on the price step {}", s.P("Price"),
                                          WriteDouble(state.Instrument->PriceStep)));
    }
    return reasons;
}

std::vector<std::string> Desk::Start(const Book::Caller& caller, const Core::Uuid& id)
{
    std::lock_guard lock(mutex_);
    Strategy* s = ownedLocked(caller, id);
    if (!s)
        return {"Unknown strategy " + id.ToString()};
    if (Running(s->Status))
        return {fmt::format("Strategy {} is already running", s->P("StgName"))};
    std::vector<std::string> reasons = startReasonsLocked(*s);
    if (!reasons.empty())
        return reasons;
    Remote::PacketList out;
    std::unordered_map<std::string, std::string> values;
    values["LastStartDate"] = s->Params["LastStartDate"] =
        WriteInt(static_cast<std::int64_t>(Remote::Wire::DateTimeToWire(market_->Now())));
    if (s->Status == kDone || s->Int("SharesRest") == 0)
        values["SharesRest"] = s->Params["SharesRest"] = s->P("Shares");
    out.push_back(Update(s->Id, Kind::Settings, std::move(values)));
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
    if (s->OrderId != 0) {
        takeFillsLocked(*s, out);
        if (s->OrderId != 0) {
            book_->CancelOrder(traderLocked(*s), {s->Account, s->OrderId});
            takeFillsLocked(*s, out);
        }
    }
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

void Desk::takeFillsLocked(Strategy& s, Remote::PacketList& out)
{
    const std::optional<Book::OrderProgress> progress = book_->Progress(s.Account, s.OrderId);
    if (!progress) {
        s.OrderId = 0;
        return;
    }
    std::int64_t orderLeft = s.Int("OrderShares");
    for (; s.FillsTaken < progress->Fills.size(); ++s.FillsTaken) {
        const auto [shares, price] = progress->Fills[s.FillsTaken];
        const auto filled = static_cast<std::int64_t>(std::llround(shares));
        // The position: a fill on its side averages the price, one against
        // it keeps the price, one that turns it opens at the fill's price.
        const std::int64_t held = s.Int("OpenShares");
        const std::int64_t now = held + filled;
        double openPrice = s.Number("OpenPrice");
        if (held == 0 || (held > 0) == (filled > 0))
            openPrice =
                (static_cast<double>(std::llabs(held)) * openPrice + static_cast<double>(std::llabs(filled)) * price) /
                static_cast<double>(std::llabs(now));
        else if ((now > 0) != (held > 0))
            openPrice = now == 0 ? 0 : price;
        if (now == 0)
            openPrice = 0;
        s.Params["OpenShares"] = WriteInt(now);
        s.Params["OpenPrice"] = WriteDouble(openPrice);
        s.Params["SharesRest"] = WriteInt(s.Int("SharesRest") - filled);
        orderLeft -= filled;
        s.Params["OrderShares"] = WriteInt(orderLeft);
        out.push_back(Update(s.Id, Kind::Settings, s.Pick({"SharesRest"})));
        out.push_back(Update(s.Id, Kind::Position, s.Pick({"Ticker", "OpenPrice", "OpenShares"})));
        auto order = s.Pick({"Ticker"});
        order["ID"] = WriteInt(s.OrderId);
        order["Price"] = s.P("OrderPrice");
        order["Shares"] = s.P("OrderShares");
        out.push_back(Update(s.Id, Kind::Order, std::move(order)));
        rowLocked(s, fmt::format("Filled {}@{}", filled, WriteDouble(price)), false, out);
    }
    if (progress->Status == Status::Filled || progress->Status == Status::Canceled ||
        progress->Status == Status::Rejected) {
        const std::int64_t id = s.OrderId;
        s.OrderId = 0;
        s.FillsTaken = 0;
        if (s.Int("OrderShares") != 0) {
            s.Params["OrderShares"] = "0";
            auto order = s.Pick({"Ticker"});
            order["ID"] = WriteInt(id);
            order["Price"] = s.P("OrderPrice");
            order["Shares"] = "0";
            out.push_back(Update(s.Id, Kind::Order, std::move(order)));
        }
    }
}

void Desk::stepLocked(Strategy& s, Remote::PacketList& out)
{
    if (s.OrderId != 0)
        takeFillsLocked(s, out);
    if (s.OrderId != 0)
        return;
    const std::int64_t rest = s.Int("SharesRest");
    if (rest == 0) {
        statusLocked(s, kDone, out);
        rowLocked(s, "Done", false, out);
        return;
    }
    const double stop = s.Number("StopPrice");
    if (stop != 0) {
        const double last = market_->State(s.P("Ticker")).Price;
        if (rest > 0 ? last < stop : last > stop)
            return;
    }
    const std::int64_t size = std::min<std::int64_t>(s.Int("BasketSize"), std::llabs(rest));
    const std::int64_t shares = rest > 0 ? size : -size;
    Remote::Calls::PlaceOrder call;
    call.Account = s.Account;
    call.Ticker = s.P("Ticker");
    call.Price = Remote::Decimal::FromDouble(s.Number("Price"), Remote::Decimal::OutOfRange::Saturate);
    call.Shares = Remote::Decimal::FromDouble(static_cast<double>(shares), Remote::Decimal::OutOfRange::Saturate);
    call.Comment = "stg " + s.P("StgName");
    call.Group = s.P("PosGroup");
    const Book::PlacedOrder placed = book_->PlaceOrder(traderLocked(s), call);
    if (placed.Id == 0) {
        rowLocked(s, "Order refused: " + placed.Reason, true, out);
        statusLocked(s, kFailed, out);
        return;
    }
    s.OrderId = placed.Id;
    s.FillsTaken = 0;
    s.Params["OrderShares"] = WriteInt(shares);
    s.Params["OrderPrice"] = s.P("Price");
    auto order = s.Pick({"Ticker"});
    order["ID"] = WriteInt(placed.Id);
    order["Price"] = s.P("OrderPrice");
    order["Shares"] = s.P("OrderShares");
    out.push_back(Update(s.Id, Kind::Order, std::move(order)));
    rowLocked(s, fmt::format("Order {} {}@{}", placed.Id, shares, s.P("Price")), false, out);
    // A marketable order fills at once.
    takeFillsLocked(s, out);
    if (s.OrderId == 0 && s.Int("SharesRest") == 0) {
        statusLocked(s, kDone, out);
        rowLocked(s, "Done", false, out);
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
        stepLocked(*s, out);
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
    return StrategyState{s.Schema->Name, s.Account, s.Id, s.Status, s.Params, {s.Rows.begin(), s.Rows.end()},
                         s.OrderId};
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

void Desk::SeedDemo()
{
    const std::string account = "SIM-01";
    const std::set<std::string> owners = book_->OwnersOf(account);
    const ClassSchema* schema = FindSchema("LimitExecStrategy");
    const Market::Universe& u = market_->GetUniverse();
    const Market::SimInstrument* simco = u.Find("SIMCO");
    const Market::SimInstrument* futures = nullptr;
    for (const Market::SimInstrument& i : u.Instruments) {
        if (!futures && i.Type == Exchange::InstrumentType::Futures && i.Ticker.rfind("SXI", 0) == 0)
            futures = &i;
    }
    if (owners.empty() || !schema || !simco || !futures)
        return;
    const auto at = [&](const Market::SimInstrument& i, double factor) {
        return WriteDouble(Market::RoundToStep(market_->State(i.Ticker).PrevSettl * factor, i.PriceStep));
    };
    std::lock_guard lock(mutex_);
    const auto add = [&](std::uint8_t tag, const Market::SimInstrument& i, std::int64_t shares, std::int64_t basket,
                         std::string price, std::string stop) -> Strategy& {
        auto s = std::make_unique<Strategy>();
        s->Schema = schema;
        for (std::size_t k = 0; k < s->Id.bytes.size(); ++k)
            s->Id.bytes[k] = static_cast<std::uint8_t>(0x5d + k);
        s->Id.bytes[11] = tag;
        s->Account = account;
        s->Placer = *owners.begin();
        for (const ParamRule& p : schema->Params)
            s->Params[p.Name] = p.Default;
        s->Params["Ticker"] = i.Ticker;
        s->Params["Shares"] = s->Params["SharesRest"] = WriteInt(shares);
        s->Params["BasketSize"] = WriteInt(basket);
        s->Params["Price"] = std::move(price);
        s->Params["StopPrice"] = std::move(stop);
        s->Params["StgName"] = "Limit-" + std::to_string(nextName_++);
        s->Params["Description"] = descriptionLocked(*s);
        Strategy& out = *s;
        strategies_.emplace(out.Id, std::move(s));
        Remote::PacketList none;
        rowLocked(out, "Placed", false, none);
        return out;
    };
    // The rows of the last hour, a minute apart, the latest now.
    const auto spread = [&](Strategy& s) {
        const pt::ptime now = market_->Now();
        const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
        const auto n = static_cast<long>(s.Rows.size());
        for (long k = 0; k < n; ++k) {
            ExecStrategy::StrategyLogRow& row = s.Rows[static_cast<std::size_t>(k)];
            row.Moment = now - pt::minutes(n - 1 - k);
            row.MomentMsec = (row.Moment - epoch).total_milliseconds();
        }
    };
    Remote::PacketList none;
    // New: buys SIMCO a little below its settlement once it trades at four
    // fifths of it or more (at once, when started); the trader has tuned
    // its price for a while.
    Strategy& fresh = add(1, *simco, 1, 1, at(*simco, 0.99), at(*simco, 0.8));
    for (int k = 0; k < 58; ++k)
        rowLocked(fresh, "Price set to " + at(*simco, 0.97 + 0.0005 * (k % 40)), false, none);
    rowLocked(fresh, "Price set to " + fresh.P("Price"), false, none);
    spread(fresh);
    // Running: buys two of the index futures in ones, waiting for the price
    // to rise a fifth (not in a day of the walk).
    Strategy& running = add(2, *futures, 2, 1, at(*futures, 0.97), at(*futures, 1.2));
    running.Status = 3;
    running.Params["LastStartDate"] =
        WriteInt(static_cast<std::int64_t>(Remote::Wire::DateTimeToWire(market_->Now() - pt::minutes(59))));
    rowLocked(running, "Started", false, none);
    for (int k = 0; k < 58; ++k)
        rowLocked(running,
                  fmt::format("Waiting for the price to reach {}: last {}", running.P("StopPrice"),
                              at(*futures, 1 + 0.0002 * (k % 25))),
                  false, none);
    spread(running);
    publishLocked(account);
}

}  // namespace SimServer::Strategies
