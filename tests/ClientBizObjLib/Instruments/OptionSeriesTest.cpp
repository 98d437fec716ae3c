// Option series: strike look-ups, the window of strikes around a price, and
// what a second option of a strike already held does.
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"

namespace {

using namespace InstrumentsTest;
using Exchange::Futures;
using Exchange::Option;
using Exchange::OptionSeries;

class OptionSeriesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }

    void SetUp() override
    {
        underlying->Ticker.Set("SIZ6");
        series->ExpDate.Set(InDays(30));
        series->ParentInstrument.Set(underlying);
        for (double strike : {90, 100, 110, 120})
            series->AddOption(MakeOption(strike, false));
    }

    std::shared_ptr<Option> MakeOption(double strike, bool isPut)
    {
        auto o = Option::Create();
        o->Strike.Set(strike);
        o->IsPut.Set(isPut);
        o->Ticker.Set("SI" + std::to_string(strike));
        options.push_back(o);
        return o;
    }

    static std::vector<double> Strikes(const std::vector<std::shared_ptr<Option>>& out)
    {
        std::vector<double> strikes;
        for (const auto& o : out)
            strikes.push_back(o->Strike.Get());
        return strikes;
    }

    std::shared_ptr<Futures> underlying = Futures::Create();
    std::shared_ptr<OptionSeries> series = OptionSeries::Create();
    std::vector<std::shared_ptr<Option>> options;
};

TEST_F(OptionSeriesTest, OptionsAroundPrice)
{
    struct Case {
        double price;
        int offset, count;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {104, 0, 1, {100}},
        {105, 0, 1, {110}},  // a tie keeps the higher strike
        {106, 0, 1, {110}},
        {104, -1, 2, {90, 100}},
        {104, 1, 2, {110, 120}},
        {104, 5, 3, {120}},  // the offset stops at the top
        {85, -2, 2, {90, 100}},
        {100, 0, 3, {100, 110, 120}},
        {104, -1, 3, {90, 100, 110}},  // a symmetric window
        // Above every strike: nearest is the highest, never more than count,
        // always ascending.
        {130, 0, 2, {120}},
        {130, -1, 2, {110, 120}},
        {130, -3, 5, {90, 100, 110, 120}},
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<Option>> out;
        series->GetOptionsAroundPrice(false, c.offset, c.count, out, c.price);
        EXPECT_EQ(Strikes(out), c.expected) << "price " << c.price << " offset " << c.offset << " count " << c.count;
        EXPECT_LE(out.size(), static_cast<std::size_t>(c.count));
    }
}

TEST_F(OptionSeriesTest, PriceZeroTakesTheUnderlyingsLast)
{
    underlying->Last.Set(111);
    std::vector<std::shared_ptr<Option>> out;
    series->GetOptionsAroundPrice(false, 0, 1, out, 0);
    EXPECT_EQ(Strikes(out), std::vector<double>{110});
}

TEST_F(OptionSeriesTest, NothingToAppendThrows)
{
    std::vector<std::shared_ptr<Option>> out;
    try {
        series->GetOptionsAroundPrice(false, 0, 0, out, 104);
        FAIL() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_NE(std::string(e.what()).find("Futures 'SIZ6' price 104 - out of strike in series"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(series->GetOptionsAroundPrice(true, 0, 3, out, 104), Core::QVExcept);  // no puts
}

// A view's default series: the nearest that does not expire on the day of
// the time; one on its last day only when nothing later is there.
TEST_F(OptionSeriesTest, TheDefaultSeriesIsTheNearestNotExpiringToday)
{
    using boost::posix_time::hours;
    using boost::posix_time::ptime;
    const boost::gregorian::date day(2026, 12, 16);
    const ptime now(day, hours(10));
    const ptime expiredToday(day, hours(9));
    const ptime laterToday(day, hours(18));
    const ptime tomorrow(day + boost::gregorian::days(1), hours(18));
    const ptime nextWeek(day + boost::gregorian::days(7), hours(18));
    struct Case {
        const char* what;
        std::vector<ptime> expiries;
        ptime want;
    };
    const Case cases[] = {
        {"today's skipped for tomorrow's", {laterToday, tomorrow, nextWeek}, tomorrow},
        {"an expired one and today's skipped", {expiredToday, laterToday, nextWeek}, nextWeek},
        {"only today's left: today's", {expiredToday, laterToday}, laterToday},
        {"all expired: the first", {expiredToday}, expiredToday},
        {"none: none", {}, ptime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto base = Futures::Create();
        for (const ptime& expiry : c.expiries) {
            auto one = OptionSeries::Create();
            one->ExpDate.Set(expiry);
            one->ParentInstrument.Set(base);
            base->OptionSeries.AddObject(one);
        }
        std::shared_ptr<OptionSeries> got = Exchange::DefaultSeries(*base, now);
        if (c.want.is_not_a_date_time())
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_EQ(got ? got->ExpDate.Get() : ptime(), c.want);
    }
}

TEST_F(OptionSeriesTest, OptionByStrikeIsExact)
{
    EXPECT_EQ(series->GetOptionByStrike(false, 100), options[1]);
    EXPECT_EQ(series->GetOptionByStrike(false, 100.0000001), nullptr);
    EXPECT_EQ(series->GetOptionByStrike(true, 100), nullptr);
    EXPECT_EQ(options[1]->Series.Get(), series);
}

TEST_F(OptionSeriesTest, SecondOptionOfAStrikeIsNotFiledAndRemovingItDoesNothing)
{
    auto second = MakeOption(100, false);
    series->AddOption(second);
    EXPECT_EQ(series->Calls.GetSize(), 4u);
    EXPECT_EQ(series->GetOptionByStrike(false, 100), options[1]);

    EXPECT_NO_THROW(series->RemoveOption(second));
    EXPECT_EQ(series->GetOptionByStrike(false, 100), options[1]);
    series->RemoveOption(options[1]);
    EXPECT_EQ(series->GetOptionByStrike(false, 100), nullptr);
    EXPECT_NO_THROW(series->RemoveOption(options[1]));  // not held any more
}

}  // namespace

namespace {

class OptionPricingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstrumentsTest::RegisterClasses();
        if (!Exchange::PriceModel::Instance().GetModel())
            Exchange::PriceModel::Instance().SetModel(
                std::make_unique<Exchange::BlackScholesPriceModel>(Exchange::PriceModel::Instance()));
    }

    void SetUp() override
    {
        underlying->Last.Set(100);
        option->ParentInstrument.Set(underlying);
        option->Strike.Set(100);
        option->ExpDate.Set(InstrumentsTest::InDays(60));
        option->Volatility.Set(30);
        option->PriceStep.Set(0.01);
    }

    std::shared_ptr<Exchange::Futures> underlying = Exchange::Futures::Create();
    std::shared_ptr<Exchange::Option> option = Exchange::Option::Create();
};

TEST_F(OptionPricingTest, GreeksFillInTheUnderlyingsLastAndTheOwnVolatility)
{
    const auto now = InstrumentsTest::InDays(0);
    double implicit = -1, explicitPrice = -1, delta = -1;
    option->CalcGreeks(&implicit, &delta, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, 0, 0, 0, now);
    option->CalcGreeks(&explicitPrice, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, 100, 30, 0, now);
    EXPECT_GT(implicit, 0);
    EXPECT_DOUBLE_EQ(implicit, explicitPrice);
    EXPECT_GT(delta, 0.4);
    EXPECT_LT(delta, 0.7);

    // The implied volatility of that price is the volatility it was priced with.
    option->Last.Set(implicit);
    EXPECT_NEAR(option->CalcImpVolatility(0, 0, now, 0), 30, 1e-6);

    underlying->Last.Set(0);
    double none = -1;
    option->CalcGreeks(&none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       0, 0, 0, now);
    EXPECT_EQ(none, -1);  // no price of the underlying: no result
}

}  // namespace
