#include "Colvane/ChartPainters/OHLCChartPainter.h"

#include <algorithm>
#include <cmath>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include "ClientBizObjLib/OHLCChart/Indicators.h"
#include "ClientBizObjLib/OHLCChart/OHLCChart.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Automation/Dispatch.h"
#include "Platform/Chart/Chart.h"

namespace Visual {

namespace {

namespace Chart = Platform::Chart;
using Platform::Automation::Variant;

constexpr Chart::Color kPriceColor = 0x58A6FF;
constexpr std::int64_t kLineStyle = 3;  // CandleType "Line"

void SetTitle(Chart::Series& series, const std::string& title)
{
    Platform::Automation::PutProperty(series, "Title", Variant(title));
}

void SetColor(Chart::Series& series, Chart::Color color)
{
    Platform::Automation::PutProperty(series, "Color", Variant(static_cast<std::int32_t>(color)));
}

std::string PeriodText(double period)
{
    return fmt::format("{:g}", period);
}

}  // namespace

OHLCChartPainter::OHLCChartPainter(std::shared_ptr<Exchange::OHLCChart> chart,
                                   std::shared_ptr<Platform::Chart::Chart> control, Post post)
    : chart_(std::move(chart)), control_(std::move(control)), post_(std::move(post))
{
    // The bottom axis counts bars: its ticks read as the bars' times.
    std::weak_ptr<bool> alive = alive_;
    cookie_ = control_->Advise([this, alive](Platform::Automation::DispId event, std::vector<Variant>& args) {
        if (alive.expired() || event != Chart::Event::GetAxisLabel || args.size() < 4)
            return;
        if (args[0].ToInt32() != static_cast<int>(Chart::AxisId::Bottom))
            return;
        // The axis's own text is the bar number.
        try {
            const std::string label = TimeLabel(std::stod(args[3].ToString()));
            if (!label.empty())
                args[3] = Variant(label);
        } catch (const std::exception&) {}
    });
    Follow();
    Rebuild();
}

OHLCChartPainter::~OHLCChartPainter()
{
    *alive_ = false;
    if (control_)
        control_->Unadvise(cookie_);
}

std::string OHLCChartPainter::TimeLabel(double x) const
{
    if (!std::isfinite(x) || x < 0 || std::floor(x) != x || x >= static_cast<double>(times_.size()))
        return {};
    const Core::DateTime& t = times_[static_cast<std::size_t>(x)];
    if (t.is_special())
        return {};
    const auto day = t.date();
    const auto time = t.time_of_day();
    return fmt::format("{:02}.{:02} {:02}:{:02}", static_cast<int>(day.day()), static_cast<int>(day.month()),
                       time.hours(), time.minutes());
}

void OHLCChartPainter::Follow()
{
    const Core::ConnectionGuard::Token token = guard_.Get();
    std::weak_ptr<bool> alive = alive_;
    Core::Subscribe(
        chart_->Points,
        [this, alive](const Core::IAttrChangedInfo& info) {
            if (alive.expired())
                return;
            try {
                if (info.GetKind() == Core::IAttrChangedInfo::ctOne2ManyAssocAdded &&
                    chart_->Points.GetSize() == closes_.size() + 1) {
                    AppendBar(*chart_, closes_.size());
                    UpdateHeader();
                    ScheduleIndicators();
                } else {
                    Rebuild();
                }
            }
            QV_CATCH_ALL_LOG
        },
        token);
    Core::Subscribe(
        chart_->CandleType,
        [this, alive](const Core::IAttrChangedInfo&) {
            if (!alive.expired())
                Rebuild();
        },
        token);
    // The legend names the instrument: a ticker linked late (a chart
    // restored before login) renames the bars drawn so far.
    Core::Subscribe(
        chart_->Ticker,
        [this, alive](const Core::IAttrChangedInfo&) {
            if (alive.expired())
                return;
            if (bars_)
                SetTitle(*bars_, PriceTitle());
            UpdateHeader();
        },
        token);
    Core::Subscribe(
        chart_->DataTimeFrame,
        [this, alive](const Core::IAttrChangedInfo&) {
            if (!alive.expired())
                UpdateHeader();
        },
        token);
    Core::Subscribe(
        chart_->Indicators,
        [this, alive](const Core::IAttrChangedInfo&) {
            if (alive.expired())
                return;
            FollowIndicators();
            ScheduleIndicators();
        },
        token);
    FollowIndicators();
}

void OHLCChartPainter::FollowIndicators()
{
    const Core::ConnectionGuard::Token token = indicatorGuard_.Reset();
    std::weak_ptr<bool> alive = alive_;
    auto changed = [this, alive](const Core::IAttrChangedInfo&) {
        if (!alive.expired())
            ScheduleIndicators();
    };
    for (const auto& indicator : chart_->Indicators) {
        Core::Subscribe(indicator->Enabled, changed, token);
        Core::Subscribe(indicator->Period, changed, token);
        Core::Subscribe(indicator->Color, changed, token);
    }
}

void OHLCChartPainter::Rebuild()
{
    control_->RemoveAllSeries();
    lines_.clear();
    closes_.clear();
    times_.clear();
    const bool line = chart_->CandleType.GetValueId() == kLineStyle;
    bars_ = control_->AddSeries(line ? Chart::SeriesKind::Line : Chart::SeriesKind::Candle);
    SetTitle(*bars_, PriceTitle());
    SetColor(*bars_, kPriceColor);
    const std::size_t count = chart_->Points.GetSize();
    closes_.reserve(count);
    times_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        AppendBar(*chart_, i);
    UpdateHeader();
    DrawIndicators();
}

std::string OHLCChartPainter::PriceTitle() const
{
    const auto instrument = chart_->Ticker.Get();
    return instrument ? instrument->Ticker.Get() : std::string("Price");
}

void OHLCChartPainter::UpdateHeader()
{
    const auto instrument = chart_->Ticker.Get();
    if (!instrument) {
        control_->SetHeader("Drop an instrument here");
        return;
    }
    const std::string frame = chart_->DataTimeFrame.GetValueText();
    const std::string length = frame == "day" ? "day" : frame == "3hr" ? "3-hour" : frame + "-minute";
    control_->SetHeader(fmt::format("{}: {} {} bars", instrument->Ticker.Get(), closes_.size(), length));
}

void OHLCChartPainter::AppendBar(const Exchange::OHLCChart& chart, std::size_t index)
{
    const Exchange::OHLCChartPoint& p = *chart.Points.begin()[static_cast<std::ptrdiff_t>(index)];
    const double x = static_cast<double>(index);
    const double close = p.Close.Get().ToDouble();
    bars_->Add(
        Chart::Point::Candle(x, p.Open.Get().ToDouble(), p.High.Get().ToDouble(), p.Low.Get().ToDouble(), close));
    closes_.push_back(close);
    times_.push_back(p.Time.Get());
}

void OHLCChartPainter::ScheduleIndicators()
{
    if (indicatorsPosted_)
        return;
    indicatorsPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    post_([this, alive] {
        if (alive.expired())
            return;
        indicatorsPosted_ = false;
        try {
            DrawIndicators();
        }
        QV_CATCH_ALL_LOG
    });
}

void OHLCChartPainter::DrawIndicators()
{
    // The indicator lines follow the price series; older ones go first.
    const auto& all = control_->AllSeries();
    for (std::size_t i = all.size(); i-- > 0;)
        if (all[i] != bars_)
            control_->RemoveSeries(i);
    lines_.clear();
    for (const auto& indicator : chart_->Indicators) {
        if (!indicator->Enabled.Get())
            continue;
        const std::string& name = indicator->Name.Get();
        const double period = indicator->Period.Get();
        const std::vector<Exchange::Indicators::Line> lines = Exchange::Indicators::Compute(name, closes_, period);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            auto series = control_->AddSeries(Chart::SeriesKind::Line);
            static const char* const kPart[] = {"", " upper", " lower"};
            SetTitle(*series, fmt::format("{} {}{}", name, PeriodText(period), kPart[std::min<std::size_t>(k, 2)]));
            SetColor(*series, indicator->DrawColor());
            const Exchange::Indicators::Line& values = lines[k];
            for (std::size_t i = 0; i < values.size(); ++i)
                if (std::isfinite(values[i]))
                    series->Add(Chart::Point(static_cast<double>(i), values[i]));
            lines_.push_back(std::move(series));
        }
    }
}

}  // namespace Visual
