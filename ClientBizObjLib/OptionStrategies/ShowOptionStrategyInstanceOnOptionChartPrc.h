#pragma once
// "Show on option chart" of a strategy instance: a new payoff chart with
// one position per leg at its instrument's last price. The chart values the
// legs with its own model and settings and lives apart from the monitor.
#include "ClientBizObjLib/OptionCharts/ShowOptionChartPrc.h"

namespace OptionStrategies {

class ShowOptionStrategyInstanceOnOptionChartPrc final
    : public Core::BizObjImpl<ShowOptionStrategyInstanceOnOptionChartPrc, Charts::ShowOptionChartPrc> {
public:
    static void DeclareAttrs(Decl& d);
    void AddObjectToChart(const Core::IBizObjPtr& object) override;
};

}  // namespace OptionStrategies
