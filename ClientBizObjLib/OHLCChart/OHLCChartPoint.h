#pragma once
// One bar of a price chart: its prices and volume as the server sent them,
// its time, and Idx, its place in the chart's Points when it was added
// (0, 1, 2, ...). Memory only.
#include <memory>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class OHLCChartPoint final : public Core::BizObjImpl<OHLCChartPoint, Core::BizObj> {
public:
    Core::Decimal6Attr<OHLCChartPoint, 0> Open;
    Core::Decimal6Attr<OHLCChartPoint, 1> High;
    Core::Decimal6Attr<OHLCChartPoint, 2> Low;
    Core::Decimal6Attr<OHLCChartPoint, 3> Close;
    Core::Decimal6Attr<OHLCChartPoint, 4> Volume;
    Core::DateTimeAttr<OHLCChartPoint, 5> Time;
    Core::Decimal6Attr<OHLCChartPoint, 6> Idx;

    static void DeclareAttrs(Decl& d);
};

using OHLCChartPointPtr = std::shared_ptr<OHLCChartPoint>;

}  // namespace Exchange
