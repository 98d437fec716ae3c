#pragma once
// The price history SimServer answers a chart's bar request with: bars of a
// given number of minutes, their starts on the grid of that length (counted
// from the epoch), a trading day being 840 minutes (so a "day" bar is 840
// minutes long and a day holds 840 / minutes bars). The history walks back
// from the current price with a generator seeded by the market's seed, the
// ticker and the bar length, so the same request gives the same bars.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

namespace SimServer::Market {

inline constexpr int kDayMinutes = 840;

struct Bar {
    boost::posix_time::ptime Time;  // the bar's start
    double Open = 0, High = 0, Low = 0, Close = 0, Volume = 0;
};

// The start of the bar of that length holding t.
boost::posix_time::ptime BarStart(const boost::posix_time::ptime& t, int minutes);

// The number of bars of days back trading days, at least one.
std::size_t BarCount(int minutes, int daysBack);

// count bars, oldest first, the last starting at lastStart and closing at
// close; every bar has Low <= Open, Close <= High, prices on the step and
// above one step, and each bar opens where the one before closed.
std::vector<Bar> HistoryBars(std::uint64_t seed, const std::string& ticker, double step, double close,
                             const boost::posix_time::ptime& lastStart, int minutes, std::size_t count);

}  // namespace SimServer::Market
