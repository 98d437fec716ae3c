#include "Colvane/ChartPainters/VolatilityChartPainter.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Automation/Dispatch.h"
#include "Platform/Chart/Chart.h"

namespace Visual {

namespace {

namespace Chart = Platform::Chart;
using Charts::VolatilityChart;
using Charts::VolatilityChartItem;
using Platform::Automation::Variant;

// Each series' colours: its last line's, then the darker ask's and the
// lighter bid's.
struct ItemColors {
    Chart::Color last, ask, bid;
};
constexpr ItemColors kItemColors[] = {
    {0x2E6FD0, 0x1E4A8C, 0x8DB3EA}, {0xD9534F, 0x9B2E2B, 0xEFA3A1}, {0x3C9D4E, 0x266632, 0x94CF9E},
    {0xE08A1E, 0x9C5F12, 0xF0C185}, {0x7B5EA7, 0x523D72, 0xBCAAD8}, {0x1F9AA8, 0x13666F, 0x8ACDD5},
    {0x8C6D46, 0x5C472D, 0xC7B295}, {0xC2467E, 0x852F56, 0xE3A0BF},
};

void AddCurve(Chart::Chart& control, const std::string& title, Chart::Color color, double width, bool inLegend,
              const std::vector<double>& strikes, const std::vector<double>& volatilities)
{
    auto series = control.AddSeries(Chart::SeriesKind::Line);
    Platform::Automation::PutProperty(*series, "Title", Variant(title));
    Platform::Automation::PutProperty(*series, "Color", Variant(static_cast<std::int32_t>(color)));
    Platform::Automation::PutProperty(*series, "LineWidth", Variant(width));
    Platform::Automation::PutProperty(*series, "ShowInLegend", Variant(inLegend));
    for (std::size_t i = 0; i < strikes.size() && i < volatilities.size(); ++i)
        if (volatilities[i] > 0)
            series->Add(Chart::Point(strikes[i], volatilities[i]));
}

void TitleAxis(Chart::Chart& control, Chart::AxisId id, const char* title)
{
    Platform::Automation::PutProperty(control.GetAxis(id), "Title", Variant(std::string(title)));
}

}  // namespace

std::uint32_t VolatilityChartPainter::ItemColor(std::size_t index)
{
    return kItemColors[index % std::size(kItemColors)].last;
}

VolatilityChartPainter::VolatilityChartPainter(std::shared_ptr<VolatilityChart> chart,
                                               std::shared_ptr<Platform::Chart::Chart> control, Post post)
    : chart_(std::move(chart)), control_(std::move(control)), post_(std::move(post))
{
    if (!chart_)
        QV_THROW("ShowVolatilityChart needs a volatility chart");
    Draw();
}

VolatilityChartPainter::~VolatilityChartPainter()
{
    *alive_ = false;
}

// What the picture is drawn from: the chart's items and their curves now
// (followed again after every draw).
void VolatilityChartPainter::Follow()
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
    follow(chart_->Items);
    for (const auto& item : chart_->Items)
        for (Core::IAttr* attr : std::initializer_list<Core::IAttr*>{&item->Name, &item->Strikes, &item->BidVolatility,
                                                                     &item->AskVolatility, &item->LastVolatility})
            follow(*attr);
}

void VolatilityChartPainter::Schedule()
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

void VolatilityChartPainter::Draw()
{
    Follow();
    control_->RemoveAllSeries();
    TitleAxis(*control_, Chart::AxisId::Bottom, "Strike");
    TitleAxis(*control_, Chart::AxisId::Left, "Implied volatility, %");
    std::size_t index = 0;
    for (const auto& item : chart_->Items) {
        const ItemColors& colors = kItemColors[index++ % std::size(kItemColors)];
        const std::string& name = item->Name.Get();
        const std::vector<double>& strikes = item->Strikes.Get();
        AddCurve(*control_, name, colors.last, 2.5, true, strikes, item->LastVolatility.Get());
        AddCurve(*control_, name + " ask", colors.ask, 1.25, false, strikes, item->AskVolatility.Get());
        AddCurve(*control_, name + " bid", colors.bid, 1.25, false, strikes, item->BidVolatility.Get());
    }
    FrameCurves();
    control_->SetHeader(chart_->Items.IsEmpty()
                            ? "Drop an option or its underlying here"
                            : "Implied volatility by strike: last (thick), ask (dark), bid (light)");
}

// Some room around the curves, so that none runs along the frame; a zoom of
// the trader's is left as it is.
void VolatilityChartPainter::FrameCurves()
{
    if (control_->Zoomed())
        return;
    double xlo = std::numeric_limits<double>::infinity(), xhi = -xlo, ylo = xlo, yhi = -xlo;
    for (const auto& series : control_->AllSeries())
        for (const Chart::Point& p : series->Points()) {
            xlo = std::min(xlo, p.x);
            xhi = std::max(xhi, p.x);
            ylo = std::min(ylo, p.y);
            yhi = std::max(yhi, p.y);
        }
    Chart::Axis& strikes = control_->GetAxis(Chart::AxisId::Bottom);
    Chart::Axis& volatilities = control_->GetAxis(Chart::AxisId::Left);
    if (!(xlo <= xhi)) {
        Platform::Automation::PutProperty(strikes, "Automatic", Variant(true));
        Platform::Automation::PutProperty(volatilities, "Automatic", Variant(true));
        return;
    }
    const double xpad = xhi > xlo ? (xhi - xlo) * 0.02 : std::max(1.0, xlo * 0.02);
    const double ypad = std::max(0.25, (yhi - ylo) * 0.08);
    strikes.SetMinMax(xlo - xpad, xhi + xpad);
    volatilities.SetMinMax(std::max(0.0, ylo - ypad), yhi + ypad);
}

}  // namespace Visual
