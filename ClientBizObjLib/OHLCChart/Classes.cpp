// The registration rows of the module's classes.
#include "ClientBizObjLib/OHLCChart/ChartIndicator.h"
#include "ClientBizObjLib/OHLCChart/Module.h"
#include "ClientBizObjLib/OHLCChart/OHLCChart.h"
#include "ClientBizObjLib/OHLCChart/OHLCChartPoint.h"

namespace Domain {

namespace {

using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kOHLCChartClasses[] = {
    COLVANE_CLASS_ROW(Exchange, OHLCChartPoint, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, ChartIndicator, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, OHLCChart, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> OHLCChartClasses()
{
    return kOHLCChartClasses;
}

}  // namespace Domain
