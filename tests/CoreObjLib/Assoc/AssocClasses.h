#pragma once
// Accounts and their positions: the associations of the tests, declared the
// way domain classes declare them.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2ManyAssocMapAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "tests/CoreObjLib/Support/TestSupport.h"

namespace AssocTest {

class Position;

class Account : public Core::BizObjImpl<Account, Core::BizObj> {
public:
    Core::StringAttr<Account, 0> Number;
    Core::One2ManyAssocAttr<Account, Position, 1> Positions;
    Core::One2ManyAssocMapAttr<Account, std::string, Position, 2> ByTicker;
    Core::One2ManyAssocAttr<Account, Position, 3> Scratch;  // not stored, no back reference

    std::vector<std::string> added;
    std::vector<std::string> removed;
    void OnAdded(std::shared_ptr<Position>& position);
    void OnRemoved(std::shared_ptr<Position>& position);

    static void DeclareAttrs(Decl& d);
};

class Position : public Core::BizObjImpl<Position, Core::BizObj> {
public:
    Core::StringAttr<Position, 0> Ticker;
    Core::One2OneAssocAttr<Position, AssocTest::Account, Core::HoldWeak, 1> Account;
    Core::One2OneAssocAttr<Position, AssocTest::Account, Core::HoldStrong, 2> ByNumber;
    Core::One2OneAssocAttr<Position, AssocTest::Account, Core::HoldStrong, 3> Memo;  // not stored
    Core::DoubleAttr<Position, 4> Shares;

    int setterCalls = 0;
    bool setterSawEmpty = false;
    std::shared_ptr<AssocTest::Account> substitute;  // what the getter hook puts in place of nothing
    void OnAccountSet(std::shared_ptr<AssocTest::Account>& account)
    {
        ++setterCalls;
        setterSawEmpty = account == nullptr;
    }
    bool OnMemoRead(std::shared_ptr<AssocTest::Account>& account)
    {
        if (!account)
            account = substitute;
        return true;
    }

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Account).SetSetterHook(&Position::OnAccountSet);
        COLVANE_ATTR(d, ByNumber).SetKeyAttr(&AssocTest::Account::Number);
        COLVANE_ATTR(d, Memo, Core::Meta::NotStored).SetGetterHook(&Position::OnMemoRead);
        COLVANE_ATTR(d, Shares);
    }
};

inline void Account::OnAdded(std::shared_ptr<Position>& position)
{
    added.push_back(position->Ticker.Get());
}
inline void Account::OnRemoved(std::shared_ptr<Position>& position)
{
    removed.push_back(position->Ticker.Get());
}

inline void Account::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Number);
    COLVANE_ATTR(d, Positions)
        .SetBackRefAttr(&Position::Account)
        .SetAddHook(&Account::OnAdded)
        .SetRemoveHook(&Account::OnRemoved);
    COLVANE_ATTR(d, ByTicker, Core::Meta::NotStored)
        .SetElementKeyAttr(&Position::Ticker)
        .SetAddHook(&Account::OnAdded)
        .SetRemoveHook(&Account::OnRemoved);
    COLVANE_ATTR(d, Scratch, Core::Meta::NotStored);
}

inline void UseAssocClasses()
{
    TestSupport::Use<Account>("AssocAccount");
    TestSupport::Use<Position>("AssocPosition");
}

inline std::shared_ptr<Position> MakePosition(const std::string& ticker)
{
    auto p = Position::Create();
    p->Ticker.Set(ticker, true);
    return p;
}

}  // namespace AssocTest
