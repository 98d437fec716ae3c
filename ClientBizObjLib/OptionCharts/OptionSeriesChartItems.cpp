#include "ClientBizObjLib/OptionCharts/OptionSeriesChartItems.h"

#include "ClientBizObjLib/OptionCharts/OptionSeriesChart.h"

namespace Charts {

void OptionSeriesChartMark::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, Chart, NotStored);
    COLVANE_ATTR(d, Name, NotStored);
    COLVANE_ATTR(d, SeriesType, NotStored).SetValuesHook(&OptionSeriesChartMark::SeriesTypeValues);
    COLVANE_ATTR(d, ValueX, NotStored);
    COLVANE_ATTR(d, ValueY, NotStored);
    COLVANE_ATTR(d, Visible, NotStored);
}

void OptionSeriesChartMark::SeriesTypeValues(Core::SelectValues& values, std::int64_t&)
{
    OptionSeriesChart::FillSeriesTypes(values);
}

void OptionSeriesChartMark::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomEdit)
        return;
    const std::shared_ptr<OptionSeriesChart> chart = Chart.GetChecked();
    chart->SeriesType.GetValues();
    SeriesType.SetValueId(chart->SeriesType.GetValueId());
}

void OptionSeriesHistoryItem::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, Name, NotStored);
    COLVANE_ATTR(d, Values, NotStored);
    COLVANE_ATTR(d, Width, NotStored);
    COLVANE_ATTR(d, Date, NotStored);
}

void OptionSeriesVolatilityItem::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, Name, NotStored);
    COLVANE_ATTR(d, ValuesX, NotStored);
    COLVANE_ATTR(d, ValuesY, NotStored);
    COLVANE_ATTR(d, Width, NotStored);
    COLVANE_ATTR(d, Date, NotStored);
    COLVANE_ATTR(d, Visible, NotStored);
}

}  // namespace Charts
