#include "SimServer/Book/History.h"

#include <algorithm>

namespace SimServer::Book {

HistoryPage SelectHistoryPage(std::span<const HistoryKey> keys, const boost::posix_time::ptime& begin,
                              std::uint64_t after, bool numbered, std::uint32_t pageSize)
{
    auto first = std::lower_bound(keys.begin(), keys.end(), begin,
                                  [](const HistoryKey& k, const boost::posix_time::ptime& t) { return k.Time < t; });
    if (numbered && after != 0) {
        auto named = std::find_if(
            first, keys.end(), [after](const HistoryKey& k) { return static_cast<std::uint64_t>(k.Number) == after; });
        first = named == keys.end() ? keys.end() : named + 1;
    } else if (!numbered) {
        for (std::uint64_t skip = after; skip > 0 && first != keys.end() && first->Time == begin; --skip)
            ++first;
    }
    HistoryPage page;
    page.First = static_cast<std::size_t>(first - keys.begin());
    const std::size_t left = keys.size() - page.First;
    page.Total = static_cast<std::uint32_t>(std::min<std::size_t>(left, UINT32_MAX));
    page.Count = std::min<std::size_t>(left, std::min(pageSize, kMaxHistoryPage));
    return page;
}

}  // namespace SimServer::Book
