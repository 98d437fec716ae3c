#include "ClientBizObjLib/OptionCharts/VolatilityChartItem.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include <boost/date_time/posix_time/conversion.hpp>
#include <fmt/format.h>

#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/OptionCharts/SeriesStrikes.h"
#include "ClientBizObjLib/OptionCharts/VolatilityChart.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"

namespace Charts {

namespace {

// The implied volatility in percent of a price; 0 without a price, an
// underlying's price or a solution.
double ImpliedVolatility(Exchange::Option& option, double S, double price, const Core::DateTime& now)
{
    if (!(S > 0) || !(price > 0) || !std::isfinite(price))
        return 0;
    const double v = option.CalcImpVolatility(S, price, now, 0);
    return std::isfinite(v) && v > 0 ? v : 0;
}

std::string ShortDate(const Core::DateTime& moment)
{
    if (moment.is_special())
        return {};
    const std::tm tm = boost::posix_time::to_tm(moment);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, "%d.%m.%y", &tm));
}

}  // namespace

VolatilityChartItem::VolatilityChartItem() = default;

VolatilityChartItem::~VolatilityChartItem() = default;

void VolatilityChartItem::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, Name, NotStored);
    COLVANE_ATTR(d, Symbol);
    COLVANE_ATTR(d, Chart, NotStored);
    COLVANE_ATTR(d, Strikes, NotStored);
    COLVANE_ATTR(d, BidVolatility, NotStored);
    COLVANE_ATTR(d, AskVolatility, NotStored);
    COLVANE_ATTR(d, LastVolatility, NotStored);
}

void VolatilityChartItem::OnModeChanged(Core::BizObjMode mode)
{
    if (mode == Core::bomWork)
        Connect();
    else
        Disconnect();
}

std::shared_ptr<Exchange::OptionSeries> VolatilityChartItem::GetSeries() const
{
    auto option = std::dynamic_pointer_cast<Exchange::Option>(Symbol.Get());
    return option ? option->Series.Get() : nullptr;
}

int VolatilityChartItem::AmountStrike() const
{
    const std::shared_ptr<VolatilityChart> chart = Chart.Get();
    return std::max(0, chart ? chart->AmountStrike.Get() : kDefaultAmountStrike);
}

void VolatilityChartItem::Connect()
{
    Disconnect();
    if (GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    const std::shared_ptr<Exchange::OptionSeries> series = GetSeries();
    const std::shared_ptr<Exchange::Instrument> base = series ? series->ParentInstrument.Get() : nullptr;
    if (!base)
        return;  // waits for its instrument
    expiry_ = series->ExpDate.Get();
    Name.Set(fmt::format("{} {}", base->Ticker.Get(), ShortDate(expiry_)));
    quotes_ = base->GetQuoteSignal().connect(
        [this](const Exchange::Instrument&, const Exchange::QuoteChange&) { recalc_.Mark(); });
    Recalculate();
}

void VolatilityChartItem::Disconnect()
{
    quotes_.disconnect();
    optionQuotes_.clear();
    followed_.clear();
    recalc_.Cancel();
}

// The options' quotes are followed while they are shown: a new window of
// strikes follows its own options instead.
void VolatilityChartItem::FollowOptions(const std::vector<std::shared_ptr<Exchange::Option>>& options)
{
    bool same = followed_.size() == options.size();
    for (std::size_t i = 0; same && i < options.size(); ++i)
        same = followed_[i].lock() == options[i];
    if (same)
        return;
    optionQuotes_.clear();
    followed_.assign(options.begin(), options.end());
    optionQuotes_.reserve(options.size());
    for (const auto& option : options)
        optionQuotes_.emplace_back(option->GetQuoteSignal().connect(
            [this](const Exchange::Instrument&, const Exchange::QuoteChange&) { recalc_.Mark(); }));
}

void VolatilityChartItem::Recalculate()
{
    if (GetMode() != Core::bomWork || !quotes_.connected())
        return;
    COLVANE_DCHECK_UI_THREAD();
    const std::shared_ptr<Exchange::OptionSeries> series = GetSeries();
    const std::shared_ptr<Exchange::Instrument> base = series ? series->ParentInstrument.Get() : nullptr;
    std::vector<double> strikes, bid, ask, last;
    std::vector<std::shared_ptr<Exchange::Option>> options;
    if (series && base) {
        const std::vector<double> all = SeriesStrikes(*series);
        const double S = UnderlyingPrice(*base);
        if (!all.empty()) {
            const std::size_t money = MoneyIndex(all, S);
            const auto n = static_cast<std::size_t>(AmountStrike());
            const std::size_t first = money > n ? money - n : 0;
            const std::size_t end = std::min(all.size(), money + n + 1);
            const Core::DateTime now = Core::Now();
            for (std::size_t i = first; i < end; ++i) {
                const double k = all[i];
                const bool put = S > 0 && k < S;
                std::shared_ptr<Exchange::Option> option = series->GetOptionByStrike(put, k);
                if (!option)
                    option = series->GetOptionByStrike(!put, k);
                if (!option)
                    continue;
                options.push_back(option);
                strikes.push_back(k);
                bid.push_back(ImpliedVolatility(*option, S, option->Bid.Get(), now));
                ask.push_back(ImpliedVolatility(*option, S, option->Ask.Get(), now));
                last.push_back(ImpliedVolatility(*option, S, option->Last.Get(), now));
            }
        }
    }
    FollowOptions(options);
    // The strikes first: a reader of a curve finds its strikes in place.
    Strikes.Set(strikes);
    BidVolatility.Set(bid);
    AskVolatility.Set(ask);
    LastVolatility.Set(last);
}

}  // namespace Charts
