#include "ClientBizObjLib/Accounting/MarginPortfolio.h"

#include <algorithm>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "CoreObjLib/TimeService.h"
#include "Protocol/Packets/Decimal.h"

namespace Exchange {

void MarginPortfolio::AddPosition(const Instrument& instrument, bool asPosition, double price, double coefficient,
                                  double shares)
{
    Coefficient = coefficient;
    const int type = instrument.GetTypeCode();
    if ((type == InstrumentType::Futures || type == InstrumentType::Option) && instrument.IsExpired(Core::Now()))
        return;
    const std::string& ticker = instrument.Ticker.Get();
    const auto amount = Remote::ToWire(shares);
    const auto at = Remote::ToWire(price);
    auto it = std::find_if(Requests.begin(), Requests.end(),
                           [&](const GMRequest& r) { return r.Ticker == ticker && r.AsPosition == asPosition; });
    if (it == Requests.end()) {
        Requests.push_back({ticker, static_cast<InstrumentType::Enum>(type), amount, at, asPosition});
        return;
    }
    std::int64_t sum = 0;
    if (__builtin_add_overflow(it->Shares.Count(), amount.Count(), &sum))
        (void)Remote::ToWire(Remote::FromWire(it->Shares) + Remote::FromWire(amount));  // beyond the decimal: its error
    it->Shares = Remote::Decimal::FromCount(sum);
    if (it->Shares.Count() == 0)
        Requests.erase(it);
}

void MarginPortfolio::AddPosition(const Position& position)
{
    std::shared_ptr<Account> account = position.Account.GetChecked();
    AddPosition(*position.GetChecked(), true, position.OpenPrice.Get(), account->CoeffGM.Get(), position.Shares.Get());
}

namespace {

// The account's number, else that of the processor's default account.
std::string AccountNumber(const MoneyProcessor& money, const std::string& account)
{
    if (!account.empty())
        return account;
    const std::shared_ptr<Account> chosen = money.GetDefaultAccount();
    return chosen ? chosen->Number.Get() : std::string();
}

}  // namespace

void MarginPortfolio::CalcGM(const MoneyProcessor& money, const std::string& account,
                             sigslot::signal<double>& result) const
{
    const std::string number = AccountNumber(money, account);
    if (Requests.empty() || number.empty()) {
        result(0.0);
        return;
    }
    money.Feed().CalcGM(Coefficient, number, Requests, result);
}

void MarginPortfolio::CalcGM(const std::string& account, sigslot::signal<double>& result) const
{
    const std::string number = AccountNumber(*MoneyProcessor::GetInstance(), account);
    if (Requests.empty() || number.empty()) {
        result(0.0);
        return;
    }
    Remote::RemoteDataFeed::Instance().CalcGM(Coefficient, number, Requests, result);
}

}  // namespace Exchange
