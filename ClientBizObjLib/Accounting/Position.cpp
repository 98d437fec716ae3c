#include "ClientBizObjLib/Accounting/Position.h"

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"

namespace Exchange {

void Position::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Ticker);
    COLVANE_ATTR(d, Shares);
    COLVANE_ATTR(d, OpenDate);
    COLVANE_ATTR(d, OpenPrice).SetGetterHook(&Position::GetOpenPrice).SetSetterHook(&Position::SetOpenPrice);
    COLVANE_ATTR(d, PL);
    COLVANE_ATTR(d, Account).SetKeyAttr(&Exchange::Account::Number);
    COLVANE_ATTR(d, Comment);
    COLVANE_ATTR(d, PriceChangePrc);
    COLVANE_ATTR(d, Active);
    COLVANE_ATTR(d, VM);
    COLVANE_ATTR(d, Group);
    COLVANE_ATTR(d, ChangeDate);
}

void Position::GetOpenPrice(double& stored)
{
    const std::shared_ptr<Exchange::Account> account = Account.Get();
    const std::shared_ptr<MoneyProcessor> processor = account ? account->GetProcessor() : nullptr;
    if (processor && processor->ShowSettlPrice.Get())
        stored = GetChecked()->PrevSettlPrice.Get();
    else
        stored = openPrice_;
}

bool Position::SetOpenPrice(double& stored, const double& value)
{
    openPrice_ = value;
    stored = value;
    return true;
}

void Position::UpdateOpenPrice(double price)
{
    if (price == openPrice_)
        return;
    openPrice_ = price;
    OpenPrice.Set(price, true);
    OpenPrice.SetModified(true);
}

}  // namespace Exchange
