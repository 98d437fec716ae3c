#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"

using namespace Exchange;
using boost::gregorian::date;
using boost::posix_time::minutes;
using boost::posix_time::ptime;
using boost::posix_time::seconds;
using boost::posix_time::time_from_string;

TEST(YearFraction, CalendarYearOfTheExpiry)
{
    struct Case {
        const char* now;
        const char* expiry;
        double expected;
    };
    const Case cases[] = {
        {"2024-01-01 00:00:00", "2024-01-02 00:00:00", 86400.0 / 31622400},  // leap year
        {"2023-01-01 00:00:00", "2023-01-02 00:00:00", 86400.0 / 31536000},
        {"2023-12-31 12:00:00", "2024-01-01 12:00:00", 86400.0 / 31622400},  // the expiry's year counts
        {"2100-02-28 00:00:00", "2100-03-01 00:00:00", 86400.0 / 31536000},  // 2100 is not a leap year
        {"2026-03-02 10:00:00.900", "2026-03-02 10:00:02", 1.0 / 31536000},  // whole seconds, toward zero
        {"2026-03-02 10:00:00", "2026-03-02 10:00:00", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(YearFraction(time_from_string(c.now), time_from_string(c.expiry)), c.expected) << c.expiry;
    EXPECT_EQ(YearFraction(ptime(), time_from_string("2026-03-02 10:00:00")), 0);
    // The year of the expiry at both ends of every year, against the date library.
    for (int y = 1401; y <= 9998; y += (y > 1600 && y < 2400) ? 1 : 97) {
        const auto year = static_cast<unsigned short>(y);
        const double days = boost::gregorian::gregorian_calendar::is_leap_year(year) ? 366 : 365;
        const ptime first(date(year, 1, 1)), last(date(year, 12, 31), boost::posix_time::hours(23));
        EXPECT_DOUBLE_EQ(YearFraction(first - seconds(86400), first), 1 / days) << y;
        EXPECT_DOUBLE_EQ(YearFraction(last - seconds(86400), last), 1 / days) << y;
    }
    EXPECT_THROW(YearFraction(time_from_string("9999-01-01 00:00:00"), time_from_string("9999-06-01 00:00:00")),
                 std::out_of_range);
}

namespace {

class TradeCalendarPath : public ::testing::Test {
protected:
    void SetUp() override { Load(time_from_string("2026-03-02 10:00:00"), 600); }

    void Load(ptime at, std::uint32_t minutes)
    {
        TradeCalendar calendar;
        calendar.CalendarTime = at;
        calendar.MinutesPerYear = 100000;
        calendar.MinutesToExpiry[expiry.date()] = minutes;
        holder.SetTradeCalendar(calendar);
    }

    PriceModel holder;
    const ptime taken = time_from_string("2026-03-02 10:00:00");
    const ptime expiry = time_from_string("2026-03-20 18:45:00");
};

}  // namespace

TEST_F(TradeCalendarPath, ElapsedWholeMinutesComeOff)
{
    EXPECT_DOUBLE_EQ(holder.TimeToExpiry(taken + seconds(90 * 60 + 30), expiry), 0.0051);
    EXPECT_DOUBLE_EQ(holder.TimeToExpiry(taken, expiry), 0.006);
    // Before the calendar was taken nothing comes off.
    EXPECT_DOUBLE_EQ(holder.TimeToExpiry(taken - minutes(30), expiry), 0.006);
}

TEST_F(TradeCalendarPath, MinutesRunOutAtZeroAndNothingIsPriced)
{
    EXPECT_EQ(holder.GetYearPartFromTradeCalendar(taken + minutes(600), expiry), 0);
    EXPECT_EQ(holder.GetYearPartFromTradeCalendar(taken + minutes(700), expiry), 0);
    double price = -1;
    BlackScholesPriceModel(holder).Calculate(100, 100, false, 20, 0, taken + minutes(700), expiry, &price, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
    EXPECT_EQ(price, -1);
}

TEST_F(TradeCalendarPath, ADayOtherThanTheCalendarsUsesCalendarSeconds)
{
    const ptime afterMidnight = time_from_string("2026-03-03 00:00:01");
    EXPECT_DOUBLE_EQ(holder.TimeToExpiry(afterMidnight, expiry), YearFraction(afterMidnight, expiry));
    const ptime dayBefore = time_from_string("2026-03-01 15:00:00");
    EXPECT_DOUBLE_EQ(holder.TimeToExpiry(dayBefore, expiry), YearFraction(dayBefore, expiry));
    // The next day's calendar brings the trading minutes back.
    Load(time_from_string("2026-03-03 00:00:00"), 540);
    EXPECT_DOUBLE_EQ(holder.TimeToExpiry(afterMidnight, expiry), 0.0054);
}

TEST_F(TradeCalendarPath, MissingExpiryOrYearIsZeroAndLogged)
{
    LogCapture log;
    const ptime otherExpiry = time_from_string("2026-04-17 18:45:00");
    EXPECT_EQ(holder.TimeToExpiry(taken, otherExpiry), 0);
    EXPECT_NE(
        log.Text().find(
            "error|PriceModel::GetYearPartFromTradeCalendar: expdate 17.04.2026 18:45:00 not found in tradeCalendar"),
        std::string::npos)
        << log.Text();

    TradeCalendar noYear;
    noYear.CalendarTime = taken;
    noYear.MinutesToExpiry[expiry.date()] = 600;
    holder.SetTradeCalendar(noYear);
    EXPECT_EQ(holder.TimeToExpiry(taken, expiry), 0);
}

TEST_F(TradeCalendarPath, AnEmptyCalendarUsesCalendarSeconds)
{
    holder.SetTradeCalendar({});
    EXPECT_DOUBLE_EQ(holder.TimeToExpiry(taken, expiry), YearFraction(taken, expiry));
}
