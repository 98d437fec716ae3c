#pragma once
// Draws a price chart object on a chart control and keeps it drawn: its bars
// as candles (or a line of closes for the "Line" style) and every enabled
// indicator as lines over them, computed from the closes (Indicators.h).
// A bar added to the object is appended to the candles at once; the
// indicators are computed again once per turn of the loop, however many bars
// came. The bottom axis counts bars and is labelled with the bars' times.
//
// The chart form asks for it through its chart element:
//   chartElement.ShowOHLCChart(chartObject)
//
// UI thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Value.h"

namespace Exchange {
class OHLCChart;
}
namespace Platform::Chart {
class Chart;
class Series;
}  // namespace Platform::Chart

namespace Visual {

class OHLCChartPainter {
public:
    // Runs the callable later on the UI loop.
    using Post = std::function<void(std::function<void()>)>;

    OHLCChartPainter(std::shared_ptr<Exchange::OHLCChart> chart, std::shared_ptr<Platform::Chart::Chart> control,
                     Post post);
    ~OHLCChartPainter();
    OHLCChartPainter(const OHLCChartPainter&) = delete;
    OHLCChartPainter& operator=(const OHLCChartPainter&) = delete;

    // Draws everything again from the object.
    void Rebuild();
    // Computes and draws the indicator lines now.
    void DrawIndicators();

private:
    void Follow();
    void FollowIndicators();
    void AppendBar(const Exchange::OHLCChart& chart, std::size_t index);
    void ScheduleIndicators();
    // "SIM-X: 336 5-minute bars" over the chart.
    void UpdateHeader();
    // The price series' legend: the ticker, "Price" without an instrument.
    std::string PriceTitle() const;
    std::string TimeLabel(double x) const;

    std::shared_ptr<Exchange::OHLCChart> chart_;
    std::shared_ptr<Platform::Chart::Chart> control_;
    Post post_;
    std::shared_ptr<Platform::Chart::Series> bars_;
    std::vector<std::shared_ptr<Platform::Chart::Series>> lines_;
    std::vector<double> closes_;
    std::vector<Core::DateTime> times_;
    Core::ConnectionGuard guard_;
    Core::ConnectionGuard indicatorGuard_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool indicatorsPosted_ = false;
    int cookie_ = 0;
};

}  // namespace Visual
