#pragma once
// Draws a volatility chart on a chart control and keeps it drawn: for each
// item (an option series) three lines by strike, in the item's colour: the
// implied volatility of the last prices (thick, named in the legend by the
// item's name), of the asks (darker) and of the bids (lighter); a strike
// without a volatility is no point of its line. Drawn again once per turn of
// the loop after the items or their curves changed.
//
// The chart's form asks for it through its chart element:
//   chartElement.ShowVolatilityChart(chart)
//
// UI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "ClientBizObjLib/OptionCharts/VolatilityChart.h"
#include "CoreObjLib/ConnectionGuard.h"

namespace Platform::Chart {
class Chart;
}

namespace Visual {

class VolatilityChartPainter {
public:
    using Post = std::function<void(std::function<void()>)>;
    // The lines of one item: last, ask, bid.
    static constexpr std::size_t kLinesPerItem = 3;

    VolatilityChartPainter(std::shared_ptr<Charts::VolatilityChart> chart,
                           std::shared_ptr<Platform::Chart::Chart> control, Post post);
    ~VolatilityChartPainter();
    VolatilityChartPainter(const VolatilityChartPainter&) = delete;
    VolatilityChartPainter& operator=(const VolatilityChartPainter&) = delete;

    // The colour (0xRRGGBB) of the item at that place on the chart, its
    // last line's; the form reads it from the chart's series.
    static std::uint32_t ItemColor(std::size_t index);
    void Draw();

private:
    void Schedule();
    void Follow();
    void FrameCurves();

    std::shared_ptr<Charts::VolatilityChart> chart_;
    std::shared_ptr<Platform::Chart::Chart> control_;
    Post post_;
    Core::ConnectionGuard guard_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool posted_ = false;
};

}  // namespace Visual
