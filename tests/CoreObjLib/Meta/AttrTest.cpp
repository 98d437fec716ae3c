// Attribute members: the set rule, clearing, comparison, conversion of the
// six-place decimal, and change notification.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <gtest/gtest.h>

#include "CoreObjLib/AttrSignal.h"
#include "Platform/System/ThreadCheck.h"
#include "tests/CoreObjLib/Support/TestModel.h"

namespace {

using namespace Test;

Core::DateTime Day(int day)
{
    return Core::DateTime(boost::gregorian::date(2024, 3, day), boost::posix_time::hours(10));
}

// Counts the notifications of one attribute.
struct Watch {
    explicit Watch(Core::IAttr& attr)
    {
        Core::Subscribe(
            attr,
            [this](const Core::IAttrChangedInfo& info) {
                ++calls;
                kinds.push_back(info.GetKind());
                lastOwner = info.owner;
                lastAttr = info.attr;
            },
            guard.Get());
    }
    Core::ConnectionGuard guard;
    int calls = 0;
    std::vector<int> kinds;
    Core::IBizObj* lastOwner = nullptr;
    Core::IAttr* lastAttr = nullptr;
};

class AttrTest : public ::testing::Test {
protected:
    void SetUp() override { InitTestClasses(); }
};

TEST_F(AttrTest, SetRuleWithoutHook)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double stored;
        double value;
        bool silent;
        bool notifies;  // and marks modified
        double after;
    };
    const Case cases[] = {
        {"different", 1.0, 2.0, false, true, 2.0},        {"equal", 2.0, 2.0, false, false, 2.0},
        {"silent different", 1.0, 2.0, true, false, 2.0}, {"silent equal", 2.0, 2.0, true, false, 2.0},
        {"NaN over NaN", nan, nan, false, true, nan},     {"NaN over a number", 1.0, nan, false, true, nan},
        {"-0.0 over 0.0", 0.0, -0.0, false, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto obj = Sample::Create();
        obj->Price.Set(c.stored, true);
        Watch watch(obj->Price);
        obj->Price.Set(c.value, c.silent);
        EXPECT_EQ(watch.calls, c.notifies ? 1 : 0);
        EXPECT_EQ(obj->Price.IsModified(), c.notifies);
        if (std::isnan(c.after))
            EXPECT_TRUE(std::isnan(obj->Price.Get()));
        else
            EXPECT_EQ(obj->Price.Get(), c.after);
    }
}

TEST_F(AttrTest, SetRuleWithSetterHook)
{
    struct Case {
        const char* what;
        bool silent;
        double value;
        bool hookStores;
        bool hookAnswer;
        int hookCalls;
        bool notifies;
        double after;
    };
    const Case cases[] = {
        {"hook stores and answers true", false, 5.0, true, true, 1, true, 5.0},
        {"hook stores and answers false", false, 5.0, true, false, 1, false, 5.0},
        {"hook stores nothing, answers true", false, 5.0, false, true, 1, true, 1.0},
        {"equal value: no hook", false, 1.0, true, true, 0, false, 1.0},
        {"silent: no hook", true, 5.0, true, true, 0, false, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto obj = Hooked::Create();
        obj->Value.Set(1.0, true);
        obj->hookStores = c.hookStores;
        obj->hookAnswer = c.hookAnswer;
        Watch watch(obj->Value);
        obj->Value.SetDouble(c.value, c.silent);
        EXPECT_EQ(obj->setterCalls, c.hookCalls);
        EXPECT_EQ(watch.calls, c.notifies ? 1 : 0);
        EXPECT_EQ(obj->Value.IsModified(), c.notifies);
        EXPECT_EQ(obj->Value.Get(), c.after);
    }
}

TEST_F(AttrTest, SilentSetThenTheSameValueDoesNothing)
{
    auto obj = Sample::Create();
    Watch watch(obj->Name);
    obj->Name.SetString("GAZP", true);
    obj->Name.SetString("GAZP", false);
    EXPECT_EQ(watch.calls, 0);
    EXPECT_FALSE(obj->Name.IsModified());
    obj->Name = "SBER";
    EXPECT_EQ(watch.calls, 1);
    EXPECT_EQ(watch.lastOwner, obj.get());
    EXPECT_EQ(watch.lastAttr, &obj->Name);
    EXPECT_EQ(watch.kinds, std::vector<int>{0});
}

TEST_F(AttrTest, ClearStoresTheEmptyValueOnlyWhenNeeded)
{
    auto obj = Sample::Create();
    struct Case {
        const char* what;
        Core::IAttr& attr;
        bool changes;
    };
    obj->Curve.Set({1.0, 2.0}, true);
    obj->Moment.Set(Day(1), true);
    obj->Price.Set(-0.0, true);
    obj->Money.SetDouble(0.0, true);
    const Case cases[] = {
        {"empty text", obj->Name, false},
        {"text with initial value", obj->Title, true},
        {"long -1", obj->Shares, true},
        {"bool true", obj->Enabled, true},
        {"vector", obj->Curve, true},
        {"date-time", obj->Moment, true},
        {"-0.0 counts as empty", obj->Price, false},
        {"decimal zero", obj->Money, false},
        {"nil identifier", obj->Ref, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watch watch(c.attr);
        c.attr.Clear();
        EXPECT_EQ(watch.calls, c.changes ? 1 : 0);
        EXPECT_EQ(c.attr.IsModified(), c.changes);
        EXPECT_TRUE(c.attr.IsEmpty());
    }
    EXPECT_TRUE(obj->Moment.Get().is_not_a_date_time());

    obj->Price.Set(std::numeric_limits<double>::quiet_NaN(), true);
    EXPECT_FALSE(obj->Price.IsEmpty());  // NaN is not empty
    obj->Price.Clear();
    EXPECT_EQ(obj->Price.Get(), 0.0);

    // With a setter hook the empty value goes through the hook.
    auto hooked = Hooked::Create();
    hooked->Value.Set(3.0, true);
    hooked->hookAnswer = false;
    hooked->Value.Clear();
    EXPECT_EQ(hooked->setterCalls, 1);
    EXPECT_EQ(hooked->Value.Get(), 0.0);
    EXPECT_FALSE(hooked->Value.IsModified());
    hooked->Value.Clear();
    EXPECT_EQ(hooked->setterCalls, 1);
}

TEST_F(AttrTest, GetterHookRunsBeforeReadsButNotForClone)
{
    auto obj = Hooked::Create();
    auto clone = obj->Label.Clone();
    EXPECT_EQ(obj->getterCalls, 0);
    EXPECT_EQ(clone->GetString(), "");
    EXPECT_EQ(obj->Label.GetString(), "default");
    EXPECT_FALSE(obj->Label.IsEmpty());
    EXPECT_FALSE(obj->Label.IsModified());
    EXPECT_EQ(obj->getterCalls, 2);
}

TEST_F(AttrTest, DecimalConversions)
{
    struct Case {
        double in;
        std::int64_t count;
        double out;
    };
    const Case cases[] = {
        {1.5, 1'500'000, 1.5},
        {0.0000014, 1, 0.000001},
        {-0.0000016, -2, -0.000002},
        {-1.5, -1'500'000, -1.5},
        {155540.123456, 155'540'123'456, 155540.123456},
        {0.0, 0, 0.0},
    };
    auto obj = Sample::Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Core::Decimal6::FromDouble(c.in, Core::Decimal6::OutOfRange::Saturate).Count(), c.count);
        obj->Money.SetDouble(c.in);
        EXPECT_EQ(obj->Money.Get().Count(), c.count);
        EXPECT_EQ(obj->Money.GetDouble(), c.out);
        EXPECT_EQ(obj->Money.Clone()->GetDouble(), c.out);
        EXPECT_EQ(obj->Money.Clone()->GetType(), Core::vtDouble);
    }
    EXPECT_EQ(Core::Decimal6::FromDouble(std::numeric_limits<double>::quiet_NaN(), Core::Decimal6::OutOfRange::Saturate)
                  .Count(),
              0);
    EXPECT_EQ(Core::Decimal6::FromDouble(1e300, Core::Decimal6::OutOfRange::Saturate).Count(),
              std::numeric_limits<std::int64_t>::max());

    // Equal counts do not notify; the comparison is by the count.
    Watch watch(obj->Money);
    obj->Money.SetDouble(1.0000004);
    obj->Money.SetDouble(1.0000001);
    EXPECT_EQ(watch.calls, 1);
}

TEST_F(AttrTest, IsLessWhereOrderedAndThrowsElsewhere)
{
    auto obj = Sample::Create();
    obj->Count = 2;
    obj->Shares = 2;
    obj->OrderID = 2;
    obj->Price = 2.0;
    obj->Money.SetDouble(2.0);
    obj->Moment = Day(1);
    struct Ordered {
        Core::IAttr& attr;
        std::unique_ptr<Core::IValue> greater;
    };
    Ordered ordered[] = {
        {obj->Count, std::make_unique<Core::IntValue>(3)},
        {obj->Shares, std::make_unique<Core::LongValue>(3)},
        {obj->OrderID, std::make_unique<Core::Int64Value>(3)},
        {obj->Price, std::make_unique<Core::DoubleValue>(3.0)},
        {obj->Money, std::make_unique<Core::DoubleValue>(2.5)},
        {obj->Moment, std::make_unique<Core::DateTimeValue>(Day(2))},
    };
    for (const Ordered& o : ordered) {
        SCOPED_TRACE(o.attr.GetTypeName());
        EXPECT_TRUE(o.attr.IsLess(*o.greater));
        EXPECT_FALSE(o.attr.IsLess(o.attr));
    }
    EXPECT_FALSE(obj->Price.IsLess(Core::DoubleValue(std::numeric_limits<double>::quiet_NaN())));

    struct Unordered {
        Core::IAttr& attr;
        const char* message;
    };
    const Unordered unordered[] = {
        {obj->Name, "IsLess not implemented on attrType=vtString"},
        {obj->Enabled, "IsLess not implemented on attrType=vtBool"},
        {obj->Curve, "IsLess not implemented on attrType=vtDoubleVector"},
        {obj->Ref, "IsLess not implemented on attrType=vtUuid"},
        {obj->GetAttr("OID"), "IsLess not implemented on attrType=vtUuid"},
        {obj->GetAttr("ClassName"), "IsLess not implemented on attrType=vtString"},
    };
    for (const Unordered& u : unordered)
        EXPECT_QV_THROW(u.attr.IsLess(u.attr), u.message);
}

TEST_F(AttrTest, IsEqualComparesThroughTheOthersGetter)
{
    auto obj = Sample::Create();
    obj->Name = "Abc";
    obj->Curve = std::vector<double>{1.0, 2.0};
    EXPECT_TRUE(obj->Name.IsEqual(Core::StringValue("Abc")));
    EXPECT_FALSE(obj->Name.IsEqual(Core::StringValue("abc")));
    EXPECT_TRUE(obj->Curve.IsEqual(Core::DoubleVectorValue({1.0, 2.0})));
    EXPECT_FALSE(obj->Curve.IsEqual(Core::DoubleVectorValue({1.0})));
    EXPECT_TRUE(obj->Title.IsEqual(obj->Title));
    EXPECT_TRUE(obj->GetAttr("OID").IsEqual(Core::UuidValue(obj->GetOID())));
    EXPECT_TRUE(obj->GetAttr("ClassName").IsEqual(Core::StringValue("Sample")));
    EXPECT_QV_THROW(obj->Price.IsEqual(Core::IntValue(1)), "Not implemented on type=vtInt");
    EXPECT_QV_THROW(obj->Count.GetString(), "Not implemented on type=vtInt");
    auto holder = Holder::Create();
    EXPECT_QV_THROW(holder->Main.IsEqual(holder->Main), "IsEqual not implemented on attrType=vtOne2OneAssoc");
}

TEST_F(AttrTest, AssignAndCloneKeepTheType)
{
    auto a = Sample::Create();
    auto b = Sample::Create();
    a->Moment = Day(1);
    Watch watch(b->Moment);
    b->Moment.Assign(a->Moment);
    EXPECT_EQ(b->Moment.Get(), a->Moment.Get());
    EXPECT_EQ(watch.calls, 1);
    b->Moment.Assign(a->Moment, true);
    EXPECT_EQ(watch.calls, 1);
    EXPECT_EQ(a->Count.Clone()->GetType(), Core::vtInt);
    EXPECT_EQ(a->Shares.Clone()->GetLong(), -1);
    EXPECT_EQ(a->GetAttr("OID").Clone()->GetUuid(), a->GetOID());
    EXPECT_EQ(a->GetAttr("ClassName").Clone()->GetString(), "Sample");
    std::vector<double> out{9.0};
    a->Curve.GetDoubleVector(out);
    EXPECT_TRUE(out.empty());
}

TEST_F(AttrTest, SetModifiedAndSetReadOnlyEmissionRules)
{
    auto obj = Sample::Create();
    // Without subscribers: flags only.
    obj->Count.SetModified(true);
    EXPECT_TRUE(obj->Count.IsModified());
    EXPECT_FALSE(obj->Count.HasChangeSignal());

    Watch watch(obj->Count);
    struct Step {
        const char* what;
        void (*op)(Core::IAttr&);
        int calls;  // total so far
        bool modified;
        bool readOnly;
    };
    const Step steps[] = {
        {"SetModified(true)", [](Core::IAttr& a) { a.SetModified(true); }, 1, true, false},
        {"SetModified(true) again", [](Core::IAttr& a) { a.SetModified(true); }, 2, true, false},
        {"SetModified(false)", [](Core::IAttr& a) { a.SetModified(false); }, 3, false, false},
        {"SetReadOnly(true)", [](Core::IAttr& a) { a.SetReadOnly(true); }, 4, false, true},
        {"SetReadOnly(true) again", [](Core::IAttr& a) { a.SetReadOnly(true); }, 4, false, true},
        {"ResetModified",
         [](Core::IAttr& a) {
             a.SetModified(true);
             a.ResetModified();
         },
         5, false, true},
        {"SetReadOnly(false)", [](Core::IAttr& a) { a.SetReadOnly(false); }, 6, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.op(obj->Count);
        EXPECT_EQ(watch.calls, s.calls);
        EXPECT_EQ(obj->Count.IsModified(), s.modified);
        EXPECT_EQ(obj->Count.IsReadOnly(), s.readOnly);
    }
    // Read-only is for the editing layers; the setters ignore it.
    obj->Count.SetReadOnly(true);
    obj->Count = 7;
    EXPECT_EQ(obj->Count.Get(), 7);
    // The system attributes are read-only whatever the flag says.
    obj->GetAttr("OID").SetReadOnly(false);
    EXPECT_TRUE(obj->GetAttr("OID").IsReadOnly());
    obj->GetAttr("ClassName").SetString("Other");
    EXPECT_EQ(obj->GetAttr("ClassName").GetString(), "Sample");
}

TEST_F(AttrTest, ConnectionGuardEndsSubscriptionsOnResetAndDestruction)
{
    auto obj = Sample::Create();
    int byReset = 0;
    int byDestruction = 0;
    int twice = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        obj->Count, [&](const Core::IAttrChangedInfo&) { ++byReset; }, guard.Get());
    auto handler = [&](const Core::IAttrChangedInfo&) { ++twice; };
    Core::Subscribe(obj->Count, handler, guard.Get());
    Core::Subscribe(obj->Count, handler, guard.Get());
    {
        Core::ConnectionGuard local;
        Core::Subscribe(
            obj->Count, [&](const Core::IAttrChangedInfo&) { ++byDestruction; }, local.Get());
        obj->Count = 1;
    }
    obj->Count = 2;
    EXPECT_EQ(byReset, 2);
    EXPECT_EQ(byDestruction, 1);
    EXPECT_EQ(twice, 4);  // connected twice, called twice per change

    Core::ConnectionGuard::Token fresh = guard.Reset();
    Core::Subscribe(
        obj->Count, [&](const Core::IAttrChangedInfo&) { byReset += 100; }, fresh);
    fresh.reset();
    obj->Count = 3;
    EXPECT_EQ(byReset, 102);
    EXPECT_EQ(twice, 4);
}

TEST_F(AttrTest, OneToOneNotifiesEverySetAndCollectionsTheirKinds)
{
    auto holder = Holder::Create();
    auto item = Item::Create();
    Watch main(holder->Main);
    holder->Main.Set(item);
    holder->Main.SetObject(item);  // the same target again still notifies
    holder->Main.Set(item, true);
    EXPECT_EQ(main.kinds, (std::vector<int>{1, 1}));
    holder->Main.SetModified(false);
    EXPECT_EQ(main.calls, 2);
    EXPECT_FALSE(holder->Main.IsModified());
    holder->Main.Clear();
    EXPECT_EQ(main.calls, 3);
    EXPECT_TRUE(holder->Main.IsEmpty());
    EXPECT_QV_THROW(holder->Main.GetChecked(),
                    "Empty assoc called in attribute Holder.Main:" + holder->GetOID().ToString());

    Watch items(holder->Items);
    holder->Items.AddObject(item);
    holder->Items.AddObject(item);  // already held: nothing happens
    holder->Items.AddObject(Item::Create(), true);
    EXPECT_EQ(holder->Items.GetCount(), 2u);
    EXPECT_EQ(holder->Items.FindByOID(item->GetOID()), item);
    holder->Items.DeleteObject(item);
    EXPECT_QV_THROW(holder->Items.DeleteObject(item),
                    "Object 'Item' with OID=" + item->GetOID().ToString() + " does not exist");
    EXPECT_QV_THROW(holder->Items.GetObjectAt(1), "Wrong index for object in collection:Holder.Items idx=1, size =1");
    holder->Items.Clear();
    holder->Items.Clear();
    EXPECT_EQ(items.kinds, (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(holder->Items.IsLoaded());
}

// An object's attribute hook hears the attributes marked hooked, every kind
// of change, before their subscribers and whether or not they have any; the
// others never reach it.
TEST_F(AttrTest, TheOwnersHookHearsItsHookedAttributesFirst)
{
    std::vector<std::string> heard;
    struct Recorder final : Core::IAttrHook {
        std::vector<std::string>* heard = nullptr;
        void OnAttrChanged(const Core::IAttrChangedInfo& info) override
        {
            heard->push_back("hook " + info.owner->GetClassInfo().GetAttrInfoById(info.attr->GetID()).GetName() + " " +
                             std::to_string(info.GetKind()));
        }
    } hook;
    hook.heard = &heard;
    auto obj = Sample::Create();
    obj->SetAttrHook(&hook);
    obj->Price.SetHooked(true);
    obj->Name.SetHooked(true);
    Core::ConnectionGuard guard;
    Core::Subscribe(
        obj->Price, [&](const Core::IAttrChangedInfo&) { heard.push_back("subscriber"); }, guard.Get());
    obj->Price = 2.5;
    obj->Price = 2.5;  // the same value: nothing
    obj->Count = 3;  // not hooked
    obj->Name.Set("n");  // no subscriber
    obj->Name.SetReadOnly(true);
    obj->Name.SetModified(false);
    EXPECT_FALSE(obj->Name.HasChangeSignal());
    EXPECT_EQ(heard,
              (std::vector<std::string>{"hook Price 0", "subscriber", "hook Name 0", "hook Name 0", "hook Name 0"}));

    // Without a hook a hooked attribute still tells its subscribers.
    heard.clear();
    obj->SetAttrHook(nullptr);
    obj->Price = 4.0;
    obj->Name.Set("m");
    EXPECT_EQ(heard, (std::vector<std::string>{"subscriber"}));

    heard.clear();
    auto holder = Holder::Create();
    holder->SetAttrHook(&hook);
    holder->Main.SetHooked(true);
    holder->Items.SetHooked(true);
    auto item = Item::Create();
    holder->Main.Set(item);
    holder->Items.AddObject(item);
    holder->Items.DeleteObject(item);
    holder->Items.AddObject(item);
    holder->Items.Clear();
    EXPECT_EQ(
        heard,
        (std::vector<std::string>{"hook Main 1", "hook Items 2", "hook Items 3", "hook Items 2", "hook Items 4"}));
}

// A hook may let go of the object's last holder: the object ends only once
// the subscribers of the change have been told.
TEST_F(AttrTest, AHookThatDropsItsObjectLetsTheSubscribersHearTheChangeFirst)
{
    struct Dropper final : Core::IAttrHook {
        std::shared_ptr<Sample> held;
        void OnAttrChanged(const Core::IAttrChangedInfo&) override { held.reset(); }
    } hook;
    hook.held = Sample::Create();
    std::weak_ptr<Sample> watched = hook.held;
    hook.held->SetAttrHook(&hook);
    hook.held->Price.SetHooked(true);
    double told = 0.0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        hook.held->Price,
        [&](const Core::IAttrChangedInfo& info) {
            told = info.attr->GetDouble();
            EXPECT_FALSE(watched.expired());
        },
        guard.Get());
    Core::IAttr& price = hook.held->Price;
    price.SetDouble(7.5);
    EXPECT_EQ(told, 7.5);
    EXPECT_TRUE(watched.expired());
}

// Business objects belong to the UI thread: a write from any other thread
// ends the process at the write, listened to or not, silent or not.
TEST_F(AttrTest, AWriteFromAnotherThreadFailsLoudly)
{
    if (!COLVANE_THREAD_CHECKS)
        GTEST_SKIP() << "thread checks are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto sample = Sample::Create();
    auto holder = Holder::Create();
    auto item = Item::Create();
    holder->Items.AddObject(item);
    Watch listened(sample->Price);
    const struct {
        const char* what;
        const char* function;
        std::function<void()> write;
    } cases[] = {
        {"plain set", "PlainAttr<.*>::Set", [&] { sample->Count.Set(7); }},
        {"silent set", "PlainAttr<.*>::Set", [&] { sample->Name.Set("x", true); }},
        {"listened set", "PlainAttr<.*>::Set", [&] { sample->Price = 2.5; }},
        {"clear", "PlainAttr<.*>::Clear", [&] { sample->Title.Clear(); }},
        {"modified flag", "IAttr::Notify", [&] { sample->Price.SetModified(true); }},
        {"collection add", "AddObject", [&] { holder->Items.AddObject(Item::Create()); }},
        {"collection delete", "DeleteObject", [&] { holder->Items.DeleteObject(item); }},
        {"collection clear", "IOne2ManyAssocAttr::Clear", [&] { holder->Items.Clear(); }},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                Platform::System::SetUiThread(std::this_thread::get_id());
                c.write();  // the UI thread may
                std::thread(c.write).join();
            },
            std::string("UI thread check failed: .*") + c.function)
            << c.what;
    }
    // The UI thread itself, and every thread while no UI thread is named.
    std::thread([&] { sample->Count.Set(8); }).join();
    EXPECT_EQ(sample->Count.Get(), 8);
}

}  // namespace
