#include "ClientBizObjLib/Instruments/OptionSeries.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/QVExcept.h"

namespace Exchange {

namespace {

// A date-time as messages write it: day.month.year h:m:s, unpadded.
std::string MessageDateTime(const Core::DateTime& t)
{
    if (t.is_special())
        return "not-a-date-time";
    const auto date = t.date();
    const auto time = t.time_of_day();
    return fmt::format("{}.{}.{} {}:{}:{}", static_cast<int>(date.day()), static_cast<int>(date.month()),
                       static_cast<int>(date.year()), time.hours(), time.minutes(), time.seconds());
}

}  // namespace

void OptionSeries::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, ExpDate);
    COLVANE_ATTR(d, ParentInstrument);
    COLVANE_ATTR(d, Calls).SetElementKeyAttr(&Instrument::Strike);
    COLVANE_ATTR(d, Puts).SetElementKeyAttr(&Instrument::Strike);
}

void OptionSeries::AddOption(const std::shared_ptr<Option>& option)
{
    auto file = [&](auto& side) {
        const double strike = option->Strike.Get();
        if (std::shared_ptr<Option> held = side.FindByKey(strike); held && held != option)
            spdlog::warn("Option '{}': strike {} of series {} is held by '{}' already; not filed", option->Ticker.Get(),
                         strike, MessageDateTime(ExpDate.Get()), held->Ticker.Get());
        else
            side.AddObject(option);
    };
    if (option->IsPut.Get())
        file(Puts);
    else
        file(Calls);
    option->Series.Set(std::static_pointer_cast<OptionSeries>(shared_from_this()));
}

void OptionSeries::RemoveOption(const std::shared_ptr<Option>& option)
{
    auto remove = [&](auto& side) {
        if (side.FindByKey(option->Strike.Get()) == option)
            side.DeleteObject(option);
    };
    if (option->IsPut.Get())
        remove(Puts);
    else
        remove(Calls);
}

std::shared_ptr<Option> OptionSeries::GetOptionByStrike(bool isPut, double strike) const
{
    return isPut ? Puts.FindByKey(strike) : Calls.FindByKey(strike);
}

void OptionSeries::GetOptionsAroundPrice(bool isPut, int offset, int count, std::vector<std::shared_ptr<Option>>& out,
                                         double price) const
{
    if (price == 0)
        price = ParentInstrument.GetChecked()->Last.Get();
    auto append = [&](const auto& side) {
        const auto size = static_cast<long>(side.GetSize());
        if (size == 0 || count <= 0)
            return;
        // The nearest strike: the first at or above the price, unless the one
        // below is strictly nearer; above every strike, the highest.
        long nearest = std::distance(side.begin(), side.lower_bound(price));
        if (nearest == size) {
            nearest = size - 1;
        } else if (nearest > 0) {
            const double upper = std::next(side.begin(), nearest)->first;
            const double lower = std::next(side.begin(), nearest - 1)->first;
            if (upper - price > price - lower)
                --nearest;
        }
        const long first = std::clamp(nearest + offset, 0L, size - 1);
        const long last = std::min(size, first + count);
        for (auto it = std::next(side.begin(), first); it != std::next(side.begin(), last); ++it)
            out.push_back(it->second);
    };
    if (isPut)
        append(Puts);
    else
        append(Calls);
    if (out.empty()) {
        std::shared_ptr<Instrument> parent = ParentInstrument.Get();
        QV_THROW("Futures '{}' price {} - out of strike in series '{}'", parent ? parent->Ticker.Get() : std::string(),
                 price, MessageDateTime(ExpDate.Get()));
    }
}

}  // namespace Exchange
