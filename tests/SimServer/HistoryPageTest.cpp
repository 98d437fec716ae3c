// Paging through an account's history rows: where a page starts and how
// many rows it carries, for numbered rows and for states with no number
// that share moments.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <vector>

#include "SimServer/Book/History.h"

namespace {

namespace pt = boost::posix_time;
using SimServer::Book::HistoryKey;
using SimServer::Book::SelectHistoryPage;

const pt::ptime kDay(boost::gregorian::date(2026, 3, 10));

TEST(HistoryPage, PagesStartWhereTheClientLeftOffAndCountWhatIsLeft)
{
    // Numbered rows at 10:00..10:05, numbers 11..16; states at 12:00 (three
    // of them), 12:01, 13:00.
    std::vector<HistoryKey> numbered, states;
    for (int i = 0; i < 6; ++i)
        numbered.push_back({kDay + pt::hours(10) + pt::minutes(i), 11 + i});
    for (const pt::time_duration t : std::vector<pt::time_duration>{pt::hours(12), pt::hours(12), pt::hours(12),
                                                                    pt::hours(12) + pt::minutes(1), pt::hours(13)})
        states.push_back({kDay + t, 0});
    struct Case {
        const std::vector<HistoryKey>* keys;
        pt::ptime begin;
        std::uint64_t after;
        bool isNumbered;
        std::uint32_t size;
        std::size_t first, count;
        std::uint32_t total;
    };
    const Case cases[] = {
        {&numbered, kDay, 0, true, 4, 0, 4, 6},  // first page
        {&numbered, kDay, 14, true, 4, 4, 2, 2},  // after number 14
        {&numbered, kDay, 16, true, 4, 6, 0, 0},  // after the last
        {&numbered, kDay, 99, true, 4, 6, 0, 0},  // an unknown number
        {&numbered, kDay + pt::hours(10) + pt::minutes(3), 0, true, 9, 3, 3, 3},  // from a later moment
        {&numbered, kDay, 0, true, 0, 0, 0, 6},  // a page of nothing
        {&states, kDay, 0, false, 2, 0, 2, 5},  // ends inside the 12:00 rows
        {&states, kDay + pt::hours(12), 2, false, 2, 2, 2, 3},  // the third 12:00 row next
        {&states, kDay + pt::hours(12) + pt::minutes(1), 1, false, 2, 4, 1, 1},
        {&states, kDay + pt::hours(14), 0, false, 2, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.begin << " after " << c.after << " size " << c.size);
        const auto page = SelectHistoryPage(*c.keys, c.begin, c.after, c.isNumbered, c.size);
        EXPECT_EQ(page.First, c.first);
        EXPECT_EQ(page.Count, c.count);
        EXPECT_EQ(page.Total, c.total);
    }
}

TEST(HistoryPage, TheServerCapsThePageWhateverTheClientAsks)
{
    std::vector<HistoryKey> keys;
    for (int i = 0; i < 2500; ++i)
        keys.push_back({kDay + pt::seconds(i), i + 1});
    const auto page = SelectHistoryPage(keys, kDay, 0, true, 0xFFFFFFFFu);
    EXPECT_EQ(page.Count, SimServer::Book::kMaxHistoryPage);
    EXPECT_EQ(page.Total, 2500u);
}

}  // namespace
