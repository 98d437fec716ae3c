#pragma once
// One row of an account's history: its money state at one moment, as the
// server recorded it, the money values as the six-place decimals it sent.
// Made by the history viewer from the server's rows.
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class AccountHistory final : public Core::BizObjImpl<AccountHistory, Core::BizObj> {
public:
    Core::StringAttr<AccountHistory, 0> Account;
    Core::DateTimeAttr<AccountHistory, 1> ChangeDate;
    Core::Decimal6Attr<AccountHistory, 2> Money;
    Core::Decimal6Attr<AccountHistory, 3> GM;
    Core::Decimal6Attr<AccountHistory, 4> MoneyOld;
    Core::Decimal6Attr<AccountHistory, 5> MoneyFree;
    Core::Decimal6Attr<AccountHistory, 6> Fee;
    Core::LongAttr<AccountHistory, 7> TransactionCount;

    static void DeclareAttrs(Decl& d);
};

}  // namespace Exchange
