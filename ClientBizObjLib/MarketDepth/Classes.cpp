// The registration rows of the module's classes.
#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthOrder.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthOrderPrc.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthViewRecord.h"
#include "ClientBizObjLib/MarketDepth/Module.h"

namespace Domain {

namespace {

using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kMarketDepthClasses[] = {
    COLVANE_CLASS_ROW(Exchange, MarketDepthViewRecord, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, MarketDepthView, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, MarketDepthOrder, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, MarketDepthOrderPrc, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> MarketDepthClasses()
{
    return kMarketDepthClasses;
}

}  // namespace Domain
