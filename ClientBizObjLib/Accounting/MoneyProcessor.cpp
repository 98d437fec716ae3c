#include "ClientBizObjLib/Accounting/MoneyProcessor.h"

#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "ClientBizObjLib/DomainModule.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/ServerPort.h"

namespace Exchange {

StrategyHandOver& StrategyHandOver::Instance()
{
    static StrategyHandOver hook;
    return hook;
}

void MoneyProcessor::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Accounts).SetElementKeyAttr(&Account::Number);
    COLVANE_ATTR(d, ExecAccounts);
    COLVANE_ATTR(d, AllPositions);
    COLVANE_ATTR(d, AggPositions);
    COLVANE_ATTR(d, SelectedAggPosition).SetSetterHook(&MoneyProcessor::SetSelectedAggPosition);
    COLVANE_ATTR(d, PLGraphItem);
    COLVANE_ATTR(d, XAxis);
    COLVANE_ATTR(d, ShowSettlPrice).SetSetterHook(&MoneyProcessor::SetShowSettlPrice);
    COLVANE_ATTR(d, PosVolatility, Core::Meta::Stored).SetSetterHook(&MoneyProcessor::SetPosVolatility);
    auto refresh = Core::InnerProcess::Make<MoneyProcessor>(&MoneyProcessor::RefreshGM);
    refresh->Name = "RefreshGM";
    refresh->IsHidden = true;
    d.GetClassInfo().RegisterProcess(refresh);
}

void MoneyProcessor::RegisterPacketHandlers(Remote::PacketHandlerRegistry& packets, const Domain::Services& services)
{
    // In the order the processor first used them: the catalogue and the
    // feed the session made before it, then the order processor.
    if (services.Instruments) {
        std::shared_ptr<InstrumentProvider> provider = services.Instruments();
        instruments_ = provider;
        if (provider) {
            instrumentAdded_ = provider->InstrumentAdded.connect(
                [this](const std::shared_ptr<Instrument>&) { ++catalogueGeneration_; });
            instrumentListLoaded_ = provider->InstrumentListLoaded.connect([this] { ++catalogueGeneration_; });
        }
    }
    if (services.Feed)
        feed_ = &services.Feed();
    if (services.Orders)
        orders_ = services.Orders();
    if (services.Server)
        server_ = Remote::ServerLink(services.Server());
    packets.RegisterHandler(this, &MoneyProcessor::OnVMChanged)
        .RegisterHandler(this, &MoneyProcessor::OnPosition)
        .RegisterHandler(this, &MoneyProcessor::OnAddAccount)
        .RegisterHandler(this, &MoneyProcessor::OnDeleteAccount)
        .RegisterHandler(this, &MoneyProcessor::OnUpdateAccount)
        .RegisterHandler(this, &MoneyProcessor::OnDefVolatility);
}

std::shared_ptr<InstrumentProvider> MoneyProcessor::Instruments() const
{
    std::shared_ptr<InstrumentProvider> instruments = instruments_.lock();
    if (!instruments)
        QV_THROW("Not connected to the server");
    return instruments;
}

Remote::RemoteDataFeed& MoneyProcessor::Feed() const
{
    if (!feed_)
        QV_THROW("Not connected to the server");
    return *feed_;
}

std::shared_ptr<OrderProcessor> MoneyProcessor::Orders() const
{
    std::shared_ptr<OrderProcessor> orders = orders_.lock();
    if (!orders)
        QV_THROW("Not connected to the server");
    return orders;
}

// --- Packets -------------------------------------------------------------------

void MoneyProcessor::OnUpdateAccount(const Remote::UpdateAccountResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    std::shared_ptr<Account> account = FindAccount(packet.Account);
    if (!account)
        return;
    using P = Remote::UpdateAccountResponse;
    const std::uint16_t mask = packet.ChangedMask;
    if (mask & P::MoneyBit)
        account->Money = Remote::FromWire(packet.Money);
    if (mask & P::GMBit)
        account->GM = Remote::FromWire(packet.GM);
    if (mask & P::MoneyFreeBit)
        account->MoneyFree = Remote::FromWire(packet.MoneyFree);
    if (mask & P::MoneyOldBit)
        account->MoneyOld = Remote::FromWire(packet.MoneyOld);
    if (mask & P::MoneyBalanceBit)
        account->MoneyBalance = Remote::FromWire(packet.MoneyBalance);
    if (mask & P::FeeBit)
        account->Fee = Remote::FromWire(packet.Fee);
    if (mask & P::PromVMBit)
        account->PromVM = Remote::FromWire(packet.PromVM);
    if (mask & P::CoeffGMBit)
        account->CoeffGM = Remote::FromWire(packet.CoeffGM);
    if (mask & P::VMBit)
        account->VM = Remote::FromWire(packet.VM);
    if (mask & P::TransactionCountBit)
        account->TransactionCount = packet.TransactionCount;
}

void MoneyProcessor::OnPosition(const Remote::PositionResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    ++positionsGeneration_;
    std::shared_ptr<Account> account = FindAccount(packet.Account);
    if (!account)
        return;
    const Remote::PositionData& record = packet.Position;
    const double shares = Remote::FromWire(record.Shares);
    std::shared_ptr<Position> position = account->FindPosition(record.Ticker);
    if (position && shares == 0) {
        account->RemovePosition(record.Ticker);
        if (account->ShowPositions.Get())
            if (auto held = AllPositions.Find(position->GetOID()))
                AllPositions.DeleteObject(held);
        RebuildAggPositions();
        return;
    }
    if (position) {
        position->VM = Remote::FromWire(record.VM);
        position->UpdateOpenPrice(Remote::FromWire(record.OpenPrice));
        position->Group = record.Group;
        position->ChangeDate = record.ChangeDate;
        if (position->Shares.Get() == shares)
            return;
        position->Shares = shares;
        RebuildAggPositions();
        return;
    }
    position = account->AddPosition(record);
    if (position && account->ShowPositions.Get())
        AllPositions.AddObject(position);
    RebuildAggPositions();
}

void MoneyProcessor::OnVMChanged(const Remote::VMChangedResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    std::shared_ptr<Account> account = FindAccount(packet.Account);
    if (!account)
        return;
    account->VM = Remote::FromWire(packet.AccountVM);
    if (packet.AccountVM.Count() == 0) {
        for (const auto& position : account->Positions)
            position->VM = 0.0;
        return;
    }
    if (packet.Ticker.empty())
        return;
    if (std::shared_ptr<Position> position = account->FindPosition(packet.Ticker))
        position->VM = Remote::FromWire(packet.PositionVM);
}

std::shared_ptr<Account> MoneyProcessor::CreateAccount(const Remote::AddAccountResponse& packet)
{
    const Remote::AccountData& record = packet.Account;
    auto account = Account::Create(std::static_pointer_cast<MoneyProcessor>(shared_from_this()));
    account->Number = record.Number;
    account->ClientName = record.ClientName;
    account->Money = Remote::FromWire(record.Money);
    account->GM = Remote::FromWire(record.GM);
    account->MoneyFree = Remote::FromWire(record.MoneyFree);
    account->MoneyOld = Remote::FromWire(record.MoneyOld);
    // The record's fifth figure is the day's money received; the fee comes
    // with the account updates only.
    account->MoneyBalance = Remote::FromWire(record.MoneyBalance);
    account->LastChangeTime = record.LastChangeTime;
    account->VM = Remote::FromWire(record.VM);
    constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
    if (record.TransactionCount > kMaxCount)
        Core::Logging::Warn(fmt::format("Account '{}': TransactionCount {} is shown as {}", record.Number,
                                        record.TransactionCount, kMaxCount));
    account->TransactionCount = static_cast<int>(std::min(record.TransactionCount, kMaxCount));
    account->PromVM = Remote::FromWire(record.PromVM);
    account->CoeffGM = Remote::FromWire(record.CoeffGM);
    account->AllowTransaction = record.AllowTransaction;
    for (const Remote::PositionData& position : packet.Positions)
        account->AddPosition(position);
    return account;
}

void MoneyProcessor::AddAccount(const std::shared_ptr<Account>& account)
{
    ++positionsGeneration_;
    Accounts.AddObject(account);
    if (account->AllowTransaction.Get())
        ExecAccounts.AddObject(account);
    account->SetMode(Core::bomWork);
}

void MoneyProcessor::OnAddAccount(const Remote::AddAccountResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    // The account's orders and trades go to the order processor through its
    // own handler of this packet, which runs after this one.
    std::shared_ptr<Account> account = FindAccount(packet.Account.Number);
    if (account) {
        account->AllowTransaction = packet.Account.AllowTransaction;
    } else {
        account = CreateAccount(packet);
        AddAccount(account);
        RebuildAggPositions();
    }
    if (packet.Account.AllowTransaction) {
        ExecAccounts.AddObject(account);
        HandOverStrategies(account, packet);
        return;
    }
    if (auto held = ExecAccounts.Find(account->GetOID()))
        ExecAccounts.DeleteObject(held);
    RemoveAccountStrategies(account);
}

void MoneyProcessor::HandOverStrategies(const std::shared_ptr<Account>& account,
                                        const Remote::AddAccountResponse& packet)
{
    if (packet.Strategies.empty())
        return;
    if (const auto& add = StrategyHandOver::Instance().AddStrategies)
        add(account, packet.Strategies);
    else
        Core::Logging::Info(fmt::format("Account '{}': {} strategies left aside (no strategy processor)",
                                        account->Number.Get(), packet.Strategies.size()));
}

void MoneyProcessor::RemoveAccountStrategies(const std::shared_ptr<Account>& account)
{
    if (const auto& remove = StrategyHandOver::Instance().RemoveAccountStrategies)
        remove(account);
}

void MoneyProcessor::OnDeleteAccount(const Remote::DeleteAccountResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    DeleteAccount(packet.Account);
}

void MoneyProcessor::DeleteAccount(const std::string& number)
{
    ++positionsGeneration_;
    std::shared_ptr<Account> account = FindAccount(number);
    // An account the client does not hold leaves nothing to remove.
    if (!account)
        return;
    Accounts.DeleteObject(account);
    if (auto held = ExecAccounts.Find(account->GetOID()))
        ExecAccounts.DeleteObject(held);
    std::vector<Core::IBizObjPtr> shown;
    for (const auto& position : AllPositions)
        if (position->Account.Get() == account)
            shown.push_back(position);
    if (!shown.empty())
        AllPositions.ChangeObjects(shown, {});
    // Without an order processor no order of the account is held.
    if (const std::shared_ptr<OrderProcessor> orders = orders_.lock())
        orders->RemoveAccount(account->Number.Get());
    RemoveAccountStrategies(account);
    RebuildAggPositions();
}

void MoneyProcessor::OnDefVolatility(const Remote::DefVolatilityResponse& packet)
{
    COLVANE_DCHECK_UI_THREAD();
    DefVolatilityAccount = packet.Account;
    const std::shared_ptr<InstrumentProvider> provider = Instruments();
    // A value an option may not hold (IsDefaultVolatility) is ignored and
    // logged: the option keeps the one it had.
    const auto take = [](auto& attr, Remote::Decimal value, const char* name, const std::string& ticker) {
        const double volatility = Remote::FromWire(value);
        if (IsDefaultVolatility(volatility)) {
            attr = volatility;
            return true;
        }
        Core::Logging::Warn(fmt::format("DefVolatility: {} {} of '{}' ignored (not from 0 to {})", name,
                                        value.ToString(), ticker, kMaxDefaultVolatility));
        return false;
    };
    int count = 0;
    for (const auto& [ticker, volatilities] : packet.Volatilities) {
        std::shared_ptr<Instrument> instrument = provider->GetInstrument(ticker, false);
        if (!instrument)
            continue;
        const bool mm = take(instrument->MMVolatility, volatilities.first, "MMVolatility", ticker);
        const bool pos = take(instrument->PosVolatility, volatilities.second, "PosVolatility", ticker);
        if (mm || pos)
            ++count;
    }
    Core::Logging::Info(
        fmt::format("DefVolatility set to {} options (linked to account '{}')", count, DefVolatilityAccount));
    // Books valued before these volatilities arrived are valued again.
    if (count > 0)
        for (const auto& book : AggPositions)
            book->OnVolatilitiesArrived();
}

// --- Look-ups ---------------------------------------------------------------------

std::shared_ptr<Account> MoneyProcessor::FindAccount(const std::string& number) const
{
    return Accounts.FindByKey(number);
}

void MoneyProcessor::ReportUnknownBase(const Core::IBizObj& obj, const char* what, const std::string& ticker) const
{
    // A base that cannot be told is reported once, not at every quote.
    if (unknownBases_.insert(obj.GetOID()).second)
        Core::Logging::Warn(
            fmt::format("{} '{}' has no known base instrument: left out of the hedged positions", what, ticker));
}

const MoneyProcessor::BaseIndex& MoneyProcessor::IndexOf(const Account& account) const
{
    if (indexedGeneration_ != std::pair(positionsGeneration_, catalogueGeneration_)) {
        baseIndex_.clear();
        indexedGeneration_ = {positionsGeneration_, catalogueGeneration_};
    }
    auto [at, added] = baseIndex_.try_emplace(&account);
    BaseIndex& index = at->second;
    if (!added)
        return index;
    for (const auto& position : account.Positions) {
        // A base that cannot be told is left to FindPositions' walk, which
        // reports it.
        try {
            index.ByBase[position->GetChecked()->GetBaseInstrument().get()].push_back(position);
        } catch (const std::exception&) {
            index.Complete = false;
        }
    }
    return index;
}

const std::vector<std::shared_ptr<Position>>*
MoneyProcessor::PositionsOnBase(const std::string& number, const std::shared_ptr<Instrument>& instrument) const
{
    static const std::vector<std::shared_ptr<Position>> none;
    std::shared_ptr<Account> account = FindAccount(number);
    if (!account || !instrument)
        return nullptr;
    std::shared_ptr<Instrument> base;
    try {
        base = instrument->GetBaseInstrument();
    } catch (const std::exception&) {
        return nullptr;
    }
    const BaseIndex& index = IndexOf(*account);
    if (!index.Complete)
        return nullptr;
    const auto found = index.ByBase.find(base.get());
    return found == index.ByBase.end() ? &none : &found->second;
}

void MoneyProcessor::FindPositions(const std::string& number, const std::string& group,
                                   std::vector<std::shared_ptr<Position>>& out,
                                   const std::shared_ptr<Instrument>& instrument) const
{
    std::shared_ptr<Account> account = FindAccount(number);
    if (!account || !instrument)
        return;
    std::shared_ptr<Instrument> base;
    try {
        base = instrument->GetBaseInstrument();
    } catch (const std::exception&) {
        ReportUnknownBase(*instrument, "Instrument", instrument->Ticker.Get());
        return;
    }
    const BaseIndex& index = IndexOf(*account);
    if (index.Complete) {
        const auto found = index.ByBase.find(base.get());
        if (found != index.ByBase.end())
            for (const auto& position : found->second)
                if (group.empty() || position->Group.Get() == group)
                    out.push_back(position);
        return;
    }
    // Some position's base cannot be told (yet): the account is walked, its
    // instruments looked up again.
    for (const auto& position : account->Positions) {
        if (!group.empty() && position->Group.Get() != group)
            continue;
        std::shared_ptr<Instrument> positionBase;
        try {
            positionBase = position->GetChecked()->GetBaseInstrument();
        } catch (const std::exception&) {
            const Core::IValue* ticker = position->Ticker.GetKey();
            ReportUnknownBase(*position, "Position", ticker ? ticker->GetString() : std::string());
            continue;
        }
        if (positionBase == base)
            out.push_back(position);
    }
}

std::shared_ptr<Account> MoneyProcessor::GetDefaultAccount() const
{
    if (ExecAccounts.GetSize() == 0)
        return nullptr;
    if (ExecAccounts.GetSize() == 1)
        return ExecAccounts.At(0);
    const std::string chosen = Remote::DefaultAccountName(server_);
    for (const auto& account : ExecAccounts)
        if (account->Number.Get() == chosen)
            return account;
    return ExecAccounts.At(0);
}

// --- Aggregated positions -----------------------------------------------------------

void MoneyProcessor::RebuildAggPositions()
{
    COLVANE_DCHECK_UI_THREAD();
    std::shared_ptr<Instrument> selected;
    if (std::shared_ptr<AggPosition> old = SelectedAggPosition.Get()) {
        selected = old->Ticker.Get();
        PLGraphItem.Clear();
        old->HideGraph();
        old->GraphLocked = true;
        SelectedAggPosition.Set(nullptr);
    }
    AggPositions.Clear();
    std::shared_ptr<AggPosition> reselected;
    std::unordered_map<const Instrument*, std::shared_ptr<AggPosition>> byUnderlying;
    std::vector<Core::IBizObjPtr> books;
    for (const auto& position : AllPositions) {
        std::shared_ptr<Instrument> instrument = position->Ticker.Get();
        if (!instrument)
            continue;
        std::shared_ptr<Instrument> key;
        switch (instrument->GetTypeCode()) {
        case InstrumentType::Equity:
        case InstrumentType::Futures: key = instrument; break;
        case InstrumentType::Option: key = instrument->ParentInstrument.Get(); break;
        default: break;
        }
        if (!key)
            continue;
        std::shared_ptr<AggPosition>& book = byUnderlying[key.get()];
        if (!book) {
            book = AggPosition::Create(std::static_pointer_cast<MoneyProcessor>(shared_from_this()));
            book->Ticker.Set(key);
            books.push_back(book);
        }
        book->Positions.AddObject(position, true);
        if (key == selected)
            reselected = book;
    }
    // One notification for the whole new list.
    if (!books.empty())
        AggPositions.ChangeObjects({}, books);
    for (const auto& book : AggPositions)
        if (book->GetMode() != Core::bomWork)
            book->SetMode(Core::bomWork);
    if (reselected) {
        SelectedAggPosition.Set(reselected);
        reselected->ShowGraph();
    }
}

bool MoneyProcessor::SetSelectedAggPosition(std::shared_ptr<AggPosition>& target)
{
    if (GetMode() != Core::bomWork)
        return true;
    PLGraphItem.Clear();
    for (const auto& book : AggPositions)
        book->HideGraph();
    if (target)
        target->ShowGraph();
    return true;
}

bool MoneyProcessor::SetShowSettlPrice(bool& stored, const bool& value)
{
    stored = value;
    try {
        for (const auto& position : AllPositions)
            position->OpenPrice.SetModified(true);
        for (const auto& book : AggPositions)
            book->RequestGM();
        if (std::shared_ptr<AggPosition> selected = SelectedAggPosition.Get()) {
            selected->HideGraph();
            selected->ShowGraph();
        }
    }
    QV_CATCH_ALL_LOG
    return true;
}

bool MoneyProcessor::SetPosVolatility(bool& stored, const bool& value)
{
    stored = value;
    for (const auto& book : AggPositions)
        book->RecalcTotals();
    if (std::shared_ptr<AggPosition> selected = SelectedAggPosition.Get()) {
        selected->HideGraph();
        selected->ShowGraph();
    }
    return true;
}

bool MoneyProcessor::RefreshGM(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    try {
        for (const auto& book : AggPositions)
            book->RequestGM();
    }
    QV_CATCH_ALL_LOG
    return true;
}

// --- Login steps ---------------------------------------------------------------------

void MoneyProcessor::SaveShowPositions()
{
    SavedShowPositions.clear();
    for (const auto& [number, account] : Accounts)
        SavedShowPositions[number] = account->ShowPositions.Get();
    // The flags are those of the session that showed the accounts; the
    // session now logging in may be another user's.
    SavedShowPositionsUser = accountsUser_;
    accountsUser_ = Remote::UserName(server_);
}

void MoneyProcessor::Clear()
{
    COLVANE_DCHECK_UI_THREAD();
    ++positionsGeneration_;
    // The shown book may outlive the list (a form may hold it): it stops
    // drawing on the graph before it leaves.
    if (std::shared_ptr<AggPosition> shown = SelectedAggPosition.Get())
        shown->HideGraph();
    Accounts.Clear();
    AllPositions.Clear();
    ExecAccounts.Clear();
    AggPositions.Clear();
    SelectedAggPosition.Set(nullptr);
    PLGraphItem.Clear();
    XAxis = std::vector<double>();
}

void MoneyProcessor::RestoreShowPositions()
{
    COLVANE_DCHECK_UI_THREAD();
    // Another user's flags are not this user's choice: as if none were saved.
    const bool saved = !SavedShowPositions.empty() && SavedShowPositionsUser == accountsUser_;
    if (!saved && Remote::HasRight(server_, "accountMgr")) {
        UpdatingShowPositions = true;
        try {
            AllPositions.Clear();
            for (const auto& [number, account] : Accounts)
                if (account->ShowPositions.Get())
                    account->ShowPositions = false;
        } catch (...) {
            UpdatingShowPositions = false;
            throw;
        }
        UpdatingShowPositions = false;
    }
    // The saved flags go back as they were, all before any account's
    // positions follow: one at a time, an account manager's rule would
    // switch the others off in whatever order the flags came.
    bool changed = false;
    UpdatingShowPositions = true;
    try {
        for (const auto& [number, shown] : SavedShowPositions) {
            std::shared_ptr<Account> account = saved ? FindAccount(number) : nullptr;
            if (account && account->ShowPositions.Get() != shown) {
                account->ShowPositions = shown;
                changed = true;
            }
        }
    } catch (...) {
        UpdatingShowPositions = false;
        throw;
    }
    UpdatingShowPositions = false;
    if (changed)
        for (const auto& [number, account] : Accounts)
            account->SyncShownPositions();
    RebuildAggPositions();
}

// --- Position groups ---------------------------------------------------------------

void MoneyProcessor::ChangePositionGroup(const std::string& account, const std::string& ticker,
                                         const std::string& group)
{
    COLVANE_DCHECK_UI_THREAD();
    Remote::CallServer(server_, Remote::Calls::ChangePositionGroup{account, ticker, group});
}

}  // namespace Exchange
