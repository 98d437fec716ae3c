#include "ClientBizObjLib/Pricing/PriceModel.h"

#include <fmt/format.h>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "CoreObjLib/Logger.h"

namespace Exchange {

using boost::posix_time::ptime;

PriceModel::PriceModel()
{
    calendars_.push_back(std::make_unique<const TradeCalendar>());
    calendar_.store(calendars_.back().get(), std::memory_order_release);
}

PriceModel::~PriceModel() = default;

PriceModel& PriceModel::Instance()
{
    static PriceModel holder;
    return holder;
}

void PriceModel::SetModel(std::unique_ptr<IOptionPriceModel> model)
{
    model_ = std::move(model);
}

void PriceModel::SetTradeCalendar(TradeCalendar calendar)
{
    const std::lock_guard lock(replaceLock_);
    calendars_.push_back(std::make_unique<const TradeCalendar>(std::move(calendar)));
    calendar_.store(calendars_.back().get(), std::memory_order_release);
}

namespace {

// Days since 1 January 1970 (floored) and the calendar year of such a day,
// without the date library's slower splitting of a time into its fields: every
// valuation needs them.
std::int64_t DayNumber(const ptime& t)
{
    static const ptime epoch(boost::gregorian::date(1970, 1, 1));
    constexpr std::int64_t ticksPerDay = 86400 * boost::posix_time::time_duration::ticks_per_second();
    const std::int64_t ticks = (t - epoch).ticks();
    return ticks / ticksPerDay - (ticks % ticksPerDay < 0 ? 1 : 0);
}

int CivilYear(std::int64_t days)
{
    // Days since 1 March of year 0, in 400-year eras of 146097 days.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
    return static_cast<int>(yearOfEra + era * 400 + (shiftedMonth >= 10 ? 1 : 0));
}

// Only called with a real time.
std::string FormatTime(const ptime& t)
{
    const auto d = t.date();
    const auto tod = t.time_of_day();
    return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}", d.day().as_number(), d.month().as_number(),
                       static_cast<int>(d.year()), tod.hours(), tod.minutes(), tod.seconds());
}

double YearPartFromCalendar(const TradeCalendar& calendar, const ptime& now, const ptime& expiry)
{
    if (calendar.MinutesPerYear == 0)
        return 0;
    const auto it = calendar.MinutesToExpiry.find(expiry.date());
    if (it == calendar.MinutesToExpiry.end()) {
        Core::Logging::Error(fmt::format(
            "PriceModel::GetYearPartFromTradeCalendar: expdate {} not found in tradeCalendar", FormatTime(expiry)));
        return 0;
    }
    std::uint64_t minutes = it->second;
    if (calendar.CalendarTime < now) {
        const std::uint64_t elapsed = (now - calendar.CalendarTime).total_seconds() / 60;
        // Past the last trading minute of the expiry: nothing is left.
        minutes = elapsed >= minutes ? 0 : minutes - elapsed;
    }
    return static_cast<double>(minutes) / static_cast<double>(calendar.MinutesPerYear);
}

}  // namespace

double PriceModel::GetYearPartFromTradeCalendar(const ptime& now, const ptime& expiry) const
{
    if (now.is_special() || expiry.is_special())
        return 0;
    return YearPartFromCalendar(GetTradeCalendar(), now, expiry);
}

double PriceModel::TimeToExpiry(const ptime& now, const ptime& expiry) const
{
    if (now.is_special() || expiry.is_special())
        return 0;
    const TradeCalendar& calendar = GetTradeCalendar();
    // Minute counts hold for the day they were taken; on any other day (after
    // midnight, or a valuation at another date) calendar seconds are used.
    if (!calendar.MinutesToExpiry.empty() && !calendar.CalendarTime.is_special() &&
        DayNumber(now) == DayNumber(calendar.CalendarTime))
        return YearPartFromCalendar(calendar, now, expiry);
    return YearFraction(now, expiry);
}

double YearFraction(const ptime& now, const ptime& expiry)
{
    if (now.is_special() || expiry.is_special())
        return 0;
    const std::int64_t seconds = (expiry - now).total_seconds();
    const int year = CivilYear(DayNumber(expiry));
    if (year + 1 > 9999)
        boost::gregorian::date(static_cast<unsigned short>(year + 1), 1, 1);  // the library's range error
    const bool leap = boost::gregorian::gregorian_calendar::is_leap_year(static_cast<unsigned short>(year));
    const double yearSeconds = leap ? 366.0 * 86400.0 : 365.0 * 86400.0;
    return static_cast<double>(seconds) / yearSeconds;
}

}  // namespace Exchange
