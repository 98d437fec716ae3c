#pragma once
// Draws an option series chart on a chart control and keeps it drawn: the
// implied volatilities of the ask, bid and last prices as lines by strike
// (left axis, percent), the kept history lines of the chosen one thinner
// and fading with age, the day volumes as bars (right axis) and the visible
// marks as labelled points. Drawn again once per turn of the loop after any
// of them changed.
//
// The chart's form asks for it through its chart element:
//   chartElement.ShowOptionSeriesChart(chart)
//
// UI thread only.
#include <functional>
#include <memory>

#include "ClientBizObjLib/OptionCharts/OptionSeriesChart.h"
#include "CoreObjLib/ConnectionGuard.h"

namespace Platform::Chart {
class Chart;
}

namespace Visual {

class OptionSeriesPainter {
public:
    using Post = std::function<void(std::function<void()>)>;

    OptionSeriesPainter(std::shared_ptr<Charts::OptionSeriesChart> chart,
                        std::shared_ptr<Platform::Chart::Chart> control, Post post);
    ~OptionSeriesPainter();
    OptionSeriesPainter(const OptionSeriesPainter&) = delete;
    OptionSeriesPainter& operator=(const OptionSeriesPainter&) = delete;

    void Draw();

private:
    void Schedule();
    void Follow();

    std::shared_ptr<Charts::OptionSeriesChart> chart_;
    std::shared_ptr<Platform::Chart::Chart> control_;
    Post post_;
    Core::ConnectionGuard guard_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool posted_ = false;
};

}  // namespace Visual
