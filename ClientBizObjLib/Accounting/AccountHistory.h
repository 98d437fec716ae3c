#pragma once
// One row of an account's history: its money state at one moment, as the
// server recorded it. Made by the history viewer from the server's rows.
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class AccountHistory final : public Core::BizObjImpl<AccountHistory, Core::BizObj> {
public:
    Core::StringAttr<AccountHistory, 0> Account;
    Core::DateTimeAttr<AccountHistory, 1> ChangeDate;
    Core::DoubleAttr<AccountHistory, 2> Money;
    Core::DoubleAttr<AccountHistory, 3> GM;
    Core::DoubleAttr<AccountHistory, 4> MoneyOld;
    Core::DoubleAttr<AccountHistory, 5> MoneyFree;
    Core::DoubleAttr<AccountHistory, 6> Fee;
    Core::LongAttr<AccountHistory, 7> TransactionCount;

    static void DeclareAttrs(Decl& d);
};

}  // namespace Exchange
