// The parameter texts both ways, on a limit view's attributes: golden texts
// of numbers, dates and bools, and the texts the readers refuse.
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "ClientBizObjLib/ExecStrategy/MarketMakerStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "CoreObjLib/AttrSignal.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

using boost::posix_time::time_from_string;
using ExecStrategy::MarketMakerStrategyView;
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

// A choice read with the text it holds is no change: whoever watches it
// hears nothing, as of a number read again; another of its texts is one.
TEST_F(ParamTextTest, AChoiceReadWithTheTextItHoldsIsNoChange)
{
    auto view = MarketMakerStrategyView::Create();
    std::vector<std::string> texts;
    view->Type.GetValueTexts(texts);
    ASSERT_GE(texts.size(), 2u);
    view->Type.SetValueText(texts[0]);
    int heard = 0;
    Core::ConnectionGuard panel;
    Core::Subscribe(
        view->Type, [&](const Core::IAttrChangedInfo&) { ++heard; }, panel.Get());
    EXPECT_FALSE(Read(view->Type, texts[0]));
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(Read(view->Type, texts[1]));
    EXPECT_EQ(view->Type.GetValueText(), texts[1]);
    EXPECT_EQ(heard, 1);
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

// A number is read as the C library reads it in the C locale, whatever the
// text: the leading number, blanks, "+", hexadecimal, values out of range.
TEST_F(ParamTextTest, ADoubleReadsAsTheCLibraryReadsIt)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    auto reference = [](const std::string& text) -> std::optional<double> {
        char* end = nullptr;
        const double value = strtod_l(text.c_str(), &end, cLocale);
        if (end == text.c_str() || !std::isfinite(value))
            return std::nullopt;
        return value;
    };
    std::vector<std::string> texts{"0",
                                   "-0",
                                   "-0.0",
                                   "12345.67",
                                   "1e-07",
                                   ".5",
                                   "-.5",
                                   "5.",
                                   "1e",
                                   "1e+",
                                   "1.5e3x",
                                   "12.5x",
                                   " 7",
                                   "+7",
                                   "0x1p3",
                                   "-0x10",
                                   "0X1.8",
                                   "0x",
                                   "1e400",
                                   "-1e400",
                                   "1e-320",
                                   "1e-400",
                                   "-",
                                   ".",
                                   "-.",
                                   "abc",
                                   "",
                                   "inf",
                                   "-nan",
                                   "infinity",
                                   "1,5",
                                   "007",
                                   "1e0005",
                                   "9007199254740993",
                                   "2.2250738585072011e-308",
                                   "0.1000000000000000055511151231257827021181583404541015625"};
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        double value;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) {
            texts.push_back(fmt::format("{}", value));
            texts.push_back(fmt::format("{:.20e}", value));
        }
        texts.push_back(std::to_string(static_cast<std::int64_t>(random() % 100000000)) + "." +
                        std::to_string(random() % 100000000));
    }
    for (const std::string& text : texts) {
        const std::optional<double> read = ExecStrategy::ParamText::ReadDouble(text);
        const std::optional<double> expected = reference(text);
        ASSERT_EQ(read.has_value(), expected.has_value()) << text;
        if (read) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(*expected)) << text;
        }
    }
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
