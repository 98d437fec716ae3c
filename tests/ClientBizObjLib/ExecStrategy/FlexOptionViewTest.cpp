// The buy and the sell flexible-option views, one suite over both: defaults,
// the drop, the locks the expiry and strike choices put over the status
// lock, what edits and the server's maps send, the exact texts of the
// option's numbers and dates, and the values the server reports.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gmock/gmock.h>

#include "ClientBizObjLib/ExecStrategy/BuyFlexOptionStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "ClientBizObjLib/ExecStrategy/SellFlexOptionStrategyView.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/QVExcept.h"
#include "Protocol/Packets/WireForms.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

using ExecStrategy::BuyFlexOptionStrategyView;
using ExecStrategy::SellFlexOptionStrategyView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What tells the two kinds apart.
template <class V>
struct Kind;
template <>
struct Kind<BuyFlexOptionStrategyView> {
    static constexpr const char* kName = "Buy flex option";
    static constexpr const char* kServerClass = "BuyFlexOptionExecStrategy";
    static constexpr const char* kRenewal = "OrderTimeout";
    static constexpr int kRenewalDefault = 5;
    static constexpr int kShares = 1;
    static Core::IAttr& Renewal(BuyFlexOptionStrategyView& view) { return view.OrderTimeout; }
};
template <>
struct Kind<SellFlexOptionStrategyView> {
    static constexpr const char* kName = "Sell flex option";
    static constexpr const char* kServerClass = "SellFlexOptionExecStrategy";
    static constexpr const char* kRenewal = "Sensibility";
    static constexpr int kRenewalDefault = 1;
    static constexpr int kShares = -1;
    static Core::IAttr& Renewal(SellFlexOptionStrategyView& view) { return view.Sensibility; }
};

template <class V>
class FlexOptionViewTest : public ExecStrategyFixture {
protected:
    using K = Kind<V>;
};

using Kinds = ::testing::Types<BuyFlexOptionStrategyView, SellFlexOptionStrategyView>;
TYPED_TEST_SUITE(FlexOptionViewTest, Kinds);

TYPED_TEST(FlexOptionViewTest, ANewViewHoldsTheDefaultsAndNeedsAVolatility)
{
    using K = typename TestFixture::K;
    auto view = TypeParam::Create();
    EXPECT_EQ(view->StgName.Get(), K::kName);
    EXPECT_EQ(view->SrvClassName(), K::kServerClass);
    EXPECT_TRUE(view->ExpDateFixed.Get().is_special());
    EXPECT_EQ(view->ExpDateCount.Get(), 1);
    EXPECT_EQ(view->ExpDateType.GetValueText(), "Days");
    EXPECT_EQ(view->StrikeType.GetValueText(), "Fixed");
    EXPECT_EQ(view->OptionType.GetValueText(), "Call");
    EXPECT_EQ(view->Shares.Get(), K::kShares);
    EXPECT_EQ(view->BasketSize.Get(), 1);
    EXPECT_EQ(K::Renewal(*view).GetInt(), K::kRenewalDefault);
    EXPECT_FALSE(view->MiddleSpreadMode.Get());
    for (double value : {view->Strike.Get(), view->Rate.Get(), view->Volatility.Get(), view->MinLevel.Get(),
                         view->MaxLevel.Get(), view->CurOptPrice.Get()})
        EXPECT_EQ(value, 0.0);
    std::vector<std::string> failed;
    const Core::Meta::IClassInfo* texts = &Core::Meta::ClassInfo<Core::MessageList>::Instance();
    view->GetClassInfo().CheckRestrictions(*view, texts, failed);
    EXPECT_THAT(failed, ElementsAre("Value of 'Volatility' should not be empty"));
    view->Volatility.Set(-0.5);
    failed.clear();
    view->GetClassInfo().CheckRestrictions(*view, texts, failed);
    EXPECT_THAT(failed, IsEmpty());
    EXPECT_THROW(view->BuildReverse(), Core::QVExcept);
}

TYPED_TEST(FlexOptionViewTest, ItsMapHoldsTheSeventeenParametersAndNotTheServersValues)
{
    using K = typename TestFixture::K;
    auto view = TypeParam::Create();
    view->Ticker.Set(this->Instr("FUT"));
    ExecStrategy::ParamMap placed;
    view->Binder().BuildParameters(placed);
    for (const char* name : {"ExpDateFixed", "ExpDateCount", "ExpDateType", "Strike", "StrikeIndent", "StrikeSens",
                             "StrikeType", "Rate", "Volatility", "OptionType", "Shares", "BasketSize", "OrderIndent",
                             "MinLevel", "MaxLevel", K::kRenewal, "MiddleSpreadMode"})
        EXPECT_EQ(placed.count(name), 1u) << name;
    for (const char* name : {"CurOptPrice", "CurOptDelta", "CurrentDelta", "BuyPrice", "SellPrice", "StrikeValue",
                             "ExpDateValue", "OrderTimeout", "Sensibility"})
        if (std::string(name) != K::kRenewal) {
            EXPECT_EQ(placed.count(name), 0u) << name;
        }
    EXPECT_EQ(placed["ExpDateFixed"], "0");
    EXPECT_EQ(placed["ExpDateType"], "Days");
    EXPECT_EQ(placed["StrikeType"], "Fixed");
    EXPECT_EQ(placed["OptionType"], "Call");
    EXPECT_EQ(placed["MiddleSpreadMode"], "false");
}

TYPED_TEST(FlexOptionViewTest, ADropTakesAnythingButAnIndexWithItsQuantityAndLastAsTheStrike)
{
    using K = typename TestFixture::K;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* ticker;
        double shares;
        bool taken;
        int wantShares;
        double wantStrike;
    } cases[] = {
        {"FUT", 3.9, true, 3, 105.0},       {"FUT", -2.5, true, -2, 105.0},       {"EQ", 1, true, 1, 50.0},
        {"IDX", 3, false, K::kShares, 0.0}, {"FUT", 3e9, false, K::kShares, 0.0}, {"FUT", nan, false, K::kShares, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ticker) + " " + std::to_string(c.shares));
        auto view = TypeParam::Create();
        view->ExpDateType.SetValueText("Hours");
        EXPECT_EQ(view->InitFromDrop(this->Instr(c.ticker), c.shares, 999.0), c.taken);
        EXPECT_EQ(view->Ticker.Get() != nullptr, c.taken);
        EXPECT_EQ(view->Shares.Get(), c.wantShares);
        EXPECT_EQ(view->Strike.Get(), c.wantStrike);
        EXPECT_EQ(view->ExpDateType.GetValueText(), "Hours");
    }
}

// Each lock is the status lock or the choice's own: `ExpDateFixed` unless the
// expiry is "Fixed", `ExpDateCount` when it is, the strike's indent and
// sensitivity unless the strike follows "Last"; in every mode, whatever
// order the mode, status and choices come in.
TYPED_TEST(FlexOptionViewTest, TheChoicesLockWhatTheyDoNotUseOverTheStatusLock)
{
    for (const bool working : {false, true})
        for (int status = 0; status <= 6; ++status)
            for (const char* expiry : {"Days", "Hours", "Fixed", ""})
                for (const char* strike : {"Fixed", "Last"})
                    for (const bool choicesFirst : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << working << " " << status << " '" << expiry << "' "
                                                          << strike << " " << choicesFirst);
                        const bool locked = status >= 1 && status <= 3;
                        const bool fixed = std::string(expiry) == "Fixed";
                        const bool fromLast = std::string(strike) == "Last";
                        auto view = TypeParam::Create();
                        auto choose = [&] {
                            view->ExpDateType.SetValueText(expiry);
                            view->StrikeType.SetValueText(strike);
                        };
                        if (choicesFirst)
                            choose();
                        view->CurrentStatus.Set(status);
                        if (working)
                            view->SetMode(Core::bomWork);
                        if (!choicesFirst)
                            choose();
                        EXPECT_EQ(view->ExpDateFixed.IsReadOnly(), locked || !fixed);
                        EXPECT_EQ(view->ExpDateCount.IsReadOnly(), locked || fixed);
                        EXPECT_EQ(view->StrikeIndent.IsReadOnly(), locked || !fromLast);
                        EXPECT_EQ(view->StrikeSens.IsReadOnly(), locked || !fromLast);
                        EXPECT_EQ(view->Strike.IsReadOnly(), locked);
                    }
}

TYPED_TEST(FlexOptionViewTest, AChoiceSendsItselfOnlyAndTheServersChoicesSendNothing)
{
    using K = typename TestFixture::K;
    auto view = this->template ListedKind<TypeParam>({{"Ticker", "FUT"}, {"ExpDateType", "Fixed"}});
    ASSERT_TRUE(view);
    EXPECT_THAT(this->Changes(), IsEmpty());  // entering work sends nothing
    EXPECT_FALSE(view->ExpDateFixed.IsReadOnly());
    EXPECT_TRUE(view->ExpDateCount.IsReadOnly());

    view->ExpDateType.SetValueText("Days");
    view->ExpDateType.SetValueText("Days");
    view->StrikeType.SetValueText("Last");
    view->StrikeIndent.Set(2);
    K::Renewal(*view).SetInt(7);
    EXPECT_THAT(this->Changes(),
                ElementsAre("ExpDateType=Days", "StrikeType=Last", "StrikeIndent=2", std::string(K::kRenewal) + "=7"));

    this->calls.clear();
    this->Update(view->GetOID(), 1000, {{"ExpDateType", "Fixed"}, {"StrikeType", "Fixed"}});
    EXPECT_FALSE(view->ExpDateFixed.IsReadOnly());
    EXPECT_TRUE(view->StrikeSens.IsReadOnly());
    for (const char* bad : {"Weeks", "fixed"}) {
        this->Update(view->GetOID(), 1000, {{"ExpDateType", bad}, {"OptionType", bad}, {"StrikeType", bad}});
        EXPECT_EQ(view->ExpDateType.GetValueText(), "Fixed");
        EXPECT_EQ(view->OptionType.GetValueText(), "Call");
        EXPECT_EQ(view->StrikeType.GetValueText(), "Fixed");
    }
    // A name of the other kind is no parameter of this one.
    const char* other = std::string(K::kRenewal) == "OrderTimeout" ? "Sensibility" : "OrderTimeout";
    this->Update(view->GetOID(), 1000, {{other, "9"}});
    EXPECT_EQ(K::Renewal(*view).GetInt(), 7);
    EXPECT_THAT(this->Changes(), IsEmpty());
    EXPECT_THAT(this->posted, IsEmpty());
}

// The option's numbers travel in texts that read back to the same bits; a
// number without a text is refused before anything goes out.
TYPED_TEST(FlexOptionViewTest, TheOptionsNumbersTravelExactly)
{
    auto view = this->template ListedKind<TypeParam>({{"Ticker", "FUT"}});
    ASSERT_TRUE(view);
    view->Strike.Set(1234567.0);
    view->Volatility.Set(23.456789);
    view->Rate.Set(1e-07);
    EXPECT_THAT(this->Changes(), ElementsAre("Strike=1234567.0", "Volatility=23.456789", "Rate=1e-07"));

    auto echo = this->template ListedKind<TypeParam>(
        {{"Ticker", "FUT"}, {"Strike", "1234567.0"}, {"Volatility", "23.456789"}, {"Rate", "1e-07"}});
    const double sent[] = {1234567.0, 23.456789, 1e-07};
    const double read[] = {echo->Strike.Get(), echo->Volatility.Get(), echo->Rate.Get()};
    EXPECT_EQ(std::memcmp(sent, read, sizeof sent), 0);

    this->calls.clear();
    EXPECT_TRUE(ExecStrategy::ParamText::Read(view->Strike, "1e999").has_value());
    view->Volatility.Set(std::numeric_limits<double>::infinity());
    EXPECT_EQ(view->Strike.Get(), 1234567.0);
    EXPECT_EQ(view->Volatility.Get(), 23.456789);
    EXPECT_THAT(this->Changes(), IsEmpty());
}

TYPED_TEST(FlexOptionViewTest, TheFixedExpiryTravelsAsTicksAndAServerDatePastTheLastDayIsRefused)
{
    auto view = this->template ListedKind<TypeParam>({{"Ticker", "FUT"}, {"ExpDateType", "Fixed"}});
    ASSERT_TRUE(view);
    const Core::DateTime expiry(boost::gregorian::date(2027, 3, 19),
                                boost::posix_time::time_duration(18, 45, 0) + boost::posix_time::microseconds(250));
    view->ExpDateFixed.Set(expiry);
    const std::string ticks = std::to_string(Remote::Wire::DateTimeToWire(expiry));
    EXPECT_THAT(this->Changes(), ElementsAre("ExpDateFixed=" + ticks));

    this->calls.clear();
    this->Update(view->GetOID(), 1000, {{"ExpDateValue", ticks}});
    EXPECT_EQ(view->ExpDateValue.Get(), expiry);
    for (const char* bad : {"2650467744000000000", "-1", "soon"}) {
        this->Update(view->GetOID(), 1000, {{"ExpDateFixed", bad}, {"ExpDateValue", bad}});
        EXPECT_EQ(view->ExpDateFixed.Get(), expiry) << bad;
        EXPECT_EQ(view->ExpDateValue.Get(), expiry) << bad;
    }
    this->Update(view->GetOID(), 1000, {{"ExpDateFixed", "0"}});
    EXPECT_TRUE(view->ExpDateFixed.Get().is_special());
    EXPECT_THAT(this->Changes(), IsEmpty());
}

// The first moment of 1601 counts no ticks, and the empty date travels as no
// ticks: that moment, like any before it, is not sent, and the server's
// expiry comes back with a word; a microsecond later is a date of its own.
TYPED_TEST(FlexOptionViewTest, AnExpiryWithoutATextOfItsOwnIsNotSentAndTheServersComesBack)
{
    namespace pt = boost::posix_time;
    auto view = this->template ListedKind<TypeParam>({{"Ticker", "FUT"}, {"ExpDateType", "Fixed"}});
    ASSERT_TRUE(view);
    const pt::ptime first(boost::gregorian::date(1601, 1, 1));
    const struct {
        pt::ptime moment;
        std::string sent;  // empty: nothing sent
    } cases[] = {
        {first, ""},
        {pt::ptime(boost::gregorian::date(1500, 6, 1)), ""},
        {first + pt::microseconds(1), "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(pt::to_simple_string(c.moment));
        this->calls.clear();
        this->posted.clear();
        this->Update(view->GetOID(), 1000, {{"ExpDateFixed", "0"}});
        view->ExpDateFixed.Set(c.moment);
        if (c.sent.empty()) {
            EXPECT_THAT(this->Changes(), IsEmpty());
            EXPECT_TRUE(view->ExpDateFixed.Get().is_special());
            ASSERT_EQ(this->posted.size(), 1u);
            EXPECT_THAT(this->posted[0], ::testing::HasSubstr("'ExpDateFixed' was not changed on the server"));
        } else {
            EXPECT_THAT(this->Changes(), ElementsAre("ExpDateFixed=" + c.sent));
            EXPECT_EQ(view->ExpDateFixed.Get(), c.moment);
            EXPECT_THAT(this->posted, IsEmpty());
        }
    }
}

TYPED_TEST(FlexOptionViewTest, TheOptionsFiguresComeOnlyFromTheServer)
{
    auto view = this->template ListedKind<TypeParam>({{"Ticker", "FUT"}});
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->IsFollowingQuotes());
    this->Update(view->GetOID(), 1000,
                 {{"CurOptPrice", "12.5"},
                  {"CurOptDelta", "0.45"},
                  {"CurrentDelta", "-0.05"},
                  {"BuyPrice", "104"},
                  {"SellPrice", "106"},
                  {"StrikeValue", "105.0"}});
    EXPECT_EQ(view->CurOptPrice.Get(), 12.5);
    EXPECT_EQ(view->CurOptDelta.Get(), 0.45);
    EXPECT_EQ(view->CurrentDelta.Get(), -0.05);
    EXPECT_EQ(view->BuyPrice.Get(), 104.0);
    EXPECT_EQ(view->SellPrice.Get(), 106.0);
    EXPECT_EQ(view->StrikeValue.Get(), 105.0);
    view->CurOptPrice.Set(1.0);
    EXPECT_THAT(this->Changes(), IsEmpty());
}

}  // namespace
}  // namespace ExecStrategyTest
