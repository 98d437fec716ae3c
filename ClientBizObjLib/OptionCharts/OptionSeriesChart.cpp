#include "ClientBizObjLib/OptionCharts/OptionSeriesChart.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <boost/date_time/posix_time/conversion.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/OptionCharts/SeriesStrikes.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace Charts {

namespace {

using Exchange::InstrumentType;

using Core::CurrentErrorText;

double Seconds(const Core::DateTime& moment)
{
    static const Core::DateTime epoch(boost::gregorian::date(1970, 1, 1));
    return moment.is_special() ? 0.0 : static_cast<double>((moment - epoch).total_seconds());
}

std::string TimeOfDay(const Core::DateTime& moment)
{
    if (moment.is_special())
        return {};
    const std::tm tm = boost::posix_time::to_tm(moment);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, "%H:%M", &tm));
}

// The implied volatility (percent) of a price, NaN without a price or a
// solution.
double QuoteIV(const Exchange::IOptionPriceModel* model, const Exchange::Instrument& option, double price, double F,
               const Core::DateTime& when)
{
    if (!model || !(price > 0) || !(F > 0))
        return NAN;
    const Exchange::ImpVolResult r =
        model->SolveImpVolatility(F, option.Strike.Get(), option.IsPut.Get(), price, when, option.ExpDate.Get(), 0);
    return r.Status == Exchange::ImpVolStatus::Solved ? r.Volatility : NAN;
}

// The collection's one line, made on first use.
template <class Collection>
std::shared_ptr<OptionSeriesVolatilityItem> LineIn(Collection& lines, const char* name, int width)
{
    if (lines.GetCount() > 0)
        return lines.At(0);
    auto line = OptionSeriesVolatilityItem::Create(Core::Uuid::New());
    line->Name.Set(name);
    line->Width.Set(width);
    line->Visible.Set(true);
    lines.AddObject(line);
    return line;
}

}  // namespace

// The lists are the object's own, so that nothing is chosen until the form
// or the trader chooses (a list declared with the attribute would choose its
// first value).
void OptionSeriesChart::FillSeriesTypes(Core::SelectValues& values)
{
    if (values.empty())
        values = {{kAsk, "Ask"}, {kBid, "Bid"}, {kLast, "Last"}};
}

void OptionSeriesChart::TimeStepValues(Core::SelectValues& values, std::int64_t&)
{
    if (values.empty())
        values = {{1, "1 min"}, {5, "5 min"}, {15, "15 min"}, {60, "1 hour"}};
}

void OptionSeriesChart::SeriesTypeValues(Core::SelectValues& values, std::int64_t&)
{
    FillSeriesTypes(values);
}

void OptionSeriesChart::OptionTypeValues(Core::SelectValues& values, std::int64_t&)
{
    if (values.empty())
        values = {{kCalls, "Calls"}, {kPuts, "Puts"}, {kOutOfTheMoney, "Out of the money"}};
}

OptionSeriesChart::OptionSeriesChart() = default;

OptionSeriesChart::~OptionSeriesChart() = default;

void OptionSeriesChart::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, BaseInstrument).SetSetterHook(&OptionSeriesChart::OnBaseInstrumentChanged);
    COLVANE_ATTR(d, SelectedSeries, NotStored);
    COLVANE_ATTR(d, Items, NotStored);
    COLVANE_ATTR(d, TimeStep, NotStored).SetValuesHook(&OptionSeriesChart::TimeStepValues);
    COLVANE_ATTR(d, TimeSeriesCount, NotStored).SetSetterHook(&OptionSeriesChart::CheckTimeSeriesCount);
    COLVANE_ATTR(d, SeriesType, NotStored).SetValuesHook(&OptionSeriesChart::SeriesTypeValues);
    COLVANE_ATTR(d, Strikes, NotStored);
    COLVANE_ATTR(d, UpdatePeriod, NotStored);
    COLVANE_ATTR(d, Marks, NotStored);
    COLVANE_ATTR(d, SelectedMarks, NotStored);
    COLVANE_ATTR(d, HistoryItems, NotStored);
    COLVANE_ATTR(d, StrikeCount, NotStored);
    COLVANE_ATTR(d, ShowOptionType, NotStored).SetValuesHook(&OptionSeriesChart::OptionTypeValues);
    COLVANE_ATTR(d, ImpVolatilityAsk, NotStored);
    COLVANE_ATTR(d, ImpVolatilityBid, NotStored);
    COLVANE_ATTR(d, ImpVolatilityLast, NotStored);
    COLVANE_ATTR(d, DayVolume, NotStored);
    for (auto [name, action] : {std::pair{"Refresh", &OptionSeriesChart::RunRefresh},
                                std::pair{"Add mark", &OptionSeriesChart::RunAddMark}}) {
        auto process = Core::InnerProcess::Make<OptionSeriesChart>(action);
        process->Name = name;
        process->IsHidden.Set(false);
        d.GetClassInfo().RegisterProcess(process);
    }
}

bool OptionSeriesChart::RunRefresh(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    try {
        Rebuild();
        return true;
    } catch (...) {
        const std::string text = CurrentErrorText();
        spdlog::error("Option series chart: the refresh failed: {}", text);
        messages.push_back(text);
        return false;
    }
}

// A mark at the money on the line of the chart's series type (the last
// price's without one), chosen for editing.
bool OptionSeriesChart::RunAddMark(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    const std::vector<double>& strikes = Strikes.Get();
    auto base = BaseInstrument.Get();
    if (strikes.empty() || !base) {
        messages.push_back("No strikes to mark: drop an instrument with options first");
        return false;
    }
    const double price = UnderlyingPrice(*base);
    const double x = *std::min_element(strikes.begin(), strikes.end(), [price](double a, double b) {
        return std::abs(a - price) < std::abs(b - price);
    });
    double y = 0;
    if (const auto item = LineOf(SeriesType.GetValueId())) {
        const std::vector<double>& xs = item->ValuesX.Get();
        const std::vector<double>& ys = item->ValuesY.Get();
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            if (xs[i] == x)
                y = ys[i];
    }
    auto mark = AddMark(fmt::format("Mark {}", Marks.GetCount() + 1), x, y);
    SelectedMarks.Clear();
    SelectedMarks.AddObject(mark);
    return true;
}

std::shared_ptr<OptionSeriesChartMark> OptionSeriesChart::AddMark(const std::string& name, double x, double y)
{
    COLVANE_DCHECK_UI_THREAD();
    auto mark = OptionSeriesChartMark::Create(Core::Uuid::New());
    mark->Chart.Set(std::static_pointer_cast<OptionSeriesChart>(shared_from_this()));
    mark->Name.Set(name);
    mark->SeriesType.SetValueId(SeriesType.GetValueId());
    mark->ValueX.Set(x);
    mark->ValueY.Set(y);
    mark->Visible.Set(true);
    Marks.AddObject(mark);
    return mark;
}

std::shared_ptr<OptionSeriesVolatilityItem> OptionSeriesChart::LineOf(std::int64_t seriesType) const
{
    auto first = [](const auto& lines) { return lines.GetCount() ? lines.At(0) : nullptr; };
    switch (seriesType) {
    case kAsk: return first(ImpVolatilityAsk);
    case kBid: return first(ImpVolatilityBid);
    default: return first(ImpVolatilityLast);
    }
}

std::shared_ptr<OptionSeriesVolatilityItem> OptionSeriesChart::VolumeLine() const
{
    return DayVolume.GetCount() ? DayVolume.At(0) : nullptr;
}

bool OptionSeriesChart::CheckTimeSeriesCount(int& stored, const int& value)
{
    if (value < 0 || value > kMaxTimeSeriesCount)
        return false;
    stored = value;
    // Fewer lines kept: the oldest go.
    while (HistoryItems.GetCount() > static_cast<std::size_t>(value))
        HistoryItems.DeleteObject(HistoryItems.GetObjectAt(0));
    return true;
}

void OptionSeriesChart::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork) {
        refreshTimer_.disconnect();
        snapshotTimer_.disconnect();
        return;
    }
    COLVANE_DCHECK_UI_THREAD();
    // A base restored before the instrument list chooses its series once the
    // list is there.
    if (!listLoaded_.connected())
        listLoaded_ = Exchange::InstrumentProvider::GetInstance()->InstrumentListLoaded.connect([this] {
            if (GetMode() != Core::bomWork || !SelectedSeries.IsEmpty())
                return;
            try {
                ChooseSeries(BaseInstrument.Get());
            }
            QV_CATCH_ALL_LOG
        });
    if (!settingsGuard_.HasToken()) {
        const Core::ConnectionGuard::Token token = settingsGuard_.Get();
        Core::Subscribe(
            UpdatePeriod, [this](const Core::IAttrChangedInfo&) { Schedule(); }, token);
        Core::Subscribe(
            SelectedSeries, [this](const Core::IAttrChangedInfo&) { OnSelectedSeriesChanged(); }, token);
        for (Core::IAttr* attr : {static_cast<Core::IAttr*>(&TimeStep), static_cast<Core::IAttr*>(&SeriesType)})
            Core::Subscribe(
                *attr, [this](const Core::IAttrChangedInfo&) { ScheduleSnapshots(); }, token);
        for (Core::IAttr* attr : {static_cast<Core::IAttr*>(&StrikeCount), static_cast<Core::IAttr*>(&ShowOptionType)})
            Core::Subscribe(
                *attr,
                [this](const Core::IAttrChangedInfo&) {
                    if (GetMode() == Core::bomWork && !changingBase_)
                        Rebuild();
                },
                token);
    }
    try {
        if (SelectedSeries.IsEmpty() && BaseInstrument.Get())
            ChooseSeries(BaseInstrument.Get());
        else
            Rebuild();
    }
    QV_CATCH_ALL_LOG
    Schedule();
    ScheduleSnapshots();
}

void OptionSeriesChart::Schedule()
{
    refreshTimer_.disconnect();
    if (GetMode() != Core::bomWork)
        return;
    const boost::posix_time::seconds period(std::max(1, UpdatePeriod.Get()));
    Core::TimerSignal& timer = Core::GetTimeService().AddTimer(Core::Now() + period, period);
    refreshTimer_ = timer.connect([this](const Core::DateTime&) {
        try {
            Rebuild();
        }
        QV_CATCH_ALL_LOG
    });
}

void OptionSeriesChart::ScheduleSnapshots()
{
    snapshotTimer_.disconnect();
    const std::int64_t minutes = TimeStep.GetValueId();
    if (GetMode() != Core::bomWork || minutes <= 0 || SeriesType.GetValueId() < 0)
        return;
    const boost::posix_time::minutes period(minutes);
    Core::TimerSignal& timer = Core::GetTimeService().AddTimer(Core::Now() + period, period);
    snapshotTimer_ = timer.connect([this](const Core::DateTime&) {
        try {
            RefreshLines();
            TakeSnapshot();
        }
        QV_CATCH_ALL_LOG
    });
}

void OptionSeriesChart::OnBaseInstrumentChanged(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (GetMode() != Core::bomWork || changingBase_)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ChooseSeries(instrument);
}

void OptionSeriesChart::ChooseSeries(const std::shared_ptr<Exchange::Instrument>& instrument)
{
    {
        Calculators::ScopedFlag changing(changingBase_);
        if (!instrument) {
            SelectedSeries.Set(nullptr);
        } else if (instrument->GetTypeCode() == InstrumentType::Option) {
            auto option = std::dynamic_pointer_cast<Exchange::Option>(instrument);
            SelectedSeries.Set(option ? option->Series.Get() : nullptr);
            BaseInstrument.Set(instrument->ParentInstrument.Get());
        } else if (auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(instrument);
                   underlying && underlying->OptionSeries.GetSize() > 0) {
            SelectedSeries.Set(Exchange::DefaultSeries(*underlying, Core::Now()));
        } else {
            SelectedSeries.Set(nullptr);
        }
    }
    Rebuild();
}

void OptionSeriesChart::OnSelectedSeriesChanged()
{
    // Another series: its own history.
    if (!HistoryItems.IsEmpty())
        HistoryItems.Clear();
    if (GetMode() == Core::bomWork && !changingBase_)
        Rebuild();
}

void OptionSeriesChart::Rebuild()
{
    COLVANE_DCHECK_UI_THREAD();
    std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get();
    std::shared_ptr<Exchange::Instrument> base = BaseInstrument.Get();
    std::vector<double> strikes;
    std::vector<std::shared_ptr<Exchange::Instrument>> options;
    if (series && base) {
        // The strikes and the volatilities follow the underlying's price.
        base->SubscribeQuotes();
        const std::vector<double> all = SeriesStrikes(*series);
        if (!all.empty()) {
            const double price = UnderlyingPrice(*base);
            const std::size_t centre = MoneyIndex(all, price);
            const std::size_t half = static_cast<std::size_t>(std::max(0, StrikeCount.Get()));
            const std::size_t want = std::min(all.size(), 2 * half + 1);
            std::size_t first = centre > half ? centre - half : 0;
            first = std::min(first, all.size() - want);
            strikes.assign(all.begin() + static_cast<std::ptrdiff_t>(first),
                           all.begin() + static_cast<std::ptrdiff_t>(first + want));
            const std::int64_t kind = ShowOptionType.GetValueId();
            for (double k : strikes) {
                bool put = kind == kPuts || (kind != kCalls && price > 0 && k < price);
                std::shared_ptr<Exchange::Option> option = series->GetOptionByStrike(put, k);
                if (!option)
                    option = series->GetOptionByStrike(!put, k);
                options.push_back(option);
            }
        }
    }
    // The followed options change only with the strikes or the sides.
    bool same = Items.GetCount() == options.size();
    for (std::size_t i = 0; same && i < options.size(); ++i)
        same = Items.At(i)->Instrument.Get() == options[i];
    if (!same) {
        Items.Clear();
        auto self = std::static_pointer_cast<OptionSeriesChart>(shared_from_this());
        for (const auto& option : options) {
            auto item = OptionSeriesItem::Create(Core::Uuid::New());
            item->Instrument.Set(option);
            item->Chart.Set(self);
            Items.AddObject(item);
            item->SetMode(Core::bomWork);
        }
    }
    if (Strikes.Get() != strikes) {
        CarryHistoryTo(strikes);
        Strikes.Set(std::move(strikes));
    }
    RefreshLines();
}

// A history line holds its values by the chart's strikes: when they move
// with the price, each value goes with its strike (0 for a strike it has no
// value of), so that it is drawn where it was taken.
void OptionSeriesChart::CarryHistoryTo(const std::vector<double>& strikes)
{
    const std::vector<double>& before = Strikes.Get();
    for (const auto& item : HistoryItems) {
        const std::vector<double>& values = item->Values.Get();
        std::vector<double> moved(strikes.size(), 0.0);
        for (std::size_t i = 0; i < strikes.size(); ++i) {
            const auto at = std::lower_bound(before.begin(), before.end(), strikes[i]);
            const auto j = static_cast<std::size_t>(at - before.begin());
            if (at != before.end() && *at == strikes[i] && j < values.size())
                moved[i] = values[j];
        }
        item->Values.Set(std::move(moved));
    }
}

void OptionSeriesChart::RefreshLines()
{
    auto base = BaseInstrument.Get();
    const double F = base ? UnderlyingPrice(*base) : 0;
    const Core::DateTime now = Core::Now();
    const Exchange::IOptionPriceModel* model = Exchange::PriceModel::Instance().GetModel();
    std::vector<double> askX, askY, bidX, bidY, lastX, lastY, volumeX, volumeY;
    const std::size_t n = Items.GetCount();
    for (auto* v : {&askX, &askY, &bidX, &bidY, &lastX, &lastY, &volumeX, &volumeY})
        v->reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::shared_ptr<Exchange::Instrument> option = Items.At(i)->Instrument.Get();
        if (!option)
            continue;
        const double k = option->Strike.Get();
        auto add = [&](std::vector<double>& xs, std::vector<double>& ys, double price) {
            const double iv = QuoteIV(model, *option, price, F, now);
            if (std::isfinite(iv)) {
                xs.push_back(k);
                ys.push_back(iv);
            }
        };
        add(askX, askY, option->Ask.Get());
        add(bidX, bidY, option->Bid.Get());
        add(lastX, lastY, option->Last.Get());
        volumeX.push_back(k);
        volumeY.push_back(option->DayVolume.Get());
    }
    const double date = Seconds(now);
    auto store = [date](const std::shared_ptr<OptionSeriesVolatilityItem>& line, std::vector<double>&& xs,
                        std::vector<double>&& ys) {
        line->Date.Set(date);
        if (line->ValuesX.Get() != xs)
            line->ValuesX.Set(std::move(xs));
        if (line->ValuesY.Get() != ys)
            line->ValuesY.Set(std::move(ys));
    };
    store(LineIn(ImpVolatilityAsk, "Ask", 2), std::move(askX), std::move(askY));
    store(LineIn(ImpVolatilityBid, "Bid", 2), std::move(bidX), std::move(bidY));
    store(LineIn(ImpVolatilityLast, "Last", 2), std::move(lastX), std::move(lastY));
    store(LineIn(DayVolume, "Day volume", 1), std::move(volumeX), std::move(volumeY));
}

void OptionSeriesChart::TakeSnapshot()
{
    const std::int64_t kind = SeriesType.GetValueId();
    const int keep = TimeSeriesCount.Get();
    if (kind < 0 || keep <= 0)
        return;
    const auto line = LineOf(kind);
    if (!line)
        return;
    const std::vector<double>& strikes = Strikes.Get();
    const std::vector<double>& xs = line->ValuesX.Get();
    const std::vector<double>& ys = line->ValuesY.Get();
    std::vector<double> values(strikes.size(), 0.0);
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        auto at = std::lower_bound(strikes.begin(), strikes.end(), xs[i]);
        if (at != strikes.end() && *at == xs[i])
            values[static_cast<std::size_t>(at - strikes.begin())] = ys[i];
    }
    const Core::DateTime now = Core::Now();
    auto item = OptionSeriesHistoryItem::Create(Core::Uuid::New());
    item->Name.Set(fmt::format("{} {}", SeriesType.GetValueText(), TimeOfDay(now)));
    item->Values.Set(std::move(values));
    item->Width.Set(1);
    item->Date.Set(Seconds(now));
    while (HistoryItems.GetCount() >= static_cast<std::size_t>(keep))
        HistoryItems.DeleteObject(HistoryItems.GetObjectAt(0));
    HistoryItems.AddObject(item);
}

}  // namespace Charts
