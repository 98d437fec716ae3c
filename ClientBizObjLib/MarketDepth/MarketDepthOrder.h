#pragma once
// The order the market depth's order form edits: account, instrument, limit
// price, shares (negative sells) and group. Never stored.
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

    static void DeclareAttrs(Decl& d);
};

}  // namespace Exchange
