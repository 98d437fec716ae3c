#pragma once
// The order the market depth's order form edits: account, instrument, limit
// price, shares (negative sells) and group. Never stored. An order the
// client refused before sending keeps the reason (Refusal) and the field
// that holds the fault ("Price" or "Shares", RefusedField) for the form to
// show when it comes back to be mended.
#include <memory>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class Account;

class MarketDepthOrder : public Core::BizObjImpl<MarketDepthOrder, Core::BizObj> {
public:
    Core::One2OneAssocAttr<MarketDepthOrder, Exchange::Account, Core::HoldWeak, 0> Account;
    InstrumentAttr<MarketDepthOrder, Instrument, 1> Ticker;
    Core::DoubleAttr<MarketDepthOrder, 2> Price;
    Core::DoubleAttr<MarketDepthOrder, 3> Shares;
    Core::StringAttr<MarketDepthOrder, 4> Group;
    Core::StringAttr<MarketDepthOrder, 5> Refusal;
    Core::StringAttr<MarketDepthOrder, 6> RefusedField;

    static void DeclareAttrs(Decl& d);
};

}  // namespace Exchange
