#include "SimServer/Book/Book.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Book/History.h"
#include "SimServer/Book/Margin.h"
#include "SimServer/Market/Market.h"

namespace SimServer::Book {

namespace pt = boost::posix_time;
using Type = Exchange::InstrumentType;
using Status = Exchange::OrderStatusType;
using Update = Remote::UpdateAccountResponse;

namespace {

constexpr std::int64_t kUnit = Remote::Decimal::kScale;
// Order numbers and trade numbers lie above 32 bits.
constexpr std::int64_t kFirstOrderId = 5'000'000'001;
constexpr std::int64_t kFirstTradeId = 8'000'000'001;
// The past days' orders and trades are numbered below today's.
constexpr std::int64_t kFirstPastOrderId = 4'000'000'001;
constexpr std::int64_t kFirstPastTradeId = 7'000'000'001;
constexpr std::int32_t kFirstMessageId = 1000;
constexpr std::uint16_t kAfterFill = Update::MoneyBit | Update::GMBit | Update::MoneyFreeBit | Update::FeeBit |
    Update::VMBit | Update::TransactionCountBit;

Remote::Decimal D(double v)
{
    return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Saturate);
}

double Cents(double v)
{
    return std::round(v * 100) / 100;
}

// A text from a peer, fit for one line of a message or the log.
std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text.substr(0, 64))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return text.size() > 64 ? out + "..." : out;
}

std::string Number(double v)
{
    return fmt::format("{}", v);
}

Recipients Only(std::uint64_t session)
{
    Recipients r;
    r.Session = session;
    return r;
}

Recipients Owners(const std::set<std::string>& users)
{
    Recipients r;
    r.Users = users;
    return r;
}

bool IsFinal(int status)
{
    return status == Status::Canceled || status == Status::Filled || status == Status::Rejected;
}

const char* FinalName(int status)
{
    switch (status) {
    case Status::Canceled: return "canceled";
    case Status::Filled: return "filled";
    default: return "rejected";
    }
}

}  // namespace

struct Book::Position {
    std::string Ticker;
    double Shares = 0;
    double OpenPrice = 0;
    pt::ptime OpenDate;
    double VM = 0;
    double SentVM = 0;  // as the last packet 9, 19 or 22 gave it
    std::string Group;
    pt::ptime ChangeDate;
    double PriceStep = 1;
    double StepPrice = 1;
};

struct Book::Order {
    Exchange::FullOrderData Data;
    std::string Group;
    double Filled = 0;
    std::vector<Exchange::OrderStatusData> Log;  // its statuses, oldest first
};

struct Book::Account {
    std::string Number;
    std::string ClientName;
    std::set<std::string> Owners;
    double Money = 0;
    double MoneyOld = 0;
    double MoneyBalance = 0;
    double Fee = 0;
    double GM = 0;
    double VM = 0;
    std::uint32_t TransactionCount = 0;
    bool AllowTransaction = false;
    pt::ptime LastChangeTime;
    std::vector<Position> Positions;  // in the order they opened
    std::vector<std::unique_ptr<Order>> Orders;  // in the order they came
    std::vector<Exchange::TradeData> Trades;
    // The shares of each position at the start of the day.
    std::map<std::string, double> Opening;
    // History before today (today's orders and trades are those above), and
    // the money states of every day, oldest first.
    std::vector<std::unique_ptr<Order>> PastOrders;
    std::vector<Exchange::TradeData> PastTrades;
    std::vector<Remote::AccountHistoryData> States;

    Position* Find(const std::string& ticker)
    {
        for (Position& p : Positions) {
            if (p.Ticker == ticker)
                return &p;
        }
        return nullptr;
    }
};

Remote::PacketPtr CopyPacket(const Remote::PacketPtr& packet)
{
    auto copy = [&]<class P>(P*) -> Remote::PacketPtr { return std::make_shared<P>(static_cast<const P&>(*packet)); };
    switch (packet ? packet->GetPacketId() : 0) {
    case Remote::UpdateAccountResponse::Id: return copy(static_cast<Remote::UpdateAccountResponse*>(nullptr));
    case Remote::PositionResponse::Id: return copy(static_cast<Remote::PositionResponse*>(nullptr));
    case Remote::AddTradeResponse::Id: return copy(static_cast<Remote::AddTradeResponse*>(nullptr));
    case Remote::AddOrderResponse::Id: return copy(static_cast<Remote::AddOrderResponse*>(nullptr));
    case Remote::UpdateOrderResponse::Id: return copy(static_cast<Remote::UpdateOrderResponse*>(nullptr));
    case Remote::VMChangedResponse::Id: return copy(static_cast<Remote::VMChangedResponse*>(nullptr));
    case Remote::AddAccountResponse::Id: return copy(static_cast<Remote::AddAccountResponse*>(nullptr));
    case Remote::GMResponse::Id: return copy(static_cast<Remote::GMResponse*>(nullptr));
    case Remote::DefVolatilityResponse::Id: return copy(static_cast<Remote::DefVolatilityResponse*>(nullptr));
    case Remote::UpdateMMGuarantyResponse::Id: {
        // The record itself, not only the pointer to it.
        const auto& p = static_cast<const Remote::UpdateMMGuarantyResponse&>(*packet);
        auto out = std::make_shared<Remote::UpdateMMGuarantyResponse>();
        if (p.Guaranty)
            out->Guaranty = std::make_shared<Exchange::MMGuaranty>(*p.Guaranty);
        return out;
    }
    default: return packet;
    }
}

Book::Book(BookOptions options, std::shared_ptr<Market::Market> market)
    : options_(std::move(options)),
      market_(std::move(market)),
      rng_(options_.Seed ^ 0x5eedb00cULL),
      nextOrderId_(kFirstOrderId),
      nextTradeId_(kFirstTradeId),
      nextPastOrderId_(kFirstPastOrderId),
      nextPastTradeId_(kFirstPastTradeId),
      nextMessageId_(kFirstMessageId)
{
    std::lock_guard lock(mutex_);
    if (!options_.DemoOwners.empty())
        seedDemoLocked();
    std::set<std::string> tickers;
    for (const Order* order : working_)
        tickers.insert(order->Data.Ticker);
    for (const std::string& ticker : tickers)
        syncRestingLocked(ticker);
}

Book::~Book() = default;

void Book::SetDeliver(Deliver deliver)
{
    std::lock_guard lock(mutex_);
    deliver_ = std::move(deliver);
}

std::unique_lock<std::mutex> Book::Lock()
{
    return std::unique_lock(mutex_);
}

pt::ptime Book::nowLocked() const
{
    return market_->Now();
}

Core::Uuid Book::newUuidLocked()
{
    Core::Uuid id;
    const std::uint64_t a = rng_(), b = rng_();
    for (int k = 0; k < 8; ++k)
        id.bytes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(a >> (8 * k));
    for (int k = 0; k < 4; ++k)
        id.bytes[static_cast<std::size_t>(8 + k)] = static_cast<std::uint8_t>(b >> (8 * k));
    id.bytes[11] |= 1;  // never all zero
    return id;
}

Book::Account* Book::findLocked(const std::string& number)
{
    auto it = accounts_.find(number);
    return it == accounts_.end() ? nullptr : it->second.get();
}

const Book::Account* Book::findLocked(const std::string& number) const
{
    auto it = accounts_.find(number);
    return it == accounts_.end() ? nullptr : it->second.get();
}

Book::Account* Book::ownedLocked(const Caller& caller, const std::string& number)
{
    Account* a = findLocked(number);
    return a && a->Owners.count(caller.User) ? a : nullptr;
}

double Book::vmLocked(const Position& position) const
{
    const Market::InstrumentState s = market_->State(position.Ticker);
    if (!s.Instrument || position.PriceStep <= 0)
        return 0;
    return Cents((s.Price - position.OpenPrice) / position.PriceStep * position.StepPrice * position.Shares);
}

std::optional<double> Book::marginLocked(const std::vector<Exchange::GMRequest>& entries) const
{
    std::vector<MarginLeg> legs;
    const auto& universe = market_->GetUniverse();
    for (const Exchange::GMRequest& e : entries) {
        const Market::InstrumentState s = market_->State(e.Ticker);
        if (!s.Instrument || s.Expired)
            return std::nullopt;
        MarginLeg leg;
        int root = static_cast<int>(s.Instrument - universe.Instruments.data());
        while (universe.Instruments[static_cast<std::size_t>(root)].Parent >= 0)
            root = universe.Instruments[static_cast<std::size_t>(root)].Parent;
        leg.Root = root;
        leg.Shares = e.Shares.ToDouble();
        leg.PriceStep = s.Instrument->PriceStep;
        leg.StepPrice = s.Instrument->StepPrice;
        leg.IsOption = s.Instrument->Type == Type::Option;
        leg.Price = s.Price;
        leg.UnderlyingPrice = s.UnderlyingPrice;
        leg.Strike = s.Instrument->Strike;
        leg.IsPut = s.Instrument->IsPut;
        leg.Volatility = s.Volatility;
        leg.Years = s.Years;
        legs.push_back(leg);
    }
    return ScanMargin(legs);
}

std::optional<double> Book::Margin(const std::vector<Exchange::GMRequest>& entries) const
{
    std::lock_guard lock(mutex_);
    return marginLocked(entries);
}

// VM, GM and MoneyFree of the account from its positions now (a position
// whose instrument expired or left the market has no margin).
void Book::refreshAccountLocked(Account& account)
{
    std::vector<Exchange::GMRequest> entries;
    double vm = 0;
    for (Position& p : account.Positions) {
        p.VM = vmLocked(p);
        vm += p.VM;
        const Market::InstrumentState s = market_->State(p.Ticker);
        if (!s.Instrument || s.Expired)
            continue;
        Exchange::GMRequest e;
        e.Ticker = p.Ticker;
        e.Shares = D(p.Shares);
        e.Price = D(p.OpenPrice);
        e.AsPosition = true;
        entries.push_back(std::move(e));
    }
    account.VM = Cents(vm);
    account.GM = marginLocked(entries).value_or(0);
}

Remote::PacketPtr Book::accountPacketLocked(const Account& a) const
{
    auto p = std::make_shared<Remote::AddAccountResponse>();
    Remote::AccountData& d = p->Account;
    d.Number = a.Number;
    d.ClientName = a.ClientName;
    d.Money = D(a.Money);
    d.GM = D(a.GM);
    d.MoneyFree = D(a.Money - a.GM);
    d.MoneyOld = D(a.MoneyOld);
    d.MoneyBalance = D(a.MoneyBalance);
    d.LastChangeTime = a.LastChangeTime;
    d.VM = D(a.VM);
    d.TransactionCount = a.TransactionCount;
    d.CoeffGM = D(1);
    d.AllowTransaction = a.AllowTransaction;
    for (const Position& pos : a.Positions)
        p->Positions.push_back(
            std::static_pointer_cast<Remote::PositionResponse>(positionPacketLocked(a, pos))->Position);
    p->Trades = a.Trades;
    for (const auto& o : a.Orders)
        p->Orders.push_back(o->Data);
    return p;
}

Remote::PacketPtr Book::updatePacketLocked(const Account& a, std::uint16_t mask) const
{
    auto p = std::make_shared<Update>();
    p->Account = a.Number;
    p->ChangeTime = a.LastChangeTime;
    p->ChangedMask = mask;
    p->Money = D(a.Money);
    p->GM = D(a.GM);
    p->MoneyFree = D(a.Money - a.GM);
    p->MoneyOld = D(a.MoneyOld);
    p->MoneyBalance = D(a.MoneyBalance);
    p->Fee = D(a.Fee);
    p->CoeffGM = D(1);
    p->VM = D(a.VM);
    p->TransactionCount = static_cast<std::int32_t>(std::min<std::uint32_t>(a.TransactionCount, 0x7fffffff));
    return p;
}

Remote::PacketPtr Book::positionPacketLocked(const Account& a, const Position& pos) const
{
    auto p = std::make_shared<Remote::PositionResponse>();
    p->Account = a.Number;
    p->Position.Ticker = pos.Ticker;
    p->Position.OpenPrice = D(pos.OpenPrice);
    p->Position.Shares = D(pos.Shares);
    p->Position.OpenDate = pos.OpenDate;
    p->Position.VM = D(pos.VM);
    p->Position.Group = pos.Group;
    p->Position.ChangeDate = pos.ChangeDate;
    return p;
}

Remote::PacketPtr Book::messageLocked(const std::string& text)
{
    auto p = std::make_shared<Remote::NewMessageResponse>();
    Remote::MessageData m;
    m.MsgID = nextMessageId_++;
    m.Moment = nowLocked();
    m.Text = text;
    m.Source = "SimServer";
    p->Messages.push_back(std::move(m));
    return p;
}

Remote::PacketList Book::LoginPackets(const std::string& user, const std::unique_lock<std::mutex>& held)
{
    Remote::PacketList out;
    if (held.mutex() != &mutex_ || !held.owns_lock())
        return out;
    for (auto& [number, account] : accounts_) {
        if (!account->Owners.count(user))
            continue;
        refreshAccountLocked(*account);
        for (Position& p : account->Positions)
            p.SentVM = p.VM;
        out.push_back(accountPacketLocked(*account));
        out.push_back(updatePacketLocked(*account, Update::FeeBit));
        if (number == guarantyAccount_) {
            // The obligations follow the login's completion, with the market's
            // steps; the one to be cleared is listed again for a while.
            guarantyLoginStep_ = steps_;
            guarantyCleared_ = false;
        }
    }
    const auto volatilities = defVolatilitiesLocked(user);
    if (!volatilities.empty()) {
        auto p = std::make_shared<Remote::DefVolatilityResponse>();
        p->Account = ownsLocked(user, defVolatilityAccount_) ? defVolatilityAccount_ : std::string();
        for (const auto& [ticker, v] : volatilities)
            p->Volatilities[ticker] = {D(v.first), D(v.second)};
        out.push_back(std::move(p));
    }
    return out;
}

bool Book::ownsLocked(const std::string& user, const std::string& number) const
{
    const Account* account = findLocked(number);
    return account && account->Owners.count(user) > 0;
}

std::map<std::string, std::pair<double, double>> Book::defVolatilitiesLocked(const std::string& user) const
{
    std::map<std::string, std::pair<double, double>> out;
    if (ownsLocked(user, defVolatilityAccount_))
        out = defVolatilities_;
    if (auto saved = userVolatilities_.find(user); saved != userVolatilities_.end())
        for (const auto& [ticker, v] : saved->second)
            out[ticker] = v;
    return out;
}

std::map<std::string, std::pair<double, double>> Book::DefVolatilities(const std::string& user) const
{
    std::lock_guard lock(mutex_);
    return defVolatilitiesLocked(user);
}

void Book::SetDefVolatility(const Caller& caller, const Remote::Calls::SetDefVolatility& call)
{
    std::lock_guard lock(mutex_);
    const Market::SimInstrument* instrument = market_->GetUniverse().Find(call.Ticker);
    const double mm = call.MMVolatility.ToDouble();
    const double pos = call.PosVolatility.ToDouble();
    const auto fits = [](double v) { return std::isfinite(v) && v >= 0 && v <= kMaxDefVolatility; };
    std::string reason;
    if (!instrument || instrument->Type != Type::Option)
        reason = fmt::format("SetDefVolatility: '{}' is not an option", Printable(call.Ticker));
    else if (!fits(mm) || !fits(pos))
        reason = fmt::format("SetDefVolatility of {}: volatilities must be from 0 to {}, not {} and {}", call.Ticker,
                             Number(kMaxDefVolatility), call.MMVolatility.ToString(), call.PosVolatility.ToString());
    if (!reason.empty()) {
        spdlog::info("SimServer: {} refused: {}", caller.User, reason);
        if (deliver_)
            deliver_(Only(caller.Session), {messageLocked(reason)});
        return;
    }
    userVolatilities_[caller.User][call.Ticker] = {mm, pos};
    auto p = std::make_shared<Remote::DefVolatilityResponse>();
    p->Account = ownsLocked(caller.User, defVolatilityAccount_) ? defVolatilityAccount_ : std::string();
    p->Volatilities[call.Ticker] = {D(mm), D(pos)};
    if (deliver_)
        deliver_(Owners({caller.User}), {p});
}

// ---------------------------------------------------------------------------
// Orders

void Book::fillLocked(Account& account, Order& order, double price, double volume, const pt::ptime& time,
                      Remote::PacketList* out)
{
    Exchange::FullOrderData& o = order.Data;
    const double sign = o.Shares.Count() > 0 ? 1 : -1;
    const double shares = sign * volume;
    const SimServer::Market::SimInstrument* instrument = market_->GetUniverse().Find(o.Ticker);

    Exchange::TradeData trade;
    trade.ID = nextTradeId_++;
    trade.Ticker = o.Ticker;
    trade.Price = D(price);
    trade.Shares = D(shares);
    trade.Time = time;
    trade.OrderID = o.ID;
    trade.Comment = o.Comment;
    account.Trades.push_back(trade);

    Position* pos = account.Find(o.Ticker);
    if (!pos) {
        Position fresh;
        fresh.Ticker = o.Ticker;
        fresh.OpenDate = time;
        fresh.Group = order.Group;
        fresh.PriceStep = instrument ? instrument->PriceStep : 1;
        fresh.StepPrice = instrument ? instrument->StepPrice : 1;
        account.Positions.push_back(std::move(fresh));
        pos = &account.Positions.back();
    }
    const double held = pos->Shares;
    double realised = 0;
    if (held == 0 || (held > 0) == (shares > 0)) {
        if (held == 0) {
            pos->OpenDate = time;
            if (!order.Group.empty())
                pos->Group = order.Group;
        }
        pos->OpenPrice = (std::abs(held) * pos->OpenPrice + volume * price) / (std::abs(held) + volume);
    } else {
        const double closed = std::min(std::abs(held), volume);
        realised = Cents(closed * (price - pos->OpenPrice) / pos->PriceStep * pos->StepPrice * (held > 0 ? 1 : -1));
        if (volume > std::abs(held)) {
            pos->OpenPrice = price;
            pos->OpenDate = time;
        }
    }
    pos->Shares = held + shares;
    pos->ChangeDate = time;
    const double fee = Cents(volume * options_.Fee);
    account.Money = Cents(account.Money + realised - fee);
    account.Fee = Cents(account.Fee + fee);
    account.LastChangeTime = time;

    order.Filled += volume;
    const double rest = sign * (std::abs(o.Shares.ToDouble()) - order.Filled);
    o.SharesRest = D(rest);
    o.Status = rest == 0 ? Status::Filled : Status::PartFilled;
    logStatusLocked(order, time, shares, price);

    refreshAccountLocked(account);
    recordStateLocked(account, time);
    if (out) {
        auto tradePacket = std::make_shared<Remote::AddTradeResponse>();
        tradePacket->Account = account.Number;
        tradePacket->Trade = trade;
        out->push_back(std::move(tradePacket));
        auto status = std::make_shared<Remote::UpdateOrderResponse>();
        status->OrderId = o.OrderId;
        status->Status = static_cast<std::uint8_t>(o.Status);
        if (o.Status == Status::PartFilled)
            status->SharesRest = o.SharesRest;
        out->push_back(std::move(status));
    }
    Position* now = account.Find(o.Ticker);
    now->SentVM = now->VM;
    if (out)
        out->push_back(positionPacketLocked(account, *now));
    if (now->Shares == 0) {
        account.Positions.erase(account.Positions.begin() + (now - account.Positions.data()));
        refreshAccountLocked(account);
    }
    if (out)
        out->push_back(updatePacketLocked(account, kAfterFill));
}

void Book::syncRestingLocked(const std::string& ticker)
{
    std::vector<Market::Market::Resting> resting;
    for (const Order* order : working_) {
        const Exchange::FullOrderData& o = order->Data;
        if (o.Ticker != ticker)
            continue;
        const double rest = std::abs(o.Shares.ToDouble()) - order->Filled;
        if (rest > 0)
            resting.push_back({o.Shares.Count() > 0, o.Price.ToDouble(), rest});
    }
    market_->SetResting(ticker, resting);
}

// Fills the order against the market's book as far as its limit allows, at
// most `most` contracts.
void Book::matchLocked(Account& account, Order& order, double most, Remote::PacketList& out)
{
    const Exchange::FullOrderData& o = order.Data;
    const double left = std::abs(o.Shares.ToDouble()) - order.Filled;
    const double take = std::min(left, most);
    if (take <= 0)
        return;
    const auto fills = market_->Match(o.Ticker, o.Shares.Count() > 0, o.Price.ToDouble(), take);
    const pt::ptime now = nowLocked();
    for (const Market::BookFill& f : fills)
        fillLocked(account, order, f.Price, f.Volume, now, &out);
}

void Book::PlaceOrder(const Caller& caller, const Remote::Calls::PlaceOrder& call)
{
    std::lock_guard lock(mutex_);
    const pt::ptime now = nowLocked();
    auto order = std::make_unique<Order>();
    Exchange::FullOrderData& o = order->Data;
    o.OrderId = newUuidLocked();
    o.Ticker = call.Ticker;
    o.Account = call.Account;
    o.Price = call.Price;
    o.Shares = call.Shares;
    o.CreationDate = now;
    o.Comment = call.Comment;
    o.Status = Status::Received;
    o.SharesRest = call.Shares;
    order->Group = call.Group;

    Account* account = ownedLocked(caller, call.Account);
    const Market::InstrumentState s = market_->State(call.Ticker);
    const std::int64_t price = call.Price.Count();
    const std::int64_t shares = call.Shares.Count();
    const std::int64_t step = s.Instrument ? D(s.Instrument->PriceStep).Count() : 0;
    std::string reason;
    if (!account) {
        reason = fmt::format("Account '{}' is not available", Printable(call.Account));
    } else if (!account->AllowTransaction) {
        reason = fmt::format("Transactions are not allowed on account '{}'", account->Number);
    } else if (!s.Instrument) {
        reason = fmt::format("Unknown instrument '{}'", Printable(call.Ticker));
    } else if (s.Instrument->Type == Type::Index) {
        reason = fmt::format("{} is an index and is not traded", call.Ticker);
    } else if (s.Expired) {
        reason = fmt::format("{} has expired", call.Ticker);
    } else if (shares == 0 || shares % kUnit != 0 || std::abs(call.Shares.ToDouble()) > options_.MaxOrderShares) {
        reason = fmt::format("Shares must be a whole number from 1 to {} either way, not {}",
                             Number(options_.MaxOrderShares), call.Shares.ToString());
    } else if (price <= 0) {
        reason = fmt::format("Price must be above 0, not {}", call.Price.ToString());
    } else if (step <= 0 || price % step != 0) {
        reason = fmt::format("Price {} is not on the price step {}", Number(call.Price.ToDouble()),
                             Number(s.Instrument->PriceStep));
    } else if (price > D(s.LimitUp).Count()) {
        reason = fmt::format("Price {} is above the upper limit {}", Number(call.Price.ToDouble()), Number(s.LimitUp));
    } else if (price < D(s.LimitDown).Count()) {
        reason =
            fmt::format("Price {} is below the lower limit {}", Number(call.Price.ToDouble()), Number(s.LimitDown));
    } else if (!refusals_.empty()) {
        reason = refusals_.front();
        refusals_.erase(refusals_.begin());
    }

    Remote::PacketList out;
    auto added = std::make_shared<Remote::AddOrderResponse>();
    added->Order = o;
    out.push_back(std::move(added));
    logStatusLocked(*order, now);
    if (!reason.empty()) {
        o.Status = Status::Rejected;
        o.Comment = reason;
        logStatusLocked(*order, now, 0, 0, reason);
        auto status = std::make_shared<Remote::UpdateOrderResponse>();
        status->OrderId = o.OrderId;
        status->Status = Status::Rejected;
        status->Comment = reason;
        out.push_back(std::move(status));
        spdlog::info("SimServer: order of {} on '{}' refused: {}", caller.User, Printable(call.Account), reason);
        if (!account) {
            if (deliver_)
                deliver_(Only(caller.Session), out);
            return;
        }
        account->Orders.push_back(std::move(order));
        if (deliver_)
            deliver_(Owners(account->Owners), out);
        return;
    }

    ++account->TransactionCount;
    o.ID = nextOrderId_++;
    o.Status = Status::Pending;
    logStatusLocked(*order, now);
    auto pending = std::make_shared<Remote::UpdateOrderResponse>();
    pending->OrderId = o.OrderId;
    pending->Status = Status::Pending;
    pending->ID = o.ID;
    out.push_back(std::move(pending));
    Order& placed = *order;
    account->Orders.push_back(std::move(order));
    const double most = fillLimit_.value_or(options_.MaxOrderShares);
    fillLimit_.reset();
    matchLocked(*account, placed, most, out);
    if (placed.Data.Status != Status::Filled) {
        working_.push_back(&placed);
        market_->Watch(placed.Data.Ticker);
        syncRestingLocked(placed.Data.Ticker);
    }
    if (placed.Filled == 0)
        out.push_back(updatePacketLocked(*account, Update::TransactionCountBit));
    if (deliver_)
        deliver_(Owners(account->Owners), out);
}

void Book::CancelOrder(const Caller& caller, const Remote::Calls::CancelOrder& call)
{
    std::lock_guard lock(mutex_);
    Account* account = ownedLocked(caller, call.Account);
    Order* order = nullptr;
    if (account) {
        for (auto& o : account->Orders) {
            if (o->Data.ID == call.OrderId && call.OrderId != 0)
                order = o.get();
        }
    }
    Remote::PacketList out;
    if (!order || IsFinal(order->Data.Status)) {
        auto failed = std::make_shared<Remote::UpdateOrderResponse>();
        failed->Status = Status::CancelFailed;
        if (order) {
            failed->OrderId = order->Data.OrderId;
            failed->Comment = fmt::format("Order {} is already {}", call.OrderId, FinalName(order->Data.Status));
        } else {
            failed->Comment =
                fmt::format("Order {} is not known on account '{}'", call.OrderId, Printable(call.Account));
        }
        out.push_back(std::move(failed));
        if (deliver_)
            deliver_(Only(caller.Session), out);
        return;
    }
    for (const auto status : {Status::Canceling, Status::Canceled}) {
        auto p = std::make_shared<Remote::UpdateOrderResponse>();
        p->OrderId = order->Data.OrderId;
        p->Status = static_cast<std::uint8_t>(status);
        out.push_back(std::move(p));
    }
    const pt::ptime now = nowLocked();
    order->Data.Status = Status::Canceling;
    logStatusLocked(*order, now);
    order->Data.Status = Status::Canceled;
    logStatusLocked(*order, now);
    working_.erase(std::remove(working_.begin(), working_.end(), order), working_.end());
    syncRestingLocked(order->Data.Ticker);
    ++account->TransactionCount;
    account->LastChangeTime = now;
    recordStateLocked(*account, now);
    out.push_back(updatePacketLocked(*account, Update::TransactionCountBit));
    if (deliver_)
        deliver_(Owners(account->Owners), out);
}

void Book::OnMarketStep()
{
    std::lock_guard lock(mutex_);
    ++steps_;
    // By account number, so that the accounts' packets go out in one order.
    std::map<std::string, std::pair<Account*, Remote::PacketList>> out;
    // Resting orders the market now crosses, oldest first.
    const std::vector<Order*> resting = working_;
    for (Order* order : resting) {
        Account* account = findLocked(order->Data.Account);
        if (!account)
            continue;
        auto& [at, packets] = out[account->Number];
        at = account;
        const double filledBefore = order->Filled;
        matchLocked(*account, *order, options_.MaxOrderShares, packets);
        if (order->Data.Status == Status::Filled)
            working_.erase(std::remove(working_.begin(), working_.end(), order), working_.end());
        if (order->Filled != filledBefore)
            syncRestingLocked(order->Data.Ticker);
    }
    const auto tick = market_->Options().Tick.count();
    const auto every = static_cast<std::uint64_t>(
        std::max<std::int64_t>(1, options_.VMEvery.count() / std::max<std::int64_t>(1, tick)));
    if (steps_ % every == 0) {
        for (auto& [number, account] : accounts_) {
            refreshAccountLocked(*account);
            for (Position& p : account->Positions) {
                if (std::abs(p.VM - p.SentVM) < 0.005)
                    continue;
                p.SentVM = p.VM;
                auto vm = std::make_shared<Remote::VMChangedResponse>();
                vm->Account = account->Number;
                vm->AccountVM = D(account->VM);
                vm->Ticker = p.Ticker;
                vm->PositionVM = D(p.VM);
                auto& [at, packets] = out[number];
                at = account.get();
                packets.push_back(std::move(vm));
            }
        }
    }
    if (Account* mm = findLocked(guarantyAccount_); mm && !guarantyTickers_.empty()) {
        const auto guarantyEvery = static_cast<std::uint64_t>(
            std::max<std::int64_t>(1, options_.GuarantyEvery.count() / std::max<std::int64_t>(1, tick)));
        if (steps_ % guarantyEvery == 0) {
            auto& [at, packets] = out[mm->Number];
            at = mm;
            guarantyPacketsLocked(packets);
        }
    }
    if (!deliver_)
        return;
    for (auto& [number, sending] : out) {
        if (!sending.second.empty())
            deliver_(Owners(sending.first->Owners), sending.second);
    }
}

void Book::guarantyPacketsLocked(Remote::PacketList& out)
{
    const auto tick = std::max<std::int64_t>(1, market_->Options().Tick.count());
    const auto clearAfter =
        static_cast<std::uint64_t>(std::max<std::int64_t>(1, options_.GuarantyClearAfter.count() / tick));
    const bool clearLast = steps_ - guarantyLoginStep_ >= clearAfter;
    const pt::ptime now = nowLocked();
    for (std::size_t k = 0; k < guarantyTickers_.size(); ++k) {
        const bool last = k + 1 == guarantyTickers_.size();
        if (last && clearLast && guarantyCleared_)
            continue;
        const bool active = !(last && clearLast);
        auto packet = guarantyPacketLocked(guarantyTickers_[k], k, active, now);
        if (!packet)
            continue;
        if (!active)
            guarantyCleared_ = true;
        out.push_back(std::move(packet));
    }
}

Remote::PacketPtr Book::guarantyPacketLocked(const std::string& ticker, std::size_t k, bool active,
                                             const pt::ptime& now)
{
    const pt::ptime periodStart(now.date(), pt::hours(10));
    const pt::ptime periodEnd(now.date(), pt::hours(18) + pt::minutes(45));
    const Market::InstrumentState s = market_->State(ticker);
    if (!s.Instrument)
        return nullptr;
    auto record = std::make_shared<Exchange::MMGuaranty>();
    record->Account = guarantyAccount_;
    record->Ticker = ticker;
    record->SessID = 4100;
    record->ActiveSign = active;
    const double step = s.Instrument->PriceStep;
    const double mid = s.Price > 0 ? s.Price : std::max(step, s.PrevSettl);
    const int half = 1 + static_cast<int>(rng_() % 4);
    const double buy = std::max(step, Market::RoundToStep(mid - half * step, step));
    const double sell = Market::RoundToStep(mid + half * step, step);
    record->PriceEdgeBuy = D(buy);
    record->PriceEdgeSell = D(sell);
    record->Spread = D(sell - buy);
    record->MMSpread = D(6 * step);
    record->AmountBuys = D(static_cast<double>(5 + rng_() % 30));
    record->AmountSells = D(static_cast<double>(5 + rng_() % 30));
    record->MMAmount = D(10);
    record->SpreadSign = sell - buy <= 6 * step + step / 2;
    record->AmountSign = record->AmountBuys.Count() >= record->MMAmount.Count() &&
        record->AmountSells.Count() >= record->MMAmount.Count();
    // The share of the period so far in which both were held.
    const double elapsed = std::clamp((now - periodStart).total_seconds() /
                                          std::max(1.0, double((periodEnd - periodStart).total_seconds())),
                                      0.0, 1.0);
    record->PercentTime = D(std::max(0.0, std::round(1000 * (80 + 15 * elapsed - 5 * static_cast<double>(k))) / 1000));
    record->PeriodStart = periodStart;
    record->PeriodEnd = periodEnd;
    record->AgmtID = 7001 + static_cast<std::int32_t>(k);
    record->CStrikeOffset = D(static_cast<double>(k) - 1);
    auto packet = std::make_shared<Remote::UpdateMMGuarantyResponse>();
    packet->Guaranty = std::move(record);
    return packet;
}

std::vector<std::string> Book::SendGuarantyBurst(std::size_t count)
{
    std::lock_guard lock(mutex_);
    const Account* mm = findLocked(guarantyAccount_);
    std::vector<std::string> tickers;
    if (!mm)
        return tickers;
    const pt::ptime now = nowLocked();
    Remote::PacketList packets;
    for (const auto& i : market_->GetUniverse().Instruments) {
        if (tickers.size() == count)
            break;
        if (i.Type != Exchange::InstrumentType::Option)
            continue;
        if (auto packet = guarantyPacketLocked(i.Ticker, tickers.size(), true, now)) {
            tickers.push_back(i.Ticker);
            packets.push_back(std::move(packet));
        }
    }
    if (deliver_ && !packets.empty())
        deliver_(Owners(mm->Owners), packets);
    return tickers;
}

void Book::SendGuarantyWithoutRecord()
{
    std::lock_guard lock(mutex_);
    const Account* mm = findLocked(guarantyAccount_);
    if (!mm || !deliver_)
        return;
    deliver_(Owners(mm->Owners), {std::make_shared<Remote::UpdateMMGuarantyResponse>()});
}

void Book::CalcGM(const Caller& caller, const Remote::Calls::CalcGM& call)
{
    std::lock_guard lock(mutex_);
    Remote::PacketList out;
    auto answer = std::make_shared<Remote::GMResponse>();
    answer->RequestId = call.RequestId;
    std::string problem;
    std::optional<double> margin;
    if (!ownedLocked(caller, call.Account)) {
        problem = fmt::format("CalcGM: account '{}' is not available", Printable(call.Account));
    } else if (!(margin = marginLocked(call.Positions))) {
        for (const Exchange::GMRequest& e : call.Positions) {
            const Market::InstrumentState s = market_->State(e.Ticker);
            if (!s.Instrument || s.Expired) {
                problem = fmt::format("CalcGM: unknown or expired instrument '{}'", Printable(e.Ticker));
                break;
            }
        }
    }
    answer->GM = D(margin.value_or(0));
    if (!problem.empty())
        out.push_back(messageLocked(problem));
    std::optional<std::pair<MarginFault, std::chrono::milliseconds>> fault;
    if (!marginFaults_.empty()) {
        fault = marginFaults_.front();
        marginFaults_.pop_front();
    }
    if (fault && fault->first == MarginFault::NoAnswer) {
        if (deliver_ && !out.empty())
            deliver_(Only(caller.Session), out);
        return;
    }
    Remote::PacketList reply{answer};
    if (fault && fault->first == MarginFault::OutOfOrder) {
        if (deliver_ && !out.empty())
            deliver_(Only(caller.Session), out);
        heldMarginAnswer_.emplace(caller.Session, std::move(reply));
        return;
    }
    const auto wait = fault ? fault->second : options_.MarginAnswerDelay;
    Remote::PacketList all = std::move(out);
    std::vector<std::pair<std::uint64_t, Remote::PacketList>> answers{{caller.Session, std::move(reply)}};
    // An answer held back goes right after this one.
    if (heldMarginAnswer_) {
        answers.push_back(std::move(*heldMarginAnswer_));
        heldMarginAnswer_.reset();
    }
    if (wait.count() <= 0) {
        // At once: the answer, the message about it, an answer held back.
        all.insert(all.begin(), answer);
        if (deliver_)
            deliver_(Only(caller.Session), all);
        for (std::size_t i = 1; i < answers.size(); ++i)
            if (deliver_)
                deliver_(Only(answers[i].first), answers[i].second);
        return;
    }
    if (deliver_ && !all.empty())
        deliver_(Only(caller.Session), all);
    if (!marginAnswers_)
        marginAnswers_ = std::make_unique<MarginAnswers>([this](std::uint64_t session, const Remote::PacketList& p) {
            std::lock_guard lock(mutex_);
            if (deliver_)
                deliver_(Only(session), p);
        });
    const auto due = std::chrono::steady_clock::now() + wait;
    for (auto& [session, packets] : answers)
        marginAnswers_->Schedule(due, session, std::move(packets));
}

void Book::ScriptMarginAnswer(MarginFault fault, std::chrono::milliseconds late)
{
    std::lock_guard lock(mutex_);
    marginFaults_.emplace_back(fault, late);
}

void Book::SetMarginAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    options_.MarginAnswerDelay = delay;
}

void Book::EnableTransactions(const Caller& caller, const Remote::Calls::EnableTransactions& call)
{
    std::lock_guard lock(mutex_);
    Account* account = ownedLocked(caller, call.Account);
    std::string refusal;
    if (!caller.Rights.count("accountMgr"))
        refusal = "Access denied: the right 'accountMgr' is needed";
    else if (!account)
        refusal = fmt::format("Account '{}' is not available", Printable(call.Account));
    if (!refusal.empty()) {
        auto box = std::make_shared<Remote::Msg2UserResponse>();
        box->Text = refusal;
        box->IsError = true;
        if (deliver_)
            deliver_(Only(caller.Session), {box});
        return;
    }
    account->AllowTransaction = call.Enable;
    account->LastChangeTime = nowLocked();
    spdlog::info("SimServer: {} {} transactions on {}", caller.User, call.Enable ? "enabled" : "disabled",
                 account->Number);
    refreshAccountLocked(*account);
    if (deliver_)
        deliver_(Owners(account->Owners), {accountPacketLocked(*account)});
}

// ---------------------------------------------------------------------------
// Scripting and inspection

bool Book::AddAccount(const NewAccount& wanted)
{
    std::lock_guard lock(mutex_);
    if (wanted.Number.empty() || accounts_.count(wanted.Number))
        return false;
    auto a = std::make_unique<Account>();
    a->Number = wanted.Number;
    a->ClientName = wanted.ClientName;
    a->Owners = wanted.Owners;
    a->Money = a->MoneyOld = Cents(wanted.Money);
    a->AllowTransaction = wanted.AllowTransaction;
    a->LastChangeTime = nowLocked();
    accounts_.emplace(wanted.Number, std::move(a));
    return true;
}

void Book::ScriptRefusal(std::string reason)
{
    std::lock_guard lock(mutex_);
    refusals_.push_back(std::move(reason));
}

void Book::ScriptFillLimit(double shares)
{
    std::lock_guard lock(mutex_);
    fillLimit_ = std::max(0.0, std::floor(shares));
}

std::optional<Remote::AddAccountResponse> Book::AccountPacket(const std::string& number) const
{
    std::lock_guard lock(mutex_);
    const Account* a = findLocked(number);
    if (!a)
        return std::nullopt;
    return *std::static_pointer_cast<Remote::AddAccountResponse>(accountPacketLocked(*a));
}

double Book::Fee(const std::string& number) const
{
    std::lock_guard lock(mutex_);
    const Account* a = findLocked(number);
    return a ? a->Fee : 0;
}

std::map<std::string, double> Book::OpeningShares(const std::string& number) const
{
    std::lock_guard lock(mutex_);
    std::map<std::string, double> out;
    if (const Account* a = findLocked(number)) {
        out = a->Opening;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The demo's accounts

void Book::seedDemoLocked()
{
    using Market::SimInstrument;
    const Market::Universe& u = market_->GetUniverse();
    const pt::ptime now = nowLocked();
    const pt::ptime dayStart(now.date());
    auto between = [this](int low, int high) {
        return low + static_cast<int>(rng_() % static_cast<std::uint64_t>(high - low + 1));
    };
    auto earlier = [&](int minutes) {
        const pt::ptime t = now - pt::minutes(minutes);
        return t < dayStart ? dayStart : t;
    };
    auto index = [&](const std::string& ticker) {
        auto it = u.ByTicker.find(ticker);
        return it == u.ByTicker.end() ? -1 : it->second;
    };
    // The futures below a parent (-1: stand-alone ones whose ticker starts so).
    auto futures = [&](int parent, const std::string& prefix, std::size_t nth) -> const SimInstrument* {
        std::size_t seen = 0;
        for (const SimInstrument& i : u.Instruments) {
            if (i.Type == Type::Futures && i.Parent == parent && i.Ticker.rfind(prefix, 0) == 0 && seen++ == nth)
                return &i;
        }
        return nullptr;
    };
    // The option of a parent, expiry and side whose strike lies `offset`
    // strikes above the one nearest the parent's starting price.
    auto option = [&](const SimInstrument* parent, std::size_t expiry, bool put, int offset) -> const SimInstrument* {
        if (!parent)
            return nullptr;
        const int p = index(parent->Ticker);
        std::vector<const SimInstrument*> series;
        for (const SimInstrument& i : u.Instruments) {
            if (i.Type == Type::Option && i.Parent == p && i.IsPut == put && i.ExpDate == u.Expiries[expiry])
                series.push_back(&i);
        }
        if (series.empty())
            return nullptr;
        std::sort(series.begin(), series.end(), [](auto* a, auto* b) { return a->Strike < b->Strike; });
        std::size_t atm = 0;
        for (std::size_t k = 1; k < series.size(); ++k) {
            if (std::abs(series[k]->Strike - parent->StartPrice) < std::abs(series[atm]->Strike - parent->StartPrice))
                atm = k;
        }
        const auto at = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(atm) + offset, 0,
                                                   static_cast<std::ptrdiff_t>(series.size()) - 1);
        return series[static_cast<std::size_t>(at)];
    };
    auto settl = [&](const SimInstrument* i) { return market_->State(i->Ticker).PrevSettl; };
    // A price `steps` price steps from the settlement, or `factor` times it.
    auto near = [&](const SimInstrument* i, int steps) {
        return std::max(i->PriceStep, Market::RoundToStep(settl(i) + steps * i->PriceStep, i->PriceStep));
    };
    auto away = [&](const SimInstrument* i, double factor) {
        return std::max(i->PriceStep, Market::RoundToStep(settl(i) * factor, i->PriceStep));
    };

    auto account = [&](const std::string& number, const std::string& name, double money, bool allow) -> Account& {
        auto a = std::make_unique<Account>();
        a->Number = number;
        a->ClientName = name;
        a->Owners = options_.DemoOwners;
        a->Money = a->MoneyOld = money;
        a->AllowTransaction = allow;
        a->LastChangeTime = earlier(5);
        Account& out = *a;
        accounts_[number] = std::move(a);
        return out;
    };
    // A position held since an earlier day.
    auto hold = [&](Account& a, const SimInstrument* i, double shares, double openPrice, int daysAgo,
                    const std::string& group) {
        if (!i)
            return;
        Position p;
        p.Ticker = i->Ticker;
        p.Shares = shares;
        p.OpenPrice = openPrice;
        p.OpenDate = pt::ptime(now.date() - boost::gregorian::days(daysAgo), pt::hours(10));
        p.ChangeDate = p.OpenDate;
        p.Group = group;
        p.PriceStep = i->PriceStep;
        p.StepPrice = i->StepPrice;
        a.Positions.push_back(std::move(p));
        a.Opening[i->Ticker] = shares;
        market_->Watch(i->Ticker);
    };
    // An order of today, accepted (pending) unless a status is given.
    auto order = [&](Account& a, const SimInstrument* i, double price, double shares, const std::string& group,
                     int minutesAgo) -> Order* {
        if (!i)
            return nullptr;
        auto o = std::make_unique<Order>();
        o->Data.OrderId = newUuidLocked();
        o->Data.ID = nextOrderId_++;
        o->Data.Ticker = i->Ticker;
        o->Data.Account = a.Number;
        o->Data.Price = D(price);
        o->Data.Shares = D(shares);
        o->Data.CreationDate = earlier(minutesAgo);
        o->Data.Comment = "from the desk";
        o->Data.Status = Status::Received;
        o->Data.SharesRest = D(shares);
        o->Group = group;
        logStatusLocked(*o, o->Data.CreationDate);
        o->Data.Status = Status::Pending;
        logStatusLocked(*o, o->Data.CreationDate);
        Order* out = o.get();
        a.Orders.push_back(std::move(o));
        ++a.TransactionCount;
        market_->Watch(i->Ticker);
        return out;
    };
    auto fill = [&](Account& a, Order* o, double price, double volume, int minutesAgo) {
        if (o)
            fillLocked(a, *o, price, volume, earlier(minutesAgo), nullptr);
    };
    auto rest = [&](Order* o) {
        if (o)
            working_.push_back(o);
    };
    auto cancel = [&](Account& a, Order* o) {
        if (!o)
            return;
        o->Data.Status = Status::Canceling;
        logStatusLocked(*o, o->Data.CreationDate + pt::minutes(1));
        o->Data.Status = Status::Canceled;
        logStatusLocked(*o, o->Data.CreationDate + pt::minutes(1));
        ++a.TransactionCount;
    };
    auto reject = [&](Account& a, Order* o, const std::string& reason) {
        if (!o)
            return;
        o->Data.Status = Status::Rejected;
        o->Data.ID = 0;
        o->Data.Comment = reason;
        o->Log.resize(1);  // received, then refused: it was never pending
        logStatusLocked(*o, o->Data.CreationDate, 0, 0, reason);
        --a.TransactionCount;
    };

    const int sxi = index("SXI");
    const SimInstrument* fut1 = futures(sxi, "SXI", 0);
    const SimInstrument* fut2 = futures(sxi, "SXI", 1);
    const SimInstrument* brent = futures(-1, "SXBR", 0);
    const SimInstrument* gold = futures(-1, "SXGD", 0);
    const SimInstrument* simco =
        index("SIMCO") < 0 ? nullptr : &u.Instruments[static_cast<std::size_t>(index("SIMCO"))];
    const SimInstrument* simcoFut = futures(index("SIMCO"), "SIMCO", 0);
    const SimInstrument* callLong = option(fut1, 2, false, 0);
    const SimInstrument* callShort = option(fut1, 2, false, 2);
    const SimInstrument* simcoPut = option(simco, 1, true, -1);
    const SimInstrument* brentCall = option(brent, 1, false, 0);
    const SimInstrument* simcoCall = option(simco, 2, false, 1);

    // SIM-01: trades today.
    Account& one = account("SIM-01", "Sim Trader One", 1'000'000, true);
    const int fut1Held = between(3, 5), spread = between(5, 10);
    hold(one, fut1, fut1Held, near(fut1, -between(5, 30)), 3, "");
    hold(one, brent, -between(2, 4), near(brent, between(5, 40)), 2, "Brent");
    hold(one, callLong, spread, near(callLong, -between(5, 40)), 1, "Bull call");
    hold(one, callShort, -spread, near(callShort, -between(5, 40)), 1, "Bull call");
    hold(one, simcoPut, -between(3, 6), near(simcoPut, between(1, 20)), 4, "");
    Order* bought = order(one, fut1, near(fut1, 2), 2, "", 240);
    fill(one, bought, near(fut1, 1), 1, 239);
    fill(one, bought, near(fut1, 2), 1, 239);
    Order* sold = order(one, brent, near(brent, -3), -1, "Brent", 200);
    fill(one, sold, near(brent, -2), 1, 199);
    Order* takeProfit = order(one, fut1, near(fut1, 4), -1, "", 150);
    fill(one, takeProfit, near(fut1, 5), 1, 149);
    Order* partly = order(one, simcoFut, away(simcoFut, 0.98), 3, "", 120);
    fill(one, partly, away(simcoFut, 0.98), 1, 110);
    rest(partly);
    rest(order(one, fut1, away(fut1, 0.96), 1, "", 90));
    rest(order(one, brent, away(brent, 1.05), -2, "Brent", 60));
    rest(order(one, callLong, away(callLong, 1.08), -spread, "Bull call", 45));
    cancel(one, order(one, gold, away(gold, 0.98), 1, "", 30));
    reject(one, order(one, fut1, away(fut1, 1.1) + 10 * fut1->PriceStep, 1, "", 20),
           fmt::format("Price {} is above the upper limit {}", Number(away(fut1, 1.1) + 10 * fut1->PriceStep),
                       Number(away(fut1, 1.1))));

    // SIM-02: transactions not allowed.
    Account& two = account("SIM-02", "Sim Trader Two", 500'000, false);
    hold(two, gold, between(1, 3), near(gold, -between(5, 50)), 5, "");
    hold(two, fut1, 3, near(fut1, -between(5, 20)), 6, "Calendar");
    hold(two, fut2, -3, near(fut2, between(5, 20)), 6, "Calendar");
    hold(two, brentCall, between(2, 6), near(brentCall, -between(1, 10)), 2, "");
    hold(two, simcoCall, -between(1, 3), near(simcoCall, between(1, 10)), 3, "");
    Order* goldBuy = order(two, gold, near(gold, 1), 1, "", 180);
    fill(two, goldBuy, near(gold, 1), 1, 179);
    Order* calendar = order(two, fut2, near(fut2, -1), -1, "Calendar", 100);
    fill(two, calendar, near(fut2, 0), 1, 99);
    rest(order(two, gold, away(gold, 1.05), -1, "", 80));
    rest(order(two, fut2, away(fut2, 0.95), 2, "Calendar", 70));
    cancel(two, order(two, brentCall, away(brentCall, 0.95), 2, "", 50));

    for (auto& [number, a] : accounts_)
        refreshAccountLocked(*a);
    // Ten past days of each account, on the instruments it holds; its state
    // now closes its history (unless today's last fill recorded it).
    std::uint64_t pastSeed = options_.Seed ^ 0x415715ULL;
    for (auto& [number, a] : accounts_) {
        std::vector<std::string> tickers;
        for (const Position& p : a->Positions)
            tickers.push_back(p.Ticker);
        seedPastLocked(*a, tickers, pastSeed++);
        if (a->States.empty() || a->States.back().ChangeDate != a->LastChangeTime)
            recordStateLocked(*a, a->LastChangeTime);
    }
    // SIM-01 makes markets in the options it holds.
    guarantyAccount_ = "SIM-01";
    for (const SimInstrument* i : {callLong, callShort, brentCall, simcoPut}) {
        if (i && std::find(guarantyTickers_.begin(), guarantyTickers_.end(), i->Ticker) == guarantyTickers_.end()) {
            guarantyTickers_.push_back(i->Ticker);
            market_->Watch(i->Ticker);
        }
    }
    // Default volatilities of the options held, linked to SIM-01.
    defVolatilityAccount_ = "SIM-01";
    for (const SimInstrument* i : {callLong, callShort, simcoPut, brentCall, simcoCall}) {
        if (!i)
            continue;
        const double mm = std::round(market_->State(i->Ticker).Volatility * 10) / 10;
        defVolatilities_[i->Ticker] = {mm, mm + 2};
    }
}

// ---------------------------------------------------------------------------
// History

void Book::logStatusLocked(Order& order, const pt::ptime& time, double execShares, double execPrice,
                           const std::string& message)
{
    Exchange::OrderStatusData entry;
    entry.Moment = time;
    entry.StatusCode = static_cast<std::int16_t>(order.Data.Status);
    entry.SharesRest = order.Data.SharesRest;
    entry.ExecShares = D(execShares);
    entry.ExecPrice = D(execPrice);
    entry.ID = order.Data.ID;
    entry.Message = message;
    order.Log.push_back(std::move(entry));
}

void Book::recordStateLocked(Account& account, const pt::ptime& time)
{
    Remote::AccountHistoryData state;
    state.ChangeDate = time;
    state.Money = D(account.Money);
    state.GM = D(account.GM);
    state.MoneyOld = D(account.MoneyOld);
    state.MoneyFree = D(account.Money - account.GM);
    state.Fee = D(account.Fee);
    state.TransactionCount = account.TransactionCount;
    account.States.push_back(std::move(state));
}

void Book::seedPastLocked(Account& account, const std::vector<std::string>& tickers, std::uint64_t seed)
{
    if (tickers.empty())
        return;
    std::mt19937_64 rng(seed);
    auto between = [&rng](int low, int high) {
        return low + static_cast<int>(rng() % static_cast<std::uint64_t>(high - low + 1));
    };
    const pt::ptime now = nowLocked();
    constexpr int kDays = 10;
    constexpr int kOrdersPerDay = 15;
    std::vector<Remote::AccountHistoryData> states;
    double money = account.MoneyOld;
    for (int day = kDays; day >= 1; --day) {
        const pt::ptime open(now.date() - boost::gregorian::days(day), pt::hours(10));
        const double dayStart = money;
        double fee = 0;
        std::uint32_t transactions = 0;
        for (int k = 0; k < kOrdersPerDay; ++k) {
            const std::string& ticker = tickers[rng() % tickers.size()];
            const SimServer::Market::SimInstrument* instrument = market_->GetUniverse().Find(ticker);
            const double step = instrument ? instrument->PriceStep : 1;
            const double settl = market_->State(ticker).PrevSettl;
            const double price = std::max(step, Market::RoundToStep(settl * (1 + between(-200, 200) / 10000.0), step));
            const double shares = between(1, 4) * (rng() % 2 ? 1 : -1);
            const pt::ptime placed = open + pt::minutes(k * 35 + between(0, 20));

            auto order = std::make_unique<Order>();
            Exchange::FullOrderData& o = order->Data;
            o.OrderId = newUuidLocked();
            o.ID = nextPastOrderId_++;
            o.Ticker = ticker;
            o.Account = account.Number;
            o.Price = D(price);
            o.Shares = D(shares);
            o.CreationDate = placed;
            o.Comment = "from the desk";
            o.SharesRest = D(shares);
            o.Status = Status::Received;
            logStatusLocked(*order, placed);
            o.Status = Status::Pending;
            logStatusLocked(*order, placed);
            transactions += 1;
            if (between(0, 9) == 0) {
                const pt::ptime at = placed + pt::minutes(between(1, 10));
                o.Status = Status::Canceling;
                logStatusLocked(*order, at);
                o.Status = Status::Canceled;
                logStatusLocked(*order, at);
                transactions += 1;
            } else {
                // One fill, or two for more than one contract.
                const double volume = std::abs(shares);
                const int parts = volume > 1 && rng() % 2 ? 2 : 1;
                double filled = 0;
                for (int part = 1; part <= parts; ++part) {
                    const double take = part == parts ? volume - filled : std::floor(volume / 2);
                    filled += take;
                    const pt::ptime at = placed + pt::minutes(part);
                    Exchange::TradeData trade;
                    trade.ID = nextPastTradeId_++;
                    trade.Ticker = ticker;
                    trade.Price = D(price);
                    trade.Shares = D(shares > 0 ? take : -take);
                    trade.Time = at;
                    trade.OrderID = o.ID;
                    trade.Comment = o.Comment;
                    account.PastTrades.push_back(trade);
                    const double rest = (shares > 0 ? 1 : -1) * (volume - filled);
                    o.SharesRest = D(rest);
                    o.Status = rest == 0 ? Status::Filled : Status::PartFilled;
                    logStatusLocked(*order, at, trade.Shares.ToDouble(), price);
                    fee += take * options_.Fee;
                }
                money += Cents(between(-3000, 3200)) - std::abs(shares) * options_.Fee;
            }
            Remote::AccountHistoryData state;
            state.ChangeDate = placed + pt::minutes(3);
            state.Money = D(Cents(money));
            state.GM = D(Cents(money * between(5, 15) / 100));
            state.MoneyOld = D(Cents(dayStart));
            state.MoneyFree = D(state.Money.ToDouble() - state.GM.ToDouble());
            state.Fee = D(Cents(fee));
            state.TransactionCount = transactions;
            states.push_back(std::move(state));
            account.PastOrders.push_back(std::move(order));
        }
    }
    // The last past day ends where today starts.
    const double shift = account.MoneyOld - states.back().Money.ToDouble();
    for (Remote::AccountHistoryData& state : states) {
        state.Money = D(state.Money.ToDouble() + shift);
        state.MoneyOld = D(state.MoneyOld.ToDouble() + shift);
        state.MoneyFree = D(state.MoneyFree.ToDouble() + shift);
    }
    account.States.insert(account.States.begin(), states.begin(), states.end());
}

std::vector<Book::Account*> Book::historyAccountsLocked(const Caller& caller, const std::string& number)
{
    std::vector<Account*> out;
    if (!number.empty()) {
        if (Account* a = ownedLocked(caller, number))
            out.push_back(a);
        return out;
    }
    for (auto& [n, a] : accounts_) {
        if (a->Owners.count(caller.User))
            out.push_back(a.get());
    }
    return out;
}

void Book::RequestHistory(const Caller& caller, const Remote::Calls::RequestHistory& call)
{
    std::lock_guard lock(mutex_);
    const std::vector<Account*> accounts = historyAccountsLocked(caller, call.Account);
    if (!call.Account.empty() && accounts.empty())
        spdlog::info("SimServer: {} asked for the history of '{}', not an account of theirs", caller.User,
                     Printable(call.Account));
    const std::string& ticker = call.TickerFilter;
    auto wanted = [&ticker](const std::string& t) { return ticker.empty() || t == ticker; };
    // The rows of the kind, by time then number, and the page of them.
    auto page = [&]<class Row>(std::vector<std::pair<HistoryKey, const Row*>>& rows, bool numbered) {
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<HistoryKey> keys;
        keys.reserve(rows.size());
        for (const auto& r : rows)
            keys.push_back(r.first);
        return SelectHistoryPage(keys, call.Begin, call.LastNumber, numbered, call.PageSize);
    };

    Remote::PacketPtr answer;
    switch (call.Kind) {
    case 0: {
        std::vector<std::pair<HistoryKey, const Remote::AccountHistoryData*>> rows;
        for (const Account* a : accounts) {
            for (const auto& state : a->States)
                rows.push_back({{state.ChangeDate, 0}, &state});
        }
        const HistoryPage p = page(rows, false);
        auto out = std::make_shared<Remote::AccountHistoryResponse>();
        out->TotalCount = p.Total;
        for (std::size_t k = p.First; k < p.First + p.Count; ++k)
            out->Rows.push_back(*rows[k].second);
        answer = std::move(out);
        break;
    }
    case 1: {
        std::vector<std::pair<HistoryKey, const Exchange::TradeData*>> rows;
        for (const Account* a : accounts) {
            for (const auto* list : {&a->PastTrades, &a->Trades}) {
                for (const auto& t : *list) {
                    if (wanted(t.Ticker))
                        rows.push_back({{t.Time, t.ID}, &t});
                }
            }
        }
        const HistoryPage p = page(rows, true);
        auto out = std::make_shared<Remote::TradeHistoryResponse>();
        out->TotalCount = p.Total;
        for (std::size_t k = p.First; k < p.First + p.Count; ++k)
            out->Rows.push_back(*rows[k].second);
        answer = std::move(out);
        break;
    }
    case 2: {
        std::vector<std::pair<HistoryKey, const Exchange::FullOrderData*>> rows;
        for (const Account* a : accounts) {
            for (const auto* list : {&a->PastOrders, &a->Orders}) {
                for (const auto& o : *list) {
                    if (wanted(o->Data.Ticker))
                        rows.push_back({{o->Data.CreationDate, o->Data.ID}, &o->Data});
                }
            }
        }
        const HistoryPage p = page(rows, true);
        auto out = std::make_shared<Remote::OrderHistoryResponse>();
        out->TotalCount = p.Total;
        for (std::size_t k = p.First; k < p.First + p.Count; ++k)
            out->Rows.push_back(*rows[k].second);
        answer = std::move(out);
        break;
    }
    default: answer = messageLocked(fmt::format("Unknown history kind {}", static_cast<int>(call.Kind))); break;
    }
    if (deliver_)
        deliver_(Only(caller.Session), {answer});
}

void Book::RequestOrderStatusHistory(const Caller& caller, const Remote::Calls::RequestOrderStatusHistory& call)
{
    std::lock_guard lock(mutex_);
    auto out = std::make_shared<Remote::OrderStatusHistoryResponse>();
    out->OrderId = call.OrderId;
    for (const Account* a : historyAccountsLocked(caller, {})) {
        for (const auto* list : {&a->PastOrders, &a->Orders}) {
            for (const auto& o : *list) {
                if (o->Data.OrderId == call.OrderId)
                    out->Rows = o->Log;
            }
        }
    }
    if (deliver_)
        deliver_(Only(caller.Session), {out});
}

// ---------------------------------------------------------------------------
// Position groups and expiration

void Book::ChangePositionGroup(const Caller& caller, const Remote::Calls::ChangePositionGroup& call)
{
    std::lock_guard lock(mutex_);
    Account* account = ownedLocked(caller, call.Account);
    Position* position = account ? account->Find(call.Ticker) : nullptr;
    if (!position) {
        if (deliver_)
            deliver_(Only(caller.Session),
                     {messageLocked(fmt::format("No position in '{}' on account '{}'", Printable(call.Ticker),
                                                Printable(call.Account)))});
        return;
    }
    position->Group = call.Group;
    position->ChangeDate = nowLocked();
    if (deliver_)
        deliver_(Owners(account->Owners), {positionPacketLocked(*account, *position)});
}

void Book::RequestExpiration(const Caller& caller, const Remote::Calls::RequestExpiration& call)
{
    std::lock_guard lock(mutex_);
    Account* account = ownedLocked(caller, call.Account);
    Position* option = account ? account->Find(call.Ticker) : nullptr;
    const Market::Universe& u = market_->GetUniverse();
    const Market::SimInstrument* instrument = u.Find(call.Ticker);
    const Market::SimInstrument* underlying =
        instrument && instrument->Parent >= 0 ? &u.Instruments[static_cast<std::size_t>(instrument->Parent)] : nullptr;
    const double n = call.Shares.ToDouble();
    std::string reason;
    if (!option) {
        reason = fmt::format("No position in '{}' on account '{}'", Printable(call.Ticker), Printable(call.Account));
    } else if (!instrument || instrument->Type != Type::Option || !underlying) {
        reason = fmt::format("{} is not an option", call.Ticker);
    } else if (option->Shares <= 0) {
        reason = fmt::format("Only a long option position can be exercised, not {} of {}", Number(option->Shares),
                             call.Ticker);
    } else if (call.Shares.Count() % kUnit != 0 || n < 1 || n > option->Shares) {
        reason = fmt::format("Wrong shares count {}: a whole number from 1 to {}", call.Shares.ToString(),
                             Number(option->Shares));
    }
    if (!reason.empty()) {
        spdlog::info("SimServer: expiration of {} refused: {}", caller.User, reason);
        if (deliver_)
            deliver_(Only(caller.Session), {messageLocked(reason)});
        return;
    }
    const pt::ptime now = nowLocked();
    Remote::PacketList out;
    option->Shares -= n;
    option->ChangeDate = now;
    out.push_back(positionPacketLocked(*account, *option));
    if (option->Shares == 0)
        account->Positions.erase(account->Positions.begin() + (option - account->Positions.data()));

    // The underlying's position takes the contracts at the strike.
    const double strike = instrument->Strike;
    const double shares = instrument->IsPut ? -n : n;
    Position* pos = account->Find(underlying->Ticker);
    if (!pos) {
        Position fresh;
        fresh.Ticker = underlying->Ticker;
        fresh.OpenDate = now;
        fresh.PriceStep = underlying->PriceStep;
        fresh.StepPrice = underlying->StepPrice;
        account->Positions.push_back(std::move(fresh));
        pos = &account->Positions.back();
        market_->Watch(underlying->Ticker);
    }
    const double held = pos->Shares;
    if (held == 0 || (held > 0) == (shares > 0)) {
        if (held == 0)
            pos->OpenDate = now;
        pos->OpenPrice = (std::abs(held) * pos->OpenPrice + n * strike) / (std::abs(held) + n);
    } else {
        const double closed = std::min(std::abs(held), n);
        account->Money =
            Cents(account->Money +
                  closed * (strike - pos->OpenPrice) / pos->PriceStep * pos->StepPrice * (held > 0 ? 1 : -1));
        if (n > std::abs(held)) {
            pos->OpenPrice = strike;
            pos->OpenDate = now;
        }
    }
    pos->Shares = held + shares;
    pos->ChangeDate = now;
    account->LastChangeTime = now;
    refreshAccountLocked(*account);
    pos->SentVM = pos->VM;
    out.push_back(positionPacketLocked(*account, *pos));
    if (pos->Shares == 0) {
        account->Positions.erase(account->Positions.begin() + (pos - account->Positions.data()));
        refreshAccountLocked(*account);
    }
    out.push_back(updatePacketLocked(*account, kAfterFill));
    recordStateLocked(*account, now);
    if (deliver_)
        deliver_(Owners(account->Owners), out);
}
}  // namespace SimServer::Book
