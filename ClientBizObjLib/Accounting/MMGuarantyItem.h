#pragma once
// One market-making obligation of an account on an instrument, as the server
// last reported it: the spread and quantities quoted now against the
// agreement's, whether each is held, the share of the obligation fulfilled
// and the period in which the rules apply. Rows live only in the viewer.
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class Instrument;

class MMGuarantyItem final : public Core::BizObjImpl<MMGuarantyItem, Core::BizObj> {
public:
    Core::StringAttr<MMGuarantyItem, 0> Account;
    InstrumentAttr<MMGuarantyItem, Instrument, 1> Ticker;
    Core::LongAttr<MMGuarantyItem, 2> SessID;
    Core::DoubleAttr<MMGuarantyItem, 3> Spread;
    Core::DoubleAttr<MMGuarantyItem, 4> PriceEdgeSell;
    Core::LongAttr<MMGuarantyItem, 5> AmountSells;
    Core::DoubleAttr<MMGuarantyItem, 6> PriceEdgeBuy;
    Core::LongAttr<MMGuarantyItem, 7> AmountBuys;
    Core::DoubleAttr<MMGuarantyItem, 8> MMSpread;
    Core::LongAttr<MMGuarantyItem, 9> MMAmount;
    Core::BoolAttr<MMGuarantyItem, 10> SpreadSign;
    Core::BoolAttr<MMGuarantyItem, 11> AmountSign;
    Core::DoubleAttr<MMGuarantyItem, 12> PercentTime;
    Core::DateTimeAttr<MMGuarantyItem, 13> PeriodStart;
    Core::DateTimeAttr<MMGuarantyItem, 14> PeriodEnd;
    Core::BoolAttr<MMGuarantyItem, 15> ActiveSign;
    Core::LongAttr<MMGuarantyItem, 16> AgmtID;
    Core::DoubleAttr<MMGuarantyItem, 17> CStrikeOffset;

    static void DeclareAttrs(Decl& d);
};

}  // namespace Exchange
