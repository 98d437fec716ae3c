#include "ClientBizObjLib/OptionCharts/SeriesStrikes.h"

#include <algorithm>
#include <cmath>

#include "ClientBizObjLib/Instruments/OptionSeries.h"

namespace Charts {

double UnderlyingPrice(const Exchange::Instrument& base)
{
    if (base.Last.Get() > 0)
        return base.Last.Get();
    if (base.Bid.Get() > 0 && base.Ask.Get() > 0)
        return (base.Bid.Get() + base.Ask.Get()) / 2;
    return 0;
}

std::vector<double> SeriesStrikes(const Exchange::OptionSeries& series)
{
    std::vector<double> out;
    out.reserve(series.Calls.GetSize() + series.Puts.GetSize());
    for (const auto& [strike, option] : series.Calls)
        out.push_back(strike);
    for (const auto& [strike, option] : series.Puts)
        out.push_back(strike);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::size_t MoneyIndex(const std::vector<double>& strikes, double price)
{
    if (!(price > 0))
        return strikes.size() / 2;
    std::size_t at = 0;
    for (std::size_t i = 1; i < strikes.size(); ++i)
        if (std::abs(strikes[i] - price) <= std::abs(strikes[at] - price))
            at = i;
    return at;
}

}  // namespace Charts
