#include "ClientBizObjLib/Accounting/Account.h"

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Decimal.h"
#include "Protocol/Packets/Records.h"
#include "Protocol/Session/ServerPort.h"

namespace Exchange {

void Account::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Number);
    COLVANE_ATTR(d, Money).SetSetterHook(&Account::SetMoney);
    COLVANE_ATTR(d, GM).SetSetterHook(&Account::SetMoney);
    COLVANE_ATTR(d, Positions).SetBackRefAttr(&Position::Account);
    COLVANE_ATTR(d, MoneyOld).SetSetterHook(&Account::SetMoney);
    COLVANE_ATTR(d, MoneyFree).SetSetterHook(&Account::SetMoney);
    COLVANE_ATTR(d, MoneyBalance);
    COLVANE_ATTR(d, Fee);
    COLVANE_ATTR(d, ClientName);
    COLVANE_ATTR(d, LastChangeTime);
    COLVANE_ATTR(d, VM).SetSetterHook(&Account::SetMoney);
    COLVANE_ATTR(d, PromVM);
    COLVANE_ATTR(d, TransactionCount);
    COLVANE_ATTR(d, CoeffGM);
    COLVANE_ATTR(d, MoneyFreePrc);
    COLVANE_ATTR(d, ShowPositions).SetSetterHook(&Account::SetShowPositions);
    COLVANE_ATTR(d, AllowTransaction);
    COLVANE_ATTR(d, VM_Prc);
    COLVANE_ATTR(d, MoneyChange_Prc);
    COLVANE_ATTR(d, GmFromMoney_Prc);
}

std::shared_ptr<Account> Account::Create(const std::shared_ptr<MoneyProcessor>& processor)
{
    auto account = Create();
    account->processor_ = processor;
    return account;
}

void Account::CalcPercents()
{
    const double money = Money.Get();
    if (money == 0) {
        MoneyFreePrc = 0;
        VM_Prc = 0;
        MoneyChange_Prc = 0;
        return;
    }
    const double m = money / 100;
    MoneyFreePrc = MoneyFree.Get() / m;
    VM_Prc = (VM.Get() / money) * 100;
    const double old = MoneyOld.Get();
    // Without a previous day's figure there is no change to show.
    MoneyChange_Prc = old == 0 ? 0.0 : ((money - old) / old) * 100;
    GmFromMoney_Prc = GM.Get() / m;
}

bool Account::SetMoney(double& stored, const double& value)
{
    stored = value;
    if (GetMode() == Core::bomWork)
        CalcPercents();
    return true;
}

bool Account::SetShowPositions(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() != Core::bomWork)
        return true;
    const std::shared_ptr<MoneyProcessor> processor = processor_.lock();
    if (!processor || processor->UpdatingShowPositions)
        return true;
    if (Remote::HasRight(processor->Server(), "accountMgr")) {
        processor->UpdatingShowPositions = true;
        try {
            processor->AllPositions.Clear();
            for (const auto& [number, account] : processor->Accounts)
                if (account.get() != this && account->ShowPositions.Get())
                    account->ShowPositions = false;
        } catch (...) {
            processor->UpdatingShowPositions = false;
            throw;
        }
        processor->UpdatingShowPositions = false;
    }
    SyncShownPositions();
    processor->RebuildAggPositions();
    return true;
}

void Account::SyncShownPositions()
{
    const std::shared_ptr<MoneyProcessor> processor = processor_.lock();
    if (!processor)
        return;
    const bool shown = ShowPositions.Get();
    for (const auto& position : Positions) {
        if (shown)
            processor->AllPositions.AddObject(position);
        else if (auto held = processor->AllPositions.Find(position->GetOID()))
            processor->AllPositions.DeleteObject(held);
    }
}

void Account::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    CalcPercents();
    SyncShownPositions();
}

std::shared_ptr<Position> Account::AddPosition(const Remote::PositionData& record)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::shared_ptr<MoneyProcessor> processor = processor_.lock();
    if (!processor)
        QV_THROW("Account '{}' belongs to no money processor", Number.Get());
    std::shared_ptr<Instrument> instrument = processor->Instruments()->GetInstrument(record.Ticker, false);
    if (!instrument)
        return nullptr;
    auto position = Position::Create();
    position->Account.Set(std::static_pointer_cast<Account>(shared_from_this()));
    position->Ticker.Set(instrument);
    position->GetChecked()->SubscribeQuotes();
    position->OpenDate = record.OpenDate;
    position->ChangeDate = record.ChangeDate;
    position->UpdateOpenPrice(Remote::FromWire(record.OpenPrice));
    position->Shares = Remote::FromWire(record.Shares);
    position->VM = Remote::FromWire(record.VM);
    position->Group = record.Group;
    Positions.AddObject(position);
    return position;
}

std::shared_ptr<Position> Account::FindPosition(const std::string& ticker) const
{
    for (const auto& position : Positions)
        if (position->GetChecked()->Ticker.Get() == ticker)
            return position;
    return nullptr;
}

std::shared_ptr<Position> Account::RemovePosition(const std::string& ticker)
{
    std::shared_ptr<Position> position = FindPosition(ticker);
    if (position)
        Positions.DeleteObject(position);
    return position;
}

}  // namespace Exchange
