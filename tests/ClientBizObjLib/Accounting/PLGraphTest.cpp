// The profit-and-loss graph of an aggregated position: the value of one
// position at a grid price (an expired option at its intrinsic value), the
// book's price grid, the flat curve, the five curves and their dates, and
// when the curves are redrawn as the underlying moves.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Accounting/GraphItem.h"
#include "tests/ClientBizObjLib/Accounting/AccountingFixture.h"

namespace AccountingTest {
namespace {

namespace pt = boost::posix_time;
using Exchange::GraphItem;

class PLGraphTest : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        now = pt::ptime(pt::second_clock::local_time().date(), pt::hours(12));
        Core::GetTimeService().SetTime(now);
        mp->SetMode(Core::bomWork);
    }
    void TearDown() override
    {
        mp->SelectedAggPosition.Set(nullptr);
        AccountingFixture::TearDown();
    }

    // GRD: a futures with puts every 5 from 70 to 130, and calls at 90 and
    // 110, expiring in 30 days; the underlying at 100.
    void Ladder()
    {
        Remote::InitialInstrumentsResponse list;
        InstrumentDataEx f = FuturesRecord("GRD", InDays(90));
        std::vector<double> strikes;
        for (double k = 70; k <= 130; k += 5)
            strikes.push_back(k);
        f.Derived.push_back(Group("GRDP", InDays(30), true, strikes));
        f.Derived.push_back(Group("GRDC", InDays(30), false, {90, 110}));
        list.Instruments.push_back(f);
        Handle(list);
        Instr("GRD")->Last = 100.0;
        for (const char* option : {"GRDC90", "GRDC110", "GRDP90", "GRDP110"})
            Instr(option)->Volatility = 25.0;
    }
    std::shared_ptr<AggPosition> Show(const std::string& underlying)
    {
        auto book = Book(underlying);
        EXPECT_TRUE(book);
        mp->SelectedAggPosition.Set(book);
        return book;
    }
    std::shared_ptr<GraphItem> Curve(std::size_t k) const { return mp->PLGraphItem.At(k); }
    static bool Flat(const std::vector<double>& v, double value)
    {
        for (double y : v)
            if (y != value)
                return false;
        return !v.empty();
    }

    pt::ptime now;
};

TEST_F(PLGraphTest, APositionIsValuedAtTheGridPriceAndAnExpiredOptionAtItsIntrinsicValue)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 2, 100), Pos("FUTC100", -3, 4), Pos("EQ", 5, 48), Pos("EQC50", 1, 2)}));
    auto account = mp->FindAccount("A");
    const pt::ptime callExpiry = Instr("FUTC100")->ExpDate.Get();
    ASSERT_FALSE(callExpiry.is_not_a_date_time());
    struct Case {
        const char* ticker;
        double x;
        pt::ptime t;
        double pl;
    };
    const Case cases[] = {
        {"FUT", 110, now, 20},  // (110 - 100) x 2
        {"FUT", 90, callExpiry + pt::hours(24), -20},  // time plays no part
        {"EQ", 50, now, 10},  // an equity the same way
        {"FUTC100", 112, callExpiry, -24},  // at expiry: (12 - 4) x -3
        {"FUTC100", 112, callExpiry + pt::hours(1), -24},
        {"FUTC100", 95, callExpiry + pt::hours(1), 12},  // out of the money: (0 - 4) x -3
        {"EQC50", 55, Instr("EQC50")->ExpDate.Get(), 300},  // on CBOE a contract counts 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ticker) + " at " + std::to_string(c.x));
        EXPECT_NEAR(AggPosition::PositionPL(c.x, *account->FindPosition(c.ticker), c.t), c.pl, 1e-9);
    }
    // Before expiry the call has time value above its intrinsic value (a
    // short position loses more than intrinsic value alone would say).
    const double live = AggPosition::PositionPL(105, *account->FindPosition("FUTC100"), now);
    EXPECT_LT(live, (5 - 4) * -3.0);
    EXPECT_GT(live, (105 - 4) * -3.0);
}

TEST_F(PLGraphTest, AFuturesBookSpansLastPlusMinusTwentyPercentAndIsAStraightLine)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 2, 100)}));
    Show("FUT");
    const std::vector<double>& x = mp->XAxis.Get();
    ASSERT_EQ(x.size(), 100u);
    EXPECT_DOUBLE_EQ(x.front(), 84);
    EXPECT_NEAR(x[1] - x[0], 0.42, 1e-9);
    EXPECT_NEAR(x.back(), 126 - 0.42, 1e-9);
    ASSERT_EQ(mp->PLGraphItem.GetSize(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        const std::vector<double>& v = Curve(k)->Values.Get();
        ASSERT_EQ(v.size(), 100u);
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], (x[i] - 100) * 2, 1e-9);
    }
}

TEST_F(PLGraphTest, ABookThatNetsToNothingIsFlatAtItsMidValueCutToCents)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 2, 106.1725)}));
    Handle(AccountPacket("B", true, {Pos("FUT", -2, 100)}));
    Show("FUT");
    EXPECT_TRUE(Flat(Curve(0)->Values.Get(), -12.34)) << Curve(0)->Values.Get().front();
}

TEST_F(PLGraphTest, AnOptionBookWidensAlongThePutStrikesOfTheNearestSeries)
{
    Ladder();
    Handle(AccountPacket("A", true, {Pos("GRDC90", 1, 11), Pos("GRDC110", -1, 2)}));
    Show("GRD");
    const std::vector<double>& x = mp->XAxis.Get();
    ASSERT_EQ(x.size(), 100u);
    EXPECT_DOUBLE_EQ(x.front(), 75);  // three strikes below 90
    EXPECT_NEAR(x[1] - x[0], 0.45, 1e-9);  // up to 120, two strikes above 110
}

TEST_F(PLGraphTest, AtTheEndsOfTheLadderTheRangeStopsAndAPriceOutsideIsTakenInWithTwoPercent)
{
    Ladder();
    Handle(AccountPacket("B", true, {Pos("GRDP70", 1, 1), Pos("GRDP130", 1, 1)}));
    Instr("GRD")->Last = 140.0;
    Show("GRD");
    const std::vector<double>& wide = mp->XAxis.Get();
    EXPECT_DOUBLE_EQ(wide.front(), 70);
    EXPECT_NEAR(wide[1] - wide[0], (140 + 140 / 50.0 - 70) / 100, 1e-9);
}

TEST_F(PLGraphTest, TheFiveCurvesRunFromNowToAMinuteBeforeTheEarliestExpiry)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 1, 100), Pos("FUTC110", 1, 3)}));
    Show("FUT");
    const pt::ptime expiry = Instr("FUTC110")->ExpDate.Get();  // before the futures' own
    const pt::time_duration step = pt::seconds((expiry - now).total_seconds() / 4);
    ASSERT_EQ(mp->PLGraphItem.GetSize(), 5u);
    const pt::ptime dates[] = {now, now + step, now + step * 2, now + step * 3, expiry - pt::minutes(1)};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Curve(k)->Width.Get(), k + 1);
        EXPECT_EQ(Curve(k)->Date.Get(), dates[k]);
    }
    EXPECT_EQ(Curve(0)->Name.Get(), "LiVE");
    EXPECT_EQ(Curve(4)->Name.Get(),
              pt::to_iso_extended_string(dates[4]).substr(8, 2) + "." +
                  pt::to_iso_extended_string(dates[4]).substr(5, 2) + "." +
                  pt::to_iso_extended_string(dates[4]).substr(0, 4) + "-" +
                  pt::to_iso_extended_string(dates[4]).substr(11, 5));
    // A minute before expiry the call is almost only its intrinsic value.
    const std::vector<double>& x = mp->XAxis.Get();
    const std::vector<double>& last = Curve(4)->Values.Get();
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(last[i], (x[i] - 100) + std::max(0.0, x[i] - 110) - 3, 0.05) << x[i];
}

TEST_F(PLGraphTest, WithoutAnExpiryInTheBookEveryCurveIsValuedNow)
{
    ASSERT_TRUE(Instr("EQ")->ExpDate.Get().is_not_a_date_time());
    Handle(AccountPacket("A", true, {Pos("EQ", 3, 45)}));
    Show("EQ");
    ASSERT_EQ(mp->PLGraphItem.GetSize(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(Curve(k)->Date.Get(), now) << k;
        EXPECT_EQ(Curve(k)->Values.Get(), Curve(0)->Values.Get()) << k;
    }
}

TEST_F(PLGraphTest, TheLiveCurveFollowsMovesBeyondFiveStepsAndTheDatedOnesAtMostEveryMinute)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 1, 100), Pos("FUTC100", 2, 6)}));
    auto book = Show("FUT");
    auto fut = Instr("FUT");
    book->OnQuote(*fut);  // the band's reference: 105
    const std::vector<double> live = Curve(0)->Values.Get();
    ASSERT_EQ(book->LastDatedUpdate, now);
    struct Step {
        int seconds;  // time passed since the graph was shown
        double last;
        bool liveRedrawn;
        bool datedRedrawn;  // valued again (their values need not move)
    };
    const Step steps[] = {
        {10, 110, false, false},  // five steps: inside the band
        {30, 111, true, false},  // beyond it, 30 s after the dated curves
        {62, 111, false, false},  // no move: nothing, however late
        {62, 104, true, true},  // beyond the band, 61 s on: all five
    };
    std::vector<double> lastLive = live;
    pt::ptime lastDated = now;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.seconds);
        Core::GetTimeService().SetTime(now + pt::seconds(s.seconds));
        fut->Last = s.last;
        book->OnQuote(*fut);
        EXPECT_EQ(Curve(0)->Values.Get() != lastLive, s.liveRedrawn);
        EXPECT_EQ(book->LastDatedUpdate != lastDated, s.datedRedrawn);
        lastLive = Curve(0)->Values.Get();
        lastDated = book->LastDatedUpdate;
    }
    // A hidden book's graph stays as it was.
    mp->SelectedAggPosition.Set(nullptr);
    EXPECT_EQ(mp->PLGraphItem.GetSize(), 0u);
    fut->Last = 120.0;
    book->OnQuote(*fut);
    EXPECT_EQ(mp->PLGraphItem.GetSize(), 0u);
}

TEST_F(PLGraphTest, ABookWithoutAPriceToSpanWaitsForItsFirstQuoteAndASingleStrikeSpansTheQuote)
{
    struct Case {
        const char* name;
        Remote::PositionData position;
        double last;  // when shown; 0: no quote yet
        double front, back;  // the axis once the underlying trades at 105
    };
    const Case cases[] = {
        {"futures, no quote", Pos("FUT", 2, 100), 0, 84, 126},
        {"call, no quote", Pos("FUTC100", 1, 5), 0, 100, 105 + 105 / 50.0},
        {"call at the money, strike not among the puts", Pos("FUTC100", 1, 5), 100, 80, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Login();
        Instr("FUT")->Last = c.last;
        Handle(AccountPacket("A", true, {c.position}));
        auto book = Show("FUT");
        ASSERT_EQ(mp->PLGraphItem.GetSize(), 5u);
        if (c.last == 0) {
            // Nothing to draw over: no axis of its own, nor another book's.
            EXPECT_TRUE(mp->XAxis.Get().empty());
            Instr("FUT")->Last = 105.0;
            book->OnQuote(*Instr("FUT"));
        }
        const std::vector<double>& x = mp->XAxis.Get();
        ASSERT_EQ(x.size(), 100u);
        const double step = (c.back - c.front) / 100;
        EXPECT_NEAR(x.front(), c.front, 1e-9);
        EXPECT_NEAR(x[1] - x[0], step, 1e-9);
        // Every curve is drawn over it at once, the dated ones too.
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_EQ(Curve(k)->Values.Get().size(), 100u) << k;
    }
}

TEST_F(PLGraphTest, AnExpiredOptionLeavesTheDatesToTheBooksLaterExpiryAndCountsAtItsIntrinsicValue)
{
    const pt::ptime callExpiry = Instr("FUTC100")->ExpDate.Get();
    const pt::ptime futExpiry = Instr("FUT")->ExpDate.Get();
    ASSERT_LT(callExpiry, futExpiry);
    now = callExpiry + pt::hours(24);
    Core::GetTimeService().SetTime(now);
    Handle(AccountPacket("A", true, {Pos("FUT", 1, 100), Pos("FUTC100", -1, 4)}));
    Show("FUT");
    ASSERT_EQ(mp->PLGraphItem.GetSize(), 5u);
    const pt::time_duration step = pt::seconds((futExpiry - now).total_seconds() / 4);
    const pt::ptime dates[] = {now, now + step, now + step * 2, now + step * 3, futExpiry - pt::minutes(1)};
    const std::vector<double>& x = mp->XAxis.Get();
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Curve(k)->Date.Get(), dates[k]);
        const std::vector<double>& v = Curve(k)->Values.Get();
        ASSERT_EQ(v.size(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(v[i], (x[i] - 100) - std::max(0.0, x[i] - 100) + 4, 1e-9) << x[i];
    }
    // With nothing left to expire later, every curve is valued now.
    Login();
    Handle(AccountPacket("A", true, {Pos("FUTC100", -1, 4)}));
    Show("FUT");
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(Curve(k)->Date.Get(), now) << k;
}

TEST_F(PLGraphTest, ABookOfTheSessionBeforeALoginNoLongerDrawsOnTheGraph)
{
    Handle(AccountPacket("A", true, {Pos("FUT", 2, 100)}));
    // Still held (as a form's script may hold it) when the connection is
    // made again.
    auto old = Show("FUT");
    Login();
    auto fut = Instr("FUT");
    fut->Last = 130.0;
    old->OnQuote(*fut);
    EXPECT_EQ(mp->PLGraphItem.GetSize(), 0u);
    Handle(AccountPacket("A", true, {Pos("FUT", -1, 100)}));
    LoginComplete();
    auto book = Show("FUT");
    ASSERT_NE(book, old);
    const std::vector<double> live = Curve(0)->Values.Get();
    fut->Last = 90.0;
    old->OnQuote(*fut);
    EXPECT_EQ(Curve(0)->Values.Get(), live);
    EXPECT_EQ(mp->PLGraphItem.GetSize(), 5u);
}

TEST_F(PLGraphTest, AVolatilityThatArrivesValuesEveryCurveAgain)
{
    struct Case {
        const char* name;
        bool posVolatility;  // the server's default volatilities, else the option's own quote
    };
    for (const Case& c : {Case{"own quote", false}, Case{"default volatilities", true}}) {
        SCOPED_TRACE(c.name);
        Login();
        Instr("FUTC100")->Volatility = 0.0;
        Instr("FUTC100")->PosVolatility = 0.0;
        mp->PosVolatility = c.posVolatility;
        Handle(AccountPacket("A", true, {Pos("FUT", 1, 100), Pos("FUTC100", 1, 6)}));
        auto book = Show("FUT");
        std::vector<std::vector<double>> before;
        for (std::size_t k = 0; k < 5; ++k)
            before.push_back(Curve(k)->Values.Get());
        Core::GetTimeService().SetTime(now + pt::seconds(5));
        if (c.posVolatility) {
            Instr("FUTC100")->PosVolatility = 30.0;
            book->OnVolatilitiesArrived();
        } else {
            Instr("FUTC100")->Volatility = 30.0;
            book->OnOptionQuote(*Instr("FUTC100"));
        }
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_NE(Curve(k)->Values.Get(), before[k]) << k;
        Core::GetTimeService().SetTime(now);
    }
}

}  // namespace
}  // namespace AccountingTest
