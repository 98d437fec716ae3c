#include "Colvane/Script/ValueConversion.h"

#include <limits>

#include "Colvane/Script/Members.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrSignal.h"
#include "tests/Colvane/Script/ScriptFixture.h"

using namespace ScriptTest;
using Platform::Html::Value;
namespace pt = boost::posix_time;

namespace {

const pt::ptime kMoment(boost::gregorian::date(2026, 3, 20), pt::hours(14) + pt::minutes(5) + pt::microseconds(123457));

class ConversionTest : public ScriptFixture {
protected:
    ConversionTest()
    {
        book->Name.Set("Main", true);
        order->Book.SetObject(book, true);
        Open(book, "<html><body></body></html>");
    }
    Platform::Html::Script::Machine& Machine() { return engine.GetMachine(); }
    Value ToScript(Core::IAttr& attr) { return Script::ToScriptValue(Machine(), &attr); }

    std::shared_ptr<Book> book = Book::Create();
    std::shared_ptr<Order> order = MakeOrder("ESZ6", 1.5, 7);
};

TEST_F(ConversionTest, AttributeValuesReachTheScriptByType)
{
    order->Id.Set(-42, true);
    order->Volume.Set(50'000'000'000LL, true);
    order->Active.Set(true, true);
    order->Side.SetString("Sell", true);
    order->Placed.Set(kMoment, true);
    order->Curve.Set({1.5, 2}, true);

    EXPECT_EQ(ToScript(order->Qty), Value(7));
    EXPECT_EQ(ToScript(order->Id), Value("-42"));
    EXPECT_EQ(ToScript(order->Volume), Value("50000000000"));
    EXPECT_EQ(ToScript(order->Price), Value(1.5));
    EXPECT_EQ(ToScript(order->Ticker), Value("ESZ6"));
    EXPECT_EQ(ToScript(order->Side), Value("Sell"));
    EXPECT_EQ(ToScript(order->Active), Value(true));
    EXPECT_EQ(ToScript(order->GetAttr("OID")), Value(order->GetOID().ToString()));
    EXPECT_EQ(ToScript(order->Placed), Value::Date(Script::DateTimeToUnixMicros(kMoment)));
    EXPECT_EQ(ToScript(order->Curve), Value(Value::Array{Value(1.5), Value(2.0)}));
}

TEST_F(ConversionTest, NothingIsUndefinedAndNoDateIsNull)
{
    auto empty = MakeOrder("X");
    EXPECT_TRUE(Script::ToScriptValue(Machine(), nullptr).IsUndefined());
    EXPECT_TRUE(ToScript(empty->Book).IsUndefined());
    EXPECT_TRUE(ToScript(book->Orders).IsUndefined());
    EXPECT_TRUE(ToScript(empty->Placed).IsNull());
    EXPECT_EQ(ToScript(empty->Curve), Value(Value::Array{}));
}

TEST_F(ConversionTest, ALinkReachesTheScriptAsAHolderOfItsTarget)
{
    const Value v = ToScript(order->Book);
    ASSERT_TRUE(v.IsObject());
    EXPECT_EQ(Script::IQVBizObj::FromScriptObject(Machine(), v).GetBizObj(), book);
}

TEST_F(ConversionTest, ScriptValuesAreStoredByTheAttributesType)
{
    struct Case {
        const char* attr;
        Value value;
        std::string stored;  // the attribute's text afterwards
    };
    const Case cases[] = {
        {"Qty", Value(5), "5"},
        {"Qty", Value("12"), "12"},
        {"Price", Value(2.25), "2.25"},
        {"Ticker", Value(5), "5"},
        {"Ticker", Value("NQH7"), "NQH7"},
        {"Id", Value("-7"), "-7"},
        {"Volume", Value("123456789012"), "123456789012"},
        {"Active", Value(true), "true"},
        {"Active", Value("yes"), "false"},
        {"Side", Value("Sell"), "Sell"},
    };
    for (const Case& c : cases) {
        auto target = MakeOrder("X");
        Core::IAttr& attr = target->GetAttr(c.attr);
        Script::FromScriptValue(Machine(), c.value, attr);
        std::string text;
        Core::AttrConverter::AttrToString(&attr, text);
        EXPECT_EQ(text, c.stored) << c.attr << " from " << c.value.ToString();
    }
}

// A form's field writes its text into a number attribute: the attribute
// takes the number the text shows, or refuses it and keeps its value; never
// another number read from a part of the text.
TEST_F(ConversionTest, AFieldsTextReachesANumberAttributeWholeOrNotAtAll)
{
    constexpr double kRefused = 42;  // the value kept
    struct Case {
        const char* text;
        double stored;
    };
    const Case cases[] = {
        {" 101.5 ", 101.5},  {"+1e3", 1000},      {"-0.25", -0.25},    {"101,5", kRefused},
        {"1 000", kRefused}, {"12abc", kRefused}, {"", kRefused},      {"  ", kRefused},
        {"nan", kRefused},   {"-inf", kRefused},  {"1e400", kRefused}, {"0x10", kRefused},
    };
    for (const Case& c : cases) {
        auto target = MakeOrder("X");
        target->Price.Set(kRefused);
        if (c.stored == kRefused)
            EXPECT_THROW(Script::FromScriptValue(Machine(), Value(c.text), target->Price), Core::QVExcept) << c.text;
        else
            Script::FromScriptValue(Machine(), Value(c.text), target->Price);
        EXPECT_EQ(target->Price.Get(), c.stored) << "from '" << c.text << "'";
    }
}

// Script numbers reach integer attributes exactly, whatever text form the
// number has; one the attribute cannot hold is refused and the value kept.
TEST_F(ConversionTest, NumbersReachIntegerAttributesExactlyOrNotAtAll)
{
    struct Case {
        const char* attr;
        Value value;
        std::string stored;  // the attribute's text afterwards; "" when refused
    };
    const Case cases[] = {
        {"Volume", Value(5e9), "5000000000"},
        {"Volume", Value(1e18), "1000000000000000000"},
        {"Volume", Value(-9007199254740992.0), "-9007199254740992"},
        {"Volume", Value(2.5e15 + 0.5), "2500000000000000"},  // the fraction is cut, as from a text
        {"Volume", Value(1e21), ""},
        {"Volume", Value(9223372036854775808.0), ""},
        {"Qty", Value(-2147483648.0), "-2147483648"},
        {"Qty", Value(3e9), ""},
        {"Qty", Value(std::numeric_limits<double>::quiet_NaN()), ""},
        {"Id", Value(-std::numeric_limits<double>::infinity()), ""},
        {"Id", Value(1e6), "1000000"},
    };
    for (const Case& c : cases) {
        auto target = MakeOrder("X");
        Core::IAttr& attr = target->GetAttr(c.attr);
        Core::AttrConverter::FromString(&attr, "42");
        if (c.stored.empty()) {
            EXPECT_THROW(Script::FromScriptValue(Machine(), c.value, attr), Core::QVExcept)
                << c.attr << " from " << c.value.ToString();
        } else {
            Script::FromScriptValue(Machine(), c.value, attr);
        }
        std::string text;
        Core::AttrConverter::AttrToString(&attr, text);
        EXPECT_EQ(text, c.stored.empty() ? "42" : c.stored) << c.attr << " from " << c.value.ToString();
    }
    // A text keeps the text rule: every digit of a 64-bit value, exactly.
    Script::FromScriptValue(Machine(), Value("9223372036854775807"), order->Volume);
    EXPECT_EQ(order->Volume.Get(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ToScript(order->Volume), Value("9223372036854775807"));
}

// Script dates run from about 271,821 BC to 275,760 AD; the attributes hold
// 1400 to 9999. A date outside is refused in words, the attribute keeps its
// value.
TEST_F(ConversionTest, ScriptDatesOutsideTheCalendarAreRefused)
{
    order->Placed.Set(kMoment, true);
    const std::int64_t microsPerDay = 86'400'000'000;
    // 10000-01-01, the script's last and first days, 1000-01-01.
    const std::int64_t tooFar[] = {253'402'300'800'000'000, 100'000'000 * microsPerDay, -100'000'000 * microsPerDay,
                                   -30'610'224'000'000'000};
    for (const std::int64_t micros : tooFar) {
        SCOPED_TRACE(micros);
        EXPECT_QV_THROW(Script::FromScriptValue(Machine(), Value::Date(micros), order->Placed),
                        "The date must be in the years 1400 to 9999");
        EXPECT_EQ(order->Placed.Get(), kMoment) << micros;
    }
    // The ends of the calendar go both ways exactly.
    const pt::ptime first(boost::gregorian::date(1400, 1, 1));
    const pt::ptime last(boost::gregorian::date(9999, 12, 31), pt::hours(24) - pt::microseconds(1));
    for (const pt::ptime& t : {first, last, pt::ptime(boost::gregorian::date(1601, 1, 1))}) {
        order->Placed.Set(t, true);
        const Value v = ToScript(order->Placed);
        order->Placed.Set(kMoment, true);
        Script::FromScriptValue(Machine(), v, order->Placed);
        EXPECT_EQ(order->Placed.Get(), t);
        EXPECT_EQ(Script::FileTimeToDateTime(Script::DateTimeToFileTime(t)), t);
    }
}

TEST_F(ConversionTest, DatesKeepTheirMicrosecondsAndNeedADate)
{
    Script::FromScriptValue(Machine(), Value::Date(Script::DateTimeToUnixMicros(kMoment)), order->Placed);
    EXPECT_EQ(order->Placed.Get(), kMoment);
    EXPECT_QV_THROW(Script::FromScriptValue(Machine(), Value("2026-03-20"), order->Placed),
                    "Wrong type: must be T_DATE");
    EXPECT_QV_THROW(Script::DateTimeToFileTime(pt::ptime()), "Date-time has no date");
}

TEST_F(ConversionTest, FileTimesCountFrom1601)
{
    EXPECT_EQ(Script::DateTimeToFileTime(pt::ptime(boost::gregorian::date(1970, 1, 1))), 116444736000000000LL);
    EXPECT_EQ(Script::DateTimeToFileTime(pt::ptime(boost::gregorian::date(1601, 1, 1))), 0);
    EXPECT_EQ(Script::FileTimeToDateTime(Script::DateTimeToFileTime(kMoment)), kMoment);
    // Sub-microsecond ticks are dropped.
    EXPECT_EQ(Script::FileTimeToDateTime(Script::DateTimeToFileTime(kMoment) + 9), kMoment);
    const pt::ptime before1970(boost::gregorian::date(1969, 12, 31), pt::microseconds(999999));
    EXPECT_EQ(Script::UnixMicrosToDateTime(Script::DateTimeToUnixMicros(before1970)), before1970);
}

TEST_F(ConversionTest, ALinkIsSetFromAHolderAndClearedByNull)
{
    auto target = MakeOrder("X");
    int changes = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        target->Book, [&](const Core::IAttrChangedInfo&) { ++changes; }, guard.Get());

    Script::FromScriptValue(Machine(), ToScript(order->Book), target->Book);
    EXPECT_EQ(target->Book.GetObject(), book);
    Script::FromScriptValue(Machine(), Value::Null(), target->Book);
    EXPECT_EQ(target->Book.GetObject(), nullptr);
    EXPECT_EQ(changes, 2);

    EXPECT_QV_THROW(Script::FromScriptValue(Machine(), Value(3), target->Book), "Object must be provided!");
    // A collection has no value a script could set.
    Script::FromScriptValue(Machine(), Value("x"), book->Orders);
    EXPECT_EQ(book->Orders.GetCount(), 0u);
}

TEST(ShortenForLogTest, LongTextsAreCutOnACharacterBoundary)
{
    EXPECT_EQ(Script::ShortenForLog("short"), "short");
    const std::string cut = Script::ShortenForLog(std::string(300, 'a'));
    EXPECT_EQ(cut, std::string(Script::kMaxLogText, 'a') + "...");
    // "é" is two bytes; a cut inside it moves back before it.
    const std::string text = std::string(9, 'a') + "\xC3\xA9" + "bb";
    EXPECT_EQ(Script::ShortenForLog(text, 10), std::string(9, 'a') + "...");
}

TEST_F(ConversionTest, TheFirstHostDefinesTheClassesAndLaterOnesDoNot)
{
    // A second machine registered while a host is there gets no classes.
    Platform::Html::Engine other(loop);
    Window second(other, 8, book);
    EXPECT_FALSE(other.GetMachine().FindClass("QVBizObj"));
    EXPECT_TRUE(engine.GetMachine().FindClass("ZODade"));
    EXPECT_TRUE(engine.GetMachine().FindClass("QVDispatch"));
    EXPECT_EQ(&Script::HostRegistry::Instance().GetHost(8), &second);
    EXPECT_QV_THROW(Script::HostRegistry::Instance().GetHost(99), "GetHost failed - host not registered");
}

struct BareHost : Script::IScriptHost {
    BareHost(Platform::Html::Script::Machine& m, std::uint64_t id) : machine(m), window(id) {}
    std::uint64_t GetWindowHandle() const override { return window; }
    Platform::Html::Script::Machine& GetScriptMachine() const override { return machine; }
    Core::IBizObjPtr GetBizObj() const override { return nullptr; }
    Platform::Html::Script::Machine& machine;
    std::uint64_t window;
};

TEST(HostRegistryTest, UnregisteringTwiceFailsAndAnEmptyRegistryDefinesAgain)
{
    UseClasses();
    Platform::Ui::UiLoop loop;
    Platform::Html::Engine engine(loop);
    auto& registry = Script::HostRegistry::Instance();
    ASSERT_EQ(registry.Count(), 0u);
    BareHost first(engine.GetMachine(), 3);
    registry.RegisterHost(first);
    EXPECT_TRUE(engine.GetMachine().FindClass("QVAttr"));
    registry.UnregisterHost(first);
    EXPECT_QV_THROW(registry.UnregisterHost(first), "host not registered");

    Platform::Html::Engine again(loop);
    BareHost second(again.GetMachine(), 4);
    registry.RegisterHost(second);
    EXPECT_TRUE(again.GetMachine().FindClass("ZODade"));
    registry.UnregisterHost(second);
}

// A window that comes with a handle already registered is not entered; its
// end must not take the first window's entry with it.
TEST(HostRegistryTest, ASecondHostUnderATakenHandleLeavesTheFirstRegistered)
{
    UseClasses();
    Platform::Ui::UiLoop loop;
    Platform::Html::Engine engine(loop);
    auto& registry = Script::HostRegistry::Instance();
    BareHost first(engine.GetMachine(), 6);
    BareHost twin(engine.GetMachine(), 6);
    registry.RegisterHost(first);
    registry.RegisterHost(twin);
    EXPECT_QV_THROW(registry.UnregisterHost(twin), "host not registered");
    EXPECT_EQ(&registry.GetHost(6), &first);
    registry.UnregisterHost(first);
    EXPECT_EQ(registry.Count(), 0u);
}

}  // namespace
