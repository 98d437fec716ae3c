// The parameter texts both ways, on a limit view's attributes: golden texts
// of numbers, dates and bools, and the texts the readers refuse.
#include <limits>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

using boost::posix_time::time_from_string;
using ExecStrategy::ParamText::Read;
using ExecStrategy::ParamText::Write;
using ExecStrategy::ParamText::WriteDouble;

class ParamTextTest : public ExecStrategyFixture {};

TEST_F(ParamTextTest, DoublesAreWrittenShortestAndWholeNumbersKeepTheirPoint)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{12345.67, "12345.67"}, {1234567, "1234567.0"}, {1e-07, "1e-07"},
                 {-0.0, "-0.0"},         {0.1, "0.1"},           {9.8765e8, "987650000.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(WriteDouble(c.value), c.text) << c.text;
    for (double never : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(WriteDouble(never));
}

TEST_F(ParamTextTest, DateTimesAreTicksSince1601WithoutShiftAndRoundTripToTheMicrosecond)
{
    auto view = LimitStrategyView::Create();
    const struct {
        const char* moment;
        const char* text;
    } cases[] = {{"1601-01-01 00:00:00.000001", "10"},
                 {"9999-12-31 00:00:00", "2650466880000000000"},
                 {"2026-12-16 09:30:15.123456", "134418870151234560"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        view->LastStartDate.Set(time_from_string(c.moment));
        EXPECT_EQ(Write(view->LastStartDate), c.text);
    }
    view->LastStartDate.Set({});
    EXPECT_EQ(Write(view->LastStartDate), "0");
    // The first moment of 1601 would be the empty date's "0", and those
    // before it have no ticks at all: neither has a text.
    for (const char* moment : {"1601-01-01 00:00:00", "1600-12-31 23:59:59"}) {
        view->LastStartDate.Set(time_from_string(moment));
        EXPECT_THROW(Write(view->LastStartDate), std::exception) << moment;
    }

    EXPECT_FALSE(Read(view->LastStartDate, "134418870151234567"));
    EXPECT_EQ(view->LastStartDate.Get(), time_from_string("2026-12-16 09:30:15.123456"));
    EXPECT_FALSE(Read(view->LastStartDate, "0"));
    EXPECT_TRUE(view->LastStartDate.Get().is_special());
    view->LastStartDate.Set(time_from_string("2026-12-16 09:30:00"));
    for (const char* refused : {"-1", "2650467744000000000", "abc", "12x", ""})
        EXPECT_TRUE(Read(view->LastStartDate, refused)) << refused;
    EXPECT_EQ(view->LastStartDate.Get(), time_from_string("2026-12-16 09:30:00"));
}

TEST_F(ParamTextTest, IntegersTakeTheLeadingNumberAndSaturate)
{
    auto view = LimitStrategyView::Create();
    const struct {
        const char* text;
        int value;
    } cases[] = {{"42", 42},
                 {"-7", -7},
                 {"+5", 5},
                 {"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {"99999999999", std::numeric_limits<int>::max()},
                 {"-99999999999999999999999", std::numeric_limits<int>::min()}};
    for (const auto& c : cases) {
        EXPECT_FALSE(Read(view->MaxOrdersCount, c.text));
        EXPECT_EQ(view->MaxOrdersCount.Get(), c.value) << c.text;
    }
    view->MaxOrdersCount.Set(-12);
    EXPECT_EQ(Write(view->MaxOrdersCount), "-12");
}

TEST_F(ParamTextTest, OnlyExactlyTrueIsTrue)
{
    auto view = LimitStrategyView::Create();
    for (const char* text : {"True", "1", "yes", ""}) {
        view->AutoReStart.Set(true);
        EXPECT_FALSE(Read(view->AutoReStart, text));
        EXPECT_FALSE(view->AutoReStart.Get()) << text;
    }
    EXPECT_FALSE(Read(view->AutoReStart, "true"));
    EXPECT_TRUE(view->AutoReStart.Get());
    EXPECT_EQ(Write(view->AutoReStart), "true");
    view->EnablePriceCorridor.Set(false);
    EXPECT_EQ(Write(view->EnablePriceCorridor), "false");
}

TEST_F(ParamTextTest, ADoubleThatIsNoFiniteNumberIsRefusedAndTheOldValueKept)
{
    auto view = LimitStrategyView::Create();
    view->Price.Set(101.5);
    for (const char* refused : {"abc", "1e999", "nan", "inf", "-inf", ""}) {
        EXPECT_TRUE(Read(view->Price, refused)) << refused;
        EXPECT_EQ(view->Price.Get(), 101.5) << refused;
    }
    EXPECT_FALSE(Read(view->Price, "12.5x"));
    EXPECT_EQ(view->Price.Get(), 12.5);
}

TEST_F(ParamTextTest, AnInstrumentTravelsAsItsTickerAndAnUnknownOneAsEmpty)
{
    auto view = LimitStrategyView::Create();
    EXPECT_EQ(Write(view->Ticker), "");
    view->Ticker.Set(Instr("FUT"));
    EXPECT_EQ(Write(view->Ticker), "FUT");
    EXPECT_FALSE(Read(view->Ticker, "EQ"));
    EXPECT_EQ(view->Ticker.Get(), Instr("EQ"));
    EXPECT_FALSE(Read(view->Ticker, "NOSUCH"));
    EXPECT_EQ(Write(view->Ticker), "");
}

}  // namespace
}  // namespace ExecStrategyTest
