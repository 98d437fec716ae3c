#pragma once
// The process-wide holder of the option price model and of the trade calendar
// that the server sends, and the two ways of measuring the time to expiry.
//
// Threads: valuations (a board's ticks, a calculator, a worker pricing a
// grid) may run on any thread. Every function here may be called from any
// thread at any time, except SetModel, which is set-up: call it before any
// thread prices, and never while one does.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/date_time/gregorian/greg_date.hpp>
#include <boost/date_time/posix_time/ptime.hpp>

namespace Exchange {

class IOptionPriceModel;

struct DateHash {
    std::size_t operator()(const boost::gregorian::date& d) const noexcept
    {
        return std::hash<std::uint32_t>{}(d.day_number());
    }
};

// Trading minutes as the server counts them: from CalendarTime to each expiry
// date, and in one year of trading.
struct TradeCalendar {
    boost::posix_time::ptime CalendarTime;  // the moment the minute counts were taken
    std::uint32_t MinutesPerYear = 0;  // 0: no calendar has arrived
    std::unordered_map<boost::gregorian::date, std::uint32_t, DateHash> MinutesToExpiry;
};

class PriceModel {
public:
    PriceModel();
    ~PriceModel();
    PriceModel(const PriceModel&) = delete;
    PriceModel& operator=(const PriceModel&) = delete;

    // Any thread. The holder of the process, created on first use.
    static PriceModel& Instance();

    // Set-up only, before any option is priced on any thread; destroys the
    // model held before.
    void SetModel(std::unique_ptr<IOptionPriceModel> model);
    // Any thread. The installed model, or null when none is.
    IOptionPriceModel* GetModel() const { return model_.get(); }

    // Any thread (the packet handler's, the UI thread). Replaces the calendar
    // as a whole. Valuations running on other threads keep the calendar they
    // started with.
    void SetTradeCalendar(TradeCalendar calendar);
    const TradeCalendar& GetTradeCalendar() const { return *calendar_.load(std::memory_order_acquire); }

    // Any thread. Remaining trading minutes to the expiry's date, less the whole minutes
    // elapsed since the calendar was taken, over the minutes of a year; 0 when
    // the calendar cannot answer or the expiry's minutes have run out.
    double GetYearPartFromTradeCalendar(const boost::posix_time::ptime& now,
                                        const boost::posix_time::ptime& expiry) const;

    // Any thread. The time to expiry in years used for pricing: from the trade calendar
    // when one is loaded and now falls on the calendar's own day, else from
    // calendar seconds. 0 when there is no time left or a time is not a date.
    double TimeToExpiry(const boost::posix_time::ptime& now, const boost::posix_time::ptime& expiry) const;

private:
    std::unique_ptr<IOptionPriceModel> model_;
    // Every valuation reads the calendar, so reading takes no lock and no
    // reference count. The server sends a calendar a few times a day; the ones
    // replaced stay allocated until exit, so a valuation still reading one on
    // another thread never reads freed memory.
    std::atomic<const TradeCalendar*> calendar_;
    std::mutex replaceLock_;
    std::vector<std::unique_ptr<const TradeCalendar>> calendars_;
};

// Any thread. Whole seconds from now to expiry over the seconds of the expiry's calendar
// year (365 or 366 days). Throws the date library's range error when the year
// after the expiry's is out of its range.
double YearFraction(const boost::posix_time::ptime& now, const boost::posix_time::ptime& expiry);

}  // namespace Exchange
