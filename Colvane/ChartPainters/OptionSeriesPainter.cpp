#include "Colvane/ChartPainters/OptionSeriesPainter.h"

#include <cmath>
#include <ctime>
#include <string>

#include <boost/date_time/posix_time/conversion.hpp>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Automation/Dispatch.h"
#include "Platform/Chart/Chart.h"

namespace Visual {

namespace {

namespace Chart = Platform::Chart;
using Charts::OptionSeriesChart;
using Platform::Automation::Variant;

constexpr Chart::Color kAsk = 0xF85149;
constexpr Chart::Color kBid = 0x3FB950;
constexpr Chart::Color kLast = 0x58A6FF;
constexpr Chart::Color kVolume = 0x30363D;
constexpr Chart::Color kMark = 0xFFD27A;

std::shared_ptr<Chart::Series> AddSeries(Chart::Chart& control, Chart::SeriesKind kind, const std::string& title,
                                         Chart::Color color, double width = 0)
{
    auto series = control.AddSeries(kind);
    Platform::Automation::PutProperty(*series, "Title", Variant(title));
    Platform::Automation::PutProperty(*series, "Color", Variant(static_cast<std::int32_t>(color)));
    if (width > 0)
        Platform::Automation::PutProperty(*series, "LineWidth", Variant(width));
    return series;
}

// The colour a fraction of the way from one colour to another.
Chart::Color Blend(Chart::Color from, Chart::Color to, double f)
{
    Chart::Color out = 0;
    for (int shift : {16, 8, 0}) {
        const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        out |= static_cast<Chart::Color>(std::lround(a + (b - a) * f)) << shift;
    }
    return out;
}

std::string DayText(const Core::DateTime& moment)
{
    if (moment.is_special())
        return {};
    const std::tm tm = boost::posix_time::to_tm(moment);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, "%d.%m.%Y", &tm));
}

}  // namespace

OptionSeriesPainter::OptionSeriesPainter(std::shared_ptr<OptionSeriesChart> chart,
                                         std::shared_ptr<Platform::Chart::Chart> control, Post post)
    : chart_(std::move(chart)), control_(std::move(control)), post_(std::move(post))
{
    if (!chart_)
        QV_THROW("ShowOptionSeriesChart needs an option series chart");
    Draw();
}

OptionSeriesPainter::~OptionSeriesPainter()
{
    *alive_ = false;
}

// What the picture is drawn from: the chart's collections and strikes, and
// the attributes of their members now (followed again after every draw).
void OptionSeriesPainter::Follow()
{
    const Core::ConnectionGuard::Token token = guard_.Reset();
    std::weak_ptr<bool> alive = alive_;
    auto follow = [&](Core::IAttr& attr) {
        Core::Subscribe(
            attr,
            [this, alive](const Core::IAttrChangedInfo&) {
                if (!alive.expired())
                    Schedule();
            },
            token);
    };
    OptionSeriesChart& c = *chart_;
    for (Core::IAttr* attr : std::initializer_list<Core::IAttr*>{
             &c.BaseInstrument, &c.SelectedSeries, &c.Strikes, &c.Marks, &c.HistoryItems, &c.ImpVolatilityAsk,
             &c.ImpVolatilityBid, &c.ImpVolatilityLast, &c.DayVolume, &c.SeriesType})
        follow(*attr);
    for (const auto& line : {c.LineOf(OptionSeriesChart::kAsk), c.LineOf(OptionSeriesChart::kBid),
                             c.LineOf(OptionSeriesChart::kLast), c.VolumeLine()})
        if (line) {
            follow(line->ValuesX);
            follow(line->ValuesY);
            follow(line->Visible);
        }
    for (const auto& mark : c.Marks)
        for (Core::IAttr* attr :
             std::initializer_list<Core::IAttr*>{&mark->Name, &mark->ValueX, &mark->ValueY, &mark->Visible})
            follow(*attr);
}

void OptionSeriesPainter::Schedule()
{
    if (posted_)
        return;
    posted_ = true;
    std::weak_ptr<bool> alive = alive_;
    post_([this, alive] {
        if (alive.expired())
            return;
        posted_ = false;
        try {
            Draw();
        }
        QV_CATCH_ALL_LOG
    });
}

void OptionSeriesPainter::Draw()
{
    Follow();
    OptionSeriesChart& c = *chart_;
    control_->RemoveAllSeries();
    // The volumes first, so that the lines are drawn over the bars.
    if (const auto line = c.VolumeLine(); line && line->Visible.Get()) {
        auto bars = AddSeries(*control_, Chart::SeriesKind::Bar, line->Name.Get(), kVolume);
        Platform::Automation::PutProperty(*bars, "VerticalAxis", Variant(static_cast<std::int32_t>(2)));
        const std::vector<double>& xs = line->ValuesX.Get();
        const std::vector<double>& ys = line->ValuesY.Get();
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            bars->Add(Chart::Point(xs[i], ys[i]));
    }
    // History: the oldest palest.
    const std::vector<double>& strikes = c.Strikes.Get();
    const std::int64_t kind = c.SeriesType.GetValueId();
    const Chart::Color historyColor = kind == OptionSeriesChart::kAsk ? kAsk
        : kind == OptionSeriesChart::kBid                             ? kBid
                                                                      : kLast;
    const std::size_t kept = c.HistoryItems.GetCount();
    for (std::size_t h = 0; h < kept; ++h) {
        const auto& item = c.HistoryItems.At(h);
        const double age = static_cast<double>(kept - h) / static_cast<double>(kept + 1);
        auto series = AddSeries(*control_, Chart::SeriesKind::Line, item->Name.Get(),
                                Blend(historyColor, 0x161B22, 0.35 + 0.5 * age), 1);
        const std::vector<double>& values = item->Values.Get();
        for (std::size_t i = 0; i < values.size() && i < strikes.size(); ++i)
            series->Add(Chart::Point(strikes[i], values[i] > 0 ? values[i] : NAN));
    }
    struct Line {
        std::int64_t kind;
        Chart::Color color;
    };
    for (const Line& l : {Line{OptionSeriesChart::kAsk, kAsk}, Line{OptionSeriesChart::kBid, kBid},
                          Line{OptionSeriesChart::kLast, kLast}}) {
        const auto line = c.LineOf(l.kind);
        if (!line || !line->Visible.Get())
            continue;
        auto series = AddSeries(*control_, Chart::SeriesKind::Line, line->Name.Get(), l.color,
                                line->Width.Get() > 0 ? line->Width.Get() : 1.5);
        const std::vector<double>& xs = line->ValuesX.Get();
        const std::vector<double>& ys = line->ValuesY.Get();
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            series->Add(Chart::Point(xs[i], ys[i]));
    }
    bool anyMark = false;
    for (const auto& mark : c.Marks)
        anyMark = anyMark || mark->Visible.Get();
    if (anyMark) {
        auto points = AddSeries(*control_, Chart::SeriesKind::Points, "Marks", kMark);
        for (const auto& mark : c.Marks)
            if (mark->Visible.Get())
                points->Add(Chart::Point(mark->ValueX.Get(), mark->ValueY.Get(), mark->Name.Get()));
        auto marks = Platform::Automation::GetProperty(*points, "Marks");
        if (auto dispatch = marks.ToDispatch()) {
            Platform::Automation::PutProperty(*dispatch, "Style", Variant(static_cast<std::int32_t>(1)));
            Platform::Automation::PutProperty(*dispatch, "Visible", Variant(true));
        }
    }
    auto base = c.BaseInstrument.Get();
    auto series = c.SelectedSeries.Get();
    if (!base)
        control_->SetHeader("Drop an instrument with options here");
    else if (!series)
        control_->SetHeader(base->Ticker.Get() + ": no option series");
    else
        control_->SetHeader("Smile of " + base->Ticker.Get() + " " + DayText(series->ExpDate.Get()));
}

}  // namespace Visual
