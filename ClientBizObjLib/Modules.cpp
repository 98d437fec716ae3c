#include "ClientBizObjLib/Modules.h"

#include "ClientBizObjLib/Accounting/Module.h"
#include "ClientBizObjLib/Calculators/Module.h"
#include "ClientBizObjLib/Desks/Module.h"
#include "ClientBizObjLib/ExecStrategy/Module.h"
#include "ClientBizObjLib/Execution/Module.h"
#include "ClientBizObjLib/Instruments/Module.h"
#include "ClientBizObjLib/MarketDepth/Module.h"
#include "ClientBizObjLib/OHLCChart/Module.h"
#include "ClientBizObjLib/OptionCharts/Module.h"
#include "ClientBizObjLib/OptionStrategies/Module.h"
#include "ClientBizObjLib/Schedule/Module.h"

namespace Domain {

std::span<const DomainModule* const> Modules()
{
    static const DomainModule* const modules[] = {
        &InstrumentsModule(),  &ScheduleModule(),         &AccountingModule(),   &ExecutionModule(),
        &DesksModule(),        &MarketDepthModule(),      &CalculatorsModule(),  &OHLCChartModule(),
        &OptionChartsModule(), &OptionStrategiesModule(), &ExecStrategyModule(),
    };
    return modules;
}

}  // namespace Domain
