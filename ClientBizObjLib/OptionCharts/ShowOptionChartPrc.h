#pragma once
// The base of the processes that show positions (a book, a spread, a
// strategy) on a new option chart: the chart is made when the view asks for
// its object, each selected object adds its positions through
// AddChartPosition, and the chart is put to work once.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Process/DeletePrc.h"

namespace Exchange {
class Instrument;
}

namespace Charts {

class OptionChart;

class ShowOptionChartPrc
    : public Core::BizObjImpl<ShowOptionChartPrc, Core::IProcess, Core::Meta::ClassKind::Abstract> {
public:
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;

    // A new working position on the chart being built (only while
    // GetTargetObject runs).
    void AddChartPosition(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double openPrice);

protected:
    virtual void AddObjectToChart(const Core::IBizObjPtr& object) = 0;

    std::shared_ptr<OptionChart> TargetChart;
};

// The delete process of the chart's positions: the chart refreshes once the
// positions are gone.
class DeleteFromOptionChartPrc final : public Core::BizObjImpl<DeleteFromOptionChartPrc, Core::DeletePrc> {
public:
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
};

}  // namespace Charts

namespace Exchange {

// "Show on option chart" of aggregated positions: every position of the
// chosen books, each with its own open price.
class ShowAggPosOnOptionChartPrc final
    : public Core::BizObjImpl<ShowAggPosOnOptionChartPrc, Charts::ShowOptionChartPrc> {
protected:
    void AddObjectToChart(const Core::IBizObjPtr& object) override;
};

}  // namespace Exchange
