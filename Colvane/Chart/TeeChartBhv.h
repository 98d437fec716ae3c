#pragma once
// The behaviour "TeeChartBhv": a chart on an element. The element shows the
// chart as SVG (redrawn after every change), its clicks, double clicks and
// keys reach the chart, and the chart's events call script functions of the
// element:
//
//   handleClickSeries(series, index, button, shift, x, y)   handleDblClick()
//   handleGetAxisLabel(axis, text) -> a string replaces the tick's text
//   handleMouseDown(button, shift, x, y)   handleMouseMove(shift, x, y)
//   handleMouseUp(button, shift, x, y)     handleResize()  handleScroll()
//   handleUndoZoom()  handleZoom()  handleSeriesClickPointer(series, index, x, y)
//   handleCursorToolSnapChange(...)  colorLineToolBeginDragLine() ...
//
// A function the element lacks is not called. The form drives the chart
// through element.GetTeeChart() (and the hidden commander through
// GetTeeCommander()), which return "QVDispatch" objects. The element's
// "width" and "height" attributes give the chart's size in pixels.
// element.ShowOHLCChart(obj) draws a price chart object on the chart and
// keeps it drawn (OHLCChartPainter.h) until the element goes;
// element.ShowVolatilitySmile(editor) draws a volatility editor's smile
// (SmilePainter.h) the same way; element.ShowOptionSeriesChart(chart) an
// option series chart (OptionSeriesPainter.h);
// element.ShowVolatilityChart(chart) a volatility chart
// (VolatilityChartPainter.h);
// element.ResizeChart(width, height) gives the chart another size in pixels.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Automation/DispatchObject.h"
#include "Platform/Html/Events.h"

namespace Platform::Chart {
class Chart;
}
namespace Platform::Html {
class BehaviorRegistry;
}

namespace Visual {

class OHLCChartPainter;
class SmilePainter;
class OptionSeriesPainter;
class VolatilityChartPainter;

// The chart's companion toolbar object, bound to the chart through its
// "Chart" property; never shown by the behaviour.
class ChartCommander final : public Platform::Automation::DispatchObject {
public:
    ChartCommander();
    const Platform::Automation::DispatchPtr& GetChart() const { return chart_; }

private:
    Platform::Automation::DispatchPtr chart_;
};

class TeeChartBhv final : public Platform::Html::EventHandler, public std::enable_shared_from_this<TeeChartBhv> {
public:
    TeeChartBhv();
    ~TeeChartBhv() override;

    std::uint32_t Subscription() const override { return Platform::Html::Group::All; }
    void Attached(const Platform::Html::Element& self) override;
    void Detached(const Platform::Html::Element& self) override;
    bool OnMouse(const Platform::Html::Element& self, Platform::Html::Event& e) override;
    bool OnKey(const Platform::Html::Element& self, Platform::Html::Event& e) override;
    bool OnScriptCall(const Platform::Html::Element& self, const std::string& name,
                      const std::vector<Platform::Html::Value>& args, Platform::Html::Value& result) override;
    std::vector<std::string> ScriptMethodNames() const override
    {
        return {"GetTeeChart",           "GetTeeCommander",     "ShowOHLCChart", "ShowVolatilitySmile",
                "ShowOptionSeriesChart", "ShowVolatilityChart", "ResizeChart"};
    }

    const std::shared_ptr<Platform::Chart::Chart>& GetChart() const { return chart_; }
    const std::shared_ptr<ChartCommander>& GetCommander() const { return commander_; }
    // Draws the chart into the element now.
    void Redraw();
    // The chart's event, as the chart raises it: calls the element's function.
    void OnChartEvent(Platform::Automation::DispId event, std::vector<Platform::Automation::Variant>& args);

private:
    void ScheduleRedraw();
    void ShowOHLCChart(const Platform::Html::Element& self, const std::vector<Platform::Html::Value>& args);
    void ShowVolatilitySmile(const Platform::Html::Element& self, const std::vector<Platform::Html::Value>& args);
    void ShowOptionSeriesChart(const Platform::Html::Element& self, const std::vector<Platform::Html::Value>& args);
    void ShowVolatilityChart(const Platform::Html::Element& self, const std::vector<Platform::Html::Value>& args);

    Platform::Html::Element element_;
    std::shared_ptr<Platform::Chart::Chart> chart_;
    std::shared_ptr<ChartCommander> commander_;
    int cookie_ = 0;
    bool redrawPosted_ = false;
    // Where the last release reached the chart, until the next pointer
    // event: the click the page sends for that release is not a second press.
    std::optional<std::pair<int, int>> released_;
    bool drawing_ = false;
    std::unique_ptr<OHLCChartPainter> painter_;
    std::unique_ptr<SmilePainter> smilePainter_;
    std::unique_ptr<OptionSeriesPainter> seriesPainter_;
    std::unique_ptr<VolatilityChartPainter> volatilityPainter_;
};

// Registers "TeeChartBhv" with the engine's behaviours.
void RegisterChartBehavior(Platform::Html::BehaviorRegistry& registry);

}  // namespace Visual
