#pragma once
// Paging through an account's history. The rows of one kind (account states,
// trades or orders) are listed by time, then by number; a page is at most a
// page size of rows from a starting point on:
// - trades and orders: the first page starts at the first row at or after
//   the start time; a following page starts after the row whose number the
//   client names (an unknown number gives an empty page);
// - account states have no number: a following page starts at the exact
//   time of the last row received, after the rows at that time the client
//   already holds (it says how many).
// Total counts the rows from the page's start on, so a client knows more
// follow when it exceeds the rows the page carries.
#include <cstddef>
#include <cstdint>
#include <span>

#include <boost/date_time/posix_time/ptime.hpp>

namespace SimServer::Book {

struct HistoryKey {
    boost::posix_time::ptime Time;
    std::int64_t Number = 0;

    bool operator<(const HistoryKey& other) const
    {
        return Time < other.Time || (Time == other.Time && Number < other.Number);
    }
};

struct HistoryPage {
    std::size_t First = 0;
    std::size_t Count = 0;
    std::uint32_t Total = 0;
};

// The largest page the server sends, whatever the client asks for.
constexpr std::uint32_t kMaxHistoryPage = 1000;

// keys: sorted. after: the number of the last row received (numbered rows),
// or how many rows at exactly `begin` were received (account states).
HistoryPage SelectHistoryPage(std::span<const HistoryKey> keys, const boost::posix_time::ptime& begin,
                              std::uint64_t after, bool numbered, std::uint32_t pageSize);

}  // namespace SimServer::Book
