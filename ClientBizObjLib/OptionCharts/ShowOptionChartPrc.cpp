#include "ClientBizObjLib/OptionCharts/ShowOptionChartPrc.h"

#include "ClientBizObjLib/Accounting/AggPosition.h"
#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace Charts {

bool ShowOptionChartPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    return true;
}

bool ShowOptionChartPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    return !selection.empty();
}

std::shared_ptr<Core::VisualAction> ShowOptionChartPrc::CreateVisualAction()
{
    return Core::MakeVisualAction("ShowViewAction");
}

Core::IBizObjPtr ShowOptionChartPrc::GetTargetObject(Core::ProcessCall& call)
{
    COLVANE_DCHECK_UI_THREAD();
    TargetChart = OptionChart::Create(Core::Uuid::New());
    // The chart is released whatever happens while it is built.
    struct Release {
        std::shared_ptr<OptionChart>& chart;
        ~Release() { chart.reset(); }
    } release{TargetChart};
    for (const Core::IBizObjPtr& object : call.selection)
        AddObjectToChart(object);
    if (TargetChart->GetMode() != Core::bomWork)
        TargetChart->SetMode(Core::bomWork);
    return std::shared_ptr<OptionChart>(TargetChart);
}

void ShowOptionChartPrc::AddChartPosition(const std::shared_ptr<Exchange::Instrument>& instrument, double shares,
                                          double openPrice)
{
    if (!TargetChart)
        QV_THROW("AddChartPosition is called with no chart being built");
    auto position = OptionChartPosition::Create(Core::Uuid::New());
    position->Ticker.Set(instrument);
    position->Shares.Set(shares);
    position->OpenPrice.Set(openPrice);
    position->ShowOnChart.Set(true);
    TargetChart->Positions.AddObject(position);
    position->SetMode(Core::bomWork);
}

bool DeleteFromOptionChartPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj,
                                   std::vector<std::string>& messages)
{
    // The chart stays alive while its positions leave it.
    std::shared_ptr<OptionChart> chart = std::dynamic_pointer_cast<OptionChart>(call.GetTarget());
    return DeletePrc::Run(call, obj, messages);
}

}  // namespace Charts

namespace Exchange {

void ShowAggPosOnOptionChartPrc::AddObjectToChart(const Core::IBizObjPtr& object)
{
    auto book = std::dynamic_pointer_cast<AggPosition>(object);
    if (!book)
        return;
    for (const auto& position : book->Positions)
        AddChartPosition(position->Ticker.Get(), position->Shares.Get(), position->OpenPrice.Get());
}

}  // namespace Exchange
