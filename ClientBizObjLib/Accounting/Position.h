#pragma once
// An open position of an account in one instrument, as the server reports
// it: one per (account, ticker), Group its label. Memory only; the money
// processor creates, updates and removes positions from the server's packets.
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class Account;

class Position : public Core::BizObjImpl<Position, Core::BizObj> {
public:
    InstrumentAttr<Position, Instrument, 0> Ticker;
    Core::DoubleAttr<Position, 1> Shares;  // positive long, negative short
    Core::DateTimeAttr<Position, 2> OpenDate;
    // Reads the instrument's PrevSettlPrice while the ShowSettlPrice of its
    // account's money processor is on, else the kept open price.
    Core::DoubleAttr<Position, 3> OpenPrice;
    Core::DoubleAttr<Position, 4> PL;
    // Weak, keyed by the account's Number: the account holds its positions.
    Core::One2OneAssocAttr<Position, Exchange::Account, Core::HoldWeak, 5> Account;
    Core::StringAttr<Position, 6> Comment;
    Core::DoubleAttr<Position, 7> PriceChangePrc;
    Core::BoolAttr<Position, 8> Active;
    Core::DoubleAttr<Position, 9> VM;
    Core::StringAttr<Position, 10> Group;
    Core::DateTimeAttr<Position, 11> ChangeDate;

    static void DeclareAttrs(Decl& d);

    // The instrument, or "Empty assoc called in attribute {}.{}:{} (ticker='{}')".
    std::shared_ptr<Instrument> GetChecked() const { return Ticker.GetRequired(); }
    // The open price as kept, whatever is shown.
    double KeptOpenPrice() const noexcept { return openPrice_; }
    // Takes the server's open price: compared with the kept one (not with
    // the settlement price shown meanwhile), announced when it changed.
    void UpdateOpenPrice(double price);

private:
    void GetOpenPrice(double& stored);
    bool SetOpenPrice(double& stored, const double& value);

    double openPrice_ = 0;
};

}  // namespace Exchange
