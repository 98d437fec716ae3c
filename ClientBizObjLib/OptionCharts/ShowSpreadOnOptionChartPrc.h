#pragma once
// "Show on option chart (Put spread)" and "(Call spread)" of an option spread
// calculator's row: the spread's two legs on a new option chart, each with
// the calculator's quantity of its leg at the leg's theoretical price (the
// second leg first). Anything other than a spread row adds nothing; a
// spread with a leg without an option is refused with the reason.
#include "ClientBizObjLib/OptionCharts/ShowOptionChartPrc.h"

namespace Calculators {

class ShowPutSpreadOnOptionChartPrc final
    : public Core::BizObjImpl<ShowPutSpreadOnOptionChartPrc, Charts::ShowOptionChartPrc> {
protected:
    void AddObjectToChart(const Core::IBizObjPtr& object) override;
};

class ShowCallSpreadOnOptionChartPrc final
    : public Core::BizObjImpl<ShowCallSpreadOnOptionChartPrc, Charts::ShowOptionChartPrc> {
protected:
    void AddObjectToChart(const Core::IBizObjPtr& object) override;
};

}  // namespace Calculators
