// The registration rows of the module's classes.
#include "ClientBizObjLib/OptionCharts/ChartItems.h"
#include "ClientBizObjLib/OptionCharts/Module.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "ClientBizObjLib/OptionCharts/OptionChartPosition.h"
#include "ClientBizObjLib/OptionCharts/OptionSeriesChart.h"
#include "ClientBizObjLib/OptionCharts/OptionSeriesChartItems.h"
#include "ClientBizObjLib/OptionCharts/OptionSeriesItem.h"
#include "ClientBizObjLib/OptionCharts/ShowOptionChartPrc.h"
#include "ClientBizObjLib/OptionCharts/ShowSpreadOnOptionChartPrc.h"
#include "ClientBizObjLib/OptionCharts/VolatilityChart.h"
#include "ClientBizObjLib/OptionCharts/VolatilityChartItem.h"

namespace Domain {

namespace {

using Core::Meta::kAbstract;
using Core::Meta::kLate;
using Core::Meta::kReal;

const Core::Meta::ClassRow kOptionChartsClasses[] = {
    COLVANE_CLASS_ROW(Charts, VolatilityChartItem, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, VolatilityChart, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, GreekGraphItem, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, GrossPLItem, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, OptionChartPosition, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, OptionChart, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, ShowOptionChartPrc, kAbstract, kLate),
    COLVANE_CLASS_ROW(Charts, DeleteFromOptionChartPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Exchange, ShowAggPosOnOptionChartPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, ShowPutSpreadOnOptionChartPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Calculators, ShowCallSpreadOnOptionChartPrc, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, OptionSeriesItem, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, OptionSeriesChartMark, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, OptionSeriesHistoryItem, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, OptionSeriesVolatilityItem, kReal, kLate),
    COLVANE_CLASS_ROW(Charts, OptionSeriesChart, kReal, kLate),
};

}  // namespace

std::span<const Core::Meta::ClassRow> OptionChartsClasses()
{
    return kOptionChartsClasses;
}

}  // namespace Domain
