#include "SimServer/Book/Book.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "SimServer/Book/BookRecords.h"
#include "SimServer/Book/Recycled.h"
#include "SimServer/Market/Market.h"

namespace SimServer::Book {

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
    case Remote::StrategyUpdateResponse::Id: return copy(static_cast<Remote::StrategyUpdateResponse*>(nullptr));
    case Remote::StrategyLogResponse::Id: return copy(static_cast<Remote::StrategyLogResponse*>(nullptr));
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

void Book::SetStrategiesOf(StrategiesOf source)
{
    std::lock_guard lock(mutex_);
    strategiesOf_ = std::move(source);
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

Remote::PacketPtr Book::accountPacketLocked(const Account& a) const
{
    auto p = recordPacketLocked(a);
    for (const Position& pos : a.Positions)
        p->Positions.push_back(
            std::static_pointer_cast<Remote::PositionResponse>(positionPacketLocked(a, pos))->Position);
    p->Trades = a.Trades;
    for (const auto& o : a.Orders)
        p->Orders.push_back(o->Data);
    if (strategiesOf_)
        p->Strategies = strategiesOf_(a.Number).Records;
    return p;
}

void Book::SendStrategies(const Recipients& to, const std::string& account,
                          std::vector<Remote::StrategyData> strategies, Remote::PacketList after)
{
    std::lock_guard lock(mutex_);
    const Account* a = findLocked(account);
    if (!a || !deliver_)
        return;
    auto p = recordPacketLocked(*a);
    p->Strategies = std::move(strategies);
    after.insert(after.begin(), std::move(p));
    deliver_(to, after);
}

std::shared_ptr<Remote::AddAccountResponse> Book::recordPacketLocked(const Account& a) const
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
    return p;
}

Remote::PacketPtr Book::updatePacketLocked(const Account& a, std::uint16_t mask) const
{
    auto p = MakeRecycled<Update>();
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
    auto p = MakeRecycled<Remote::PositionResponse>();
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
        if (strategiesOf_)
            for (Remote::PacketPtr& p : strategiesOf_(number).After)
                out.push_back(std::move(p));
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
    Remote::PacketList out{accountPacketLocked(*account)};
    if (strategiesOf_)
        for (Remote::PacketPtr& p : strategiesOf_(account->Number).After)
            out.push_back(std::move(p));
    if (deliver_)
        deliver_(Owners(account->Owners), out);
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

std::set<std::string> Book::OwnersOf(const std::string& number) const
{
    std::lock_guard lock(mutex_);
    const Account* a = findLocked(number);
    return a ? a->Owners : std::set<std::string>{};
}

std::optional<OrderProgress> Book::Progress(const std::string& number, std::int64_t id, std::size_t fillsFrom) const
{
    std::lock_guard lock(mutex_);
    const Account* a = findLocked(number);
    if (!a || id == 0)
        return std::nullopt;
    auto it = a->OrderById.find(id);
    if (it == a->OrderById.end())
        return std::nullopt;
    const Order& o = *it->second;
    OrderProgress p;
    p.Status = o.Data.Status;
    p.FillCount = o.Fills.size();
    if (fillsFrom < o.Fills.size())
        p.Fills.assign(o.Fills.begin() + static_cast<std::ptrdiff_t>(fillsFrom), o.Fills.end());
    const double sign = o.Data.Shares.Count() > 0 ? 1 : -1;
    p.Rest = IsFinal(p.Status) ? 0 : sign * (std::abs(o.Data.Shares.ToDouble()) - o.Filled);
    return p;
}

bool Book::AllowsTransactions(const std::string& number) const
{
    std::lock_guard lock(mutex_);
    const Account* a = findLocked(number);
    return a && a->AllowTransaction;
}

std::vector<Remote::PositionData> Book::Positions(const std::string& number) const
{
    std::lock_guard lock(mutex_);
    std::vector<Remote::PositionData> out;
    if (const Account* a = findLocked(number)) {
        for (const Position& pos : a->Positions)
            out.push_back(std::static_pointer_cast<Remote::PositionResponse>(positionPacketLocked(*a, pos))->Position);
    }
    return out;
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

}  // namespace SimServer::Book
