#include "ClientBizObjLib/Calculators/SeriesChoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/TimeService.h"

namespace Calculators {

namespace {

// Decimals of a price step (or of any positive number): 0.5 -> 1,
// 0.05 -> 2, 1 -> 0 (at most 8).
int StepDecimals(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    int decimals = 0;
    double scaled = step;
    while (decimals < 8 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, scaled)) {
        scaled *= 10;
        ++decimals;
    }
    return decimals;
}

std::string StrikeText(double strike, int decimals)
{
    std::string text = fmt::format("{:.{}f}", strike, decimals);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

}  // namespace

std::shared_ptr<Exchange::OptionSeries> DefaultSeries(const Exchange::InstrumentWithOptions& underlying)
{
    return Exchange::DefaultSeries(underlying, Core::Now());
}

std::shared_ptr<Exchange::OptionSeries> SeriesByExpiry(const Exchange::InstrumentWithOptions& underlying,
                                                       const Core::DateTime& expiry)
{
    if (!expiry.is_special())
        if (std::shared_ptr<Exchange::OptionSeries> found = underlying.OptionSeries.FindByKey(expiry))
            return found;
    return DefaultSeries(underlying);
}

void SubscribeSeries(const Exchange::OptionSeries& series)
{
    std::vector<std::shared_ptr<Exchange::Instrument>> options;
    for (const auto& [strike, option] : series.Calls)
        options.push_back(option);
    for (const auto& [strike, option] : series.Puts)
        options.push_back(option);
    Remote::RemoteDataFeed::Instance().SubscribeQuotes(options);
}

std::string StrikePairText(const Exchange::Option& a, const Exchange::Option& b)
{
    const double low = std::min(a.Strike.Get(), b.Strike.Get());
    const double high = std::max(a.Strike.Get(), b.Strike.Get());
    // The price step's digits, and more where a strike has them: a strike
    // between two steps is never shown as its neighbour.
    const int decimals = std::max({StepDecimals(a.PriceStep.Get()), StepDecimals(b.PriceStep.Get()),
                                   StepDecimals(std::fabs(low)), StepDecimals(std::fabs(high))});
    return StrikeText(low, decimals) + "/" + StrikeText(high, decimals);
}

bool LeftOutOnRestore(const Core::IBizObj& calculator, const char* attribute, int value)
{
    if (calculator.GetMode() != Core::bomCreated)
        return false;
    spdlog::warn("{}: the stored {} {} is out of range and left out", calculator.GetClassName(), attribute, value);
    return true;
}

}  // namespace Calculators
