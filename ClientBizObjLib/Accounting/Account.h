#pragma once
// A trading account as the server reports it: money figures, the percentages
// the client derives from them, its positions and whether its positions are
// on display. Memory only; the money processor makes and feeds accounts, and
// an account reaches the catalogue and the processor's display through the
// processor that made it. An account made on its own belongs to none: its
// display flag only keeps its value.
#include <memory>
#include <string>

#include "ClientBizObjLib/Accounting/Position.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Remote {
struct PositionData;
}

namespace Exchange {

class MoneyProcessor;

class Account : public Core::BizObjImpl<Account, Core::BizObj> {
public:
    Core::StringAttr<Account, 0> Number;  // the key of positions and requests
    Core::DoubleAttr<Account, 1> Money;
    Core::DoubleAttr<Account, 2> GM;
    Core::One2ManyAssocAttr<Account, Position, 3> Positions;
    Core::DoubleAttr<Account, 4> MoneyOld;
    Core::DoubleAttr<Account, 5> MoneyFree;
    Core::DoubleAttr<Account, 6> MoneyBalance;
    Core::DoubleAttr<Account, 7> Fee;
    Core::StringAttr<Account, 8> ClientName;
    Core::DateTimeAttr<Account, 9> LastChangeTime;
    Core::DoubleAttr<Account, 10> VM;
    Core::DoubleAttr<Account, 11> PromVM;
    Core::LongAttr<Account, 12> TransactionCount;
    Core::DoubleAttr<Account, 13> CoeffGM{1.0};
    Core::DoubleAttr<Account, 14> MoneyFreePrc;
    Core::BoolAttr<Account, 15> ShowPositions{true};
    Core::BoolAttr<Account, 16> AllowTransaction;
    Core::DoubleAttr<Account, 17> VM_Prc;
    Core::DoubleAttr<Account, 18> MoneyChange_Prc;
    Core::DoubleAttr<Account, 19> GmFromMoney_Prc;

    static void DeclareAttrs(Decl& d);

    // An empty account with that identifier (the class's typed creation),
    // and a new account of the processor.
    using Core::BizObjImpl<Account, Core::BizObj>::Create;
    static std::shared_ptr<Account> Create(const std::shared_ptr<MoneyProcessor>& processor);
    // The processor that made the account; null for one made on its own.
    std::shared_ptr<MoneyProcessor> GetProcessor() const { return processor_.lock(); }

    // A new position from the server's record, already in Positions; empty
    // (nothing made) when the processor's catalogue does not know the
    // ticker. An account of no processor has no catalogue: it throws.
    std::shared_ptr<Position> AddPosition(const Remote::PositionData& record);
    // The first position whose instrument has exactly this ticker, or empty.
    std::shared_ptr<Position> FindPosition(const std::string& ticker) const;
    // Removes and returns the position FindPosition finds, or empty.
    std::shared_ptr<Position> RemovePosition(const std::string& ticker);
    // MoneyFreePrc, VM_Prc, MoneyChange_Prc and GmFromMoney_Prc from the
    // money figures. Money 0 sets the first three to 0; MoneyOld 0 gives a
    // MoneyChange_Prc of 0. Run by a change of any figure they are made of
    // (Money, MoneyFree, VM, MoneyOld, GM), so a percentage on screen is
    // never older than its inputs.
    void CalcPercents();
    // The money processor's AllPositions follows this account's ShowPositions.
    void SyncShownPositions();

    void OnModeChanged(Core::BizObjMode mode) override;

private:
    bool SetMoney(double& stored, const double& value);
    bool SetShowPositions(bool& stored, const bool& value);

    std::weak_ptr<MoneyProcessor> processor_;
};

}  // namespace Exchange
