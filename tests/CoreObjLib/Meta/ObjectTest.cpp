// Object creation through the class description and the business-object base.
#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IRestriction.h"
#include "tests/CoreObjLib/Support/DirtyStorage.h"
#include "tests/CoreObjLib/Support/TestModel.h"

namespace {

using Core::Meta::ClassInfo;
using namespace Test;

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { InitTestClasses(); }
};

TEST_F(ObjectTest, NewObjectStateOfEveryMemberKind)
{
    auto obj = Sample::Create();
    EXPECT_EQ(obj->GetMode(), Core::bomCreated);
    EXPECT_FALSE(obj->IsModified());
    EXPECT_EQ(obj->refreshCount, 0);
    EXPECT_FALSE(obj->quoteConnection.connected());
    EXPECT_FALSE(obj->guard.HasToken());

    struct Case {
        const char* name;
        Core::ValueType type;
        bool empty;
    };
    const Case cases[] = {
        {"OID", Core::vtUuid, false},          {"ClassName", Core::vtString, false},
        {"Name", Core::vtString, true},        {"Count", Core::vtInt, true},
        {"Shares", Core::vtLong, false},  // -1
        {"OrderID", Core::vtInt64, true},      {"Price", Core::vtDouble, true},
        {"Money", Core::vtDouble, true},       {"Moment", Core::vtDateTime, true},  // not_a_date_time
        {"Enabled", Core::vtBool, false},  // true
        {"Curve", Core::vtDoubleVector, true}, {"Ref", Core::vtUuid, true},
        {"Title", Core::vtString, false},  // "strategy"
        {"Coeff", Core::vtDouble, false},  // 1.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::IAttr& attr = obj->GetAttr(c.name);
        EXPECT_EQ(attr.GetType(), c.type);
        EXPECT_EQ(attr.IsEmpty(), c.empty);
        EXPECT_FALSE(attr.IsModified());
        EXPECT_FALSE(attr.HasChangeSignal());
        EXPECT_EQ(attr.GetOwner(), obj.get());
    }
    EXPECT_TRUE(obj->Moment.GetValueRef().is_not_a_date_time());
    EXPECT_EQ(obj->Shares.Get(), -1);
    EXPECT_EQ(obj->Title.Get(), "strategy");
    EXPECT_EQ(obj->Coeff.Get(), 1.0);
    EXPECT_TRUE(obj->Ref.Get().IsNull());
    EXPECT_FALSE(obj->GetAttr("OID").IsModified() || obj->GetAttr("Title").IsReadOnly());

    auto holder = Holder::Create();
    EXPECT_EQ(holder->Main.GetType(), Core::vtOne2OneAssoc);
    EXPECT_TRUE(holder->Main.IsEmpty());
    EXPECT_TRUE(holder->Peek.IsEmpty());
    EXPECT_EQ(holder->Items.GetType(), Core::vtOne2ManyAssoc);
    EXPECT_TRUE(holder->Items.IsEmpty());
    EXPECT_FALSE(holder->Items.IsLoaded());
    EXPECT_FALSE(holder->IsModified());
}

// Storage is never zero-filled: the business-object part and every attribute
// start from their initialisers.
TEST_F(ObjectTest, NewObjectStateInDirtyStorage)
{
    TestSupport::InDirtyStorage<Sample>([](Sample& obj) {
        EXPECT_EQ(obj.GetMode(), Core::bomCreated);
        EXPECT_TRUE(obj.GetOID().IsNull());
        EXPECT_FALSE(obj.IsModified());
        EXPECT_EQ(obj.refreshCount, 0);
        EXPECT_FALSE(obj.guard.HasToken());
        for (const Core::Meta::IAttrInfo* info : obj.GetClassInfo().GetAttrInfos()) {
            SCOPED_TRACE(info->GetName());
            const Core::IAttr& attr = info->GetAttr(obj);
            EXPECT_FALSE(attr.IsModified());
            EXPECT_EQ(attr.IsReadOnly(), info->GetID() < 2);  // the identifier and class name are views
            EXPECT_FALSE(attr.HasChangeSignal());
        }
        EXPECT_EQ(obj.Name.Get(), "");
        EXPECT_EQ(obj.Count.Get(), 0);
        EXPECT_EQ(obj.Shares.Get(), -1);
        EXPECT_EQ(obj.OrderID.Get(), 0);
        EXPECT_EQ(obj.Price.Get(), 0.0);
        EXPECT_TRUE(obj.Money.IsEmpty());
        EXPECT_TRUE(obj.Moment.Get().is_not_a_date_time());
        EXPECT_TRUE(obj.Enabled.Get());
        EXPECT_TRUE(obj.Curve.Get().empty());
        EXPECT_TRUE(obj.Ref.Get().IsNull());
        EXPECT_EQ(obj.Title.Get(), "strategy");
    });
    TestSupport::InDirtyStorage<Holder>([](Holder& holder) {
        EXPECT_TRUE(holder.Main.IsEmpty());
        EXPECT_TRUE(holder.Peek.IsEmpty());
        EXPECT_EQ(holder.Items.GetSize(), 0u);
        EXPECT_FALSE(holder.Items.IsLoaded());
        EXPECT_FALSE(holder.Items.IsModified());
    });
}

#ifdef COLVANE_SANITIZE
// A member without an initialiser would hold garbage: checked builds make it
// show by filling new objects with a pattern before their constructors run.
class Unset : public Core::BizObjImpl<Unset, Core::BizObj> {
public:
    unsigned char raw[2];
};

TEST_F(ObjectTest, ChecksBuildsFillNewObjectsWithAPattern)
{
    const auto obj = ClassInfo<Unset>::MakeObject();
    EXPECT_EQ(obj->raw[0], Core::Meta::kUnsetBytePattern);
    EXPECT_EQ(obj->raw[1], Core::Meta::kUnsetBytePattern);
    EXPECT_EQ(obj->GetMode(), Core::bomCreated);
    EXPECT_EQ(obj->shared_from_this(), obj);
}
#endif

TEST_F(ObjectTest, IdentifierGivenOrFresh)
{
    const Core::Uuid given = Core::Uuid::Parse("5162f539ae079810ee64c7c7");
    struct Case {
        Core::Uuid requested;
        bool fresh;
    };
    const Case cases[] = {{Core::Uuid{}, true}, {given, false}, {given, false}};  // given twice: no check
    std::set<Core::Uuid> seen;
    for (const Case& c : cases) {
        Core::IBizObjPtr obj = ClassInfo<Sample>::Instance().CreateObject(c.requested);
        EXPECT_FALSE(obj->GetOID().IsNull());
        if (c.fresh)
            EXPECT_TRUE(seen.insert(obj->GetOID()).second);
        else
            EXPECT_EQ(obj->GetOID(), given);
        EXPECT_FALSE(obj->IsModified());
        EXPECT_EQ(obj->shared_from_this(), obj);
    }
    EXPECT_NE(Sample::Create()->GetOID(), Sample::Create()->GetOID());
}

TEST_F(ObjectTest, GivingTheIdentifierNotifiesNobody)
{
    auto obj = Sample::Create();
    int calls = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        obj->GetAttr("OID"), [&](const Core::IAttrChangedInfo&) { ++calls; }, guard.Get());
    obj->SetOID(Core::Uuid::New());
    obj->GetAttr("OID").SetUuid(Core::Uuid::New());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(obj->IsModified());
}

TEST_F(ObjectTest, SingletonsAreCreatedOnceEvenWhenTwoThreadsAskFirst)
{
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<Core::IBizObjPtr> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            got[i] = ClassInfo<Settings>::Instance().CreateObject(Core::Uuid::New());
        });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& obj : got)
        EXPECT_EQ(obj, got.front());
    EXPECT_EQ(Settings::constructed.load(), 1);
    EXPECT_EQ(got.front()->GetOID().ToString(), kSettingsOid);
    EXPECT_EQ(Settings::GetInstance(), got.front());
    EXPECT_EQ(Core::Meta::BizObjFactory::Instance().CreateObject("Settings", Core::Uuid{}), got.front());
    EXPECT_EQ(Settings::GetInstance()->PingBackIntervalMs.Get(), 5000);
}

TEST_F(ObjectTest, AbstractClassesRefuse)
{
    struct Case {
        Core::Meta::IClassInfo& cls;
        const char* message;
    };
    const Case cases[] = {
        {ClassInfo<Core::BizObj>::Instance(), "Can't create abstract class 'BizObj'"},
        {ClassInfo<Instrument>::Instance(), "Can't create abstract class 'Instrument'"},
        {ClassInfo<Core::IProcess>::Instance(), "Can't create abstract class 'IProcess'"},
        {ClassInfo<Core::VisualAction>::Instance(), "Can't create abstract class 'VisualAction'"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.cls.IsAbstract());
        EXPECT_QV_THROW(c.cls.CreateObject(Core::Uuid{}), c.message);
    }
    EXPECT_QV_THROW(Core::Meta::BizObjFactory::Instance().CreateObject("Instrument"),
                    "Can't create abstract class 'Instrument'");

    // A derived real class keeps the abstract base's initial values.
    auto futures = Futures::Create();
    EXPECT_EQ(futures->PriceStepPrice.Get(), 1.0);
    EXPECT_EQ(futures->LotVolume.Get(), 1);
    EXPECT_EQ(futures->GetClassName(), "Futures");
}

TEST_F(ObjectTest, ModeChangesCallTheHookOncePerChange)
{
    auto obj = Sample::Create();
    obj->SetMode(Core::bomCreated);
    EXPECT_EQ(obj->modeChanges, 0);
    obj->SetMode(Core::bomWork);
    obj->SetMode(Core::bomWork);
    EXPECT_EQ(obj->modeChanges, 1);
    EXPECT_EQ(obj->lastMode, Core::bomWork);
    obj->SetMode(Core::bomEdit);
    EXPECT_EQ(obj->modeChanges, 2);
    EXPECT_EQ(obj->GetMode(), Core::bomEdit);
}

TEST_F(ObjectTest, ModifiedOverAllAttributesAndResetWithoutNotification)
{
    auto obj = SampleChild::Create();
    int calls = 0;
    Core::ConnectionGuard guard;
    Core::Subscribe(
        obj->Level, [&](const Core::IAttrChangedInfo&) { ++calls; }, guard.Get());
    EXPECT_FALSE(obj->IsModified());
    obj->Level = 3;  // the last attribute of the class
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(obj->IsModified());
    obj->ResetModified();
    EXPECT_FALSE(obj->IsModified());
    EXPECT_FALSE(obj->Level.IsModified());
    EXPECT_EQ(calls, 1);
}

TEST_F(ObjectTest, GetAttrByNameAndIdReturnsTheMember)
{
    auto obj = SampleChild::Create();
    EXPECT_EQ(&obj->GetAttr("Price"), &obj->Price);
    EXPECT_EQ(&obj->GetAttr(std::uint8_t{15}), &obj->Level);
    EXPECT_EQ(obj->GetAttr("OID").GetUuid(), obj->GetOID());
    EXPECT_EQ(obj->GetAttr(std::uint8_t{1}).GetString(), "SampleChild");
    EXPECT_EQ(obj->GetAttr(std::uint8_t{1}).GetID(), 1);
    EXPECT_QV_THROW(obj->GetAttr("Nope"), "Attribute name='Nope' not found in class 'SampleChild'");
    EXPECT_QV_THROW(obj->GetAttr(std::uint8_t{16}), "Attribute id=16 not found in class 'SampleChild'");

    // Through a base pointer the same member comes back.
    Core::IBizObjPtr base = obj;
    EXPECT_EQ(&base->GetAttr("Comment"), &obj->Comment);
    EXPECT_EQ(obj->Comment.GetID(), 14);
    EXPECT_EQ(obj->Comment.GetOwner(), base.get());
}

TEST_F(ObjectTest, UserRestrictions)
{
    auto obj = Sample::Create();
    obj->userFailures = {"first", "second"};
    std::vector<std::string> messages;
    obj->CheckRestrictions(&messages);
    EXPECT_EQ(messages, obj->userFailures);
    EXPECT_QV_THROW(obj->CheckRestrictions(nullptr), "User-defined restriction failed on 'Sample':first");
    obj->userFailures.clear();
    obj->CheckRestrictions(nullptr);
}

TEST_F(ObjectTest, ClassRestrictionsRunTheAncestorsThenTheClassesThenTheObjects)
{
    auto obj = SampleChild::Create();
    obj->Count = 0;  // MinMax 1..50000 of the parent
    obj->Title = "";  // not-empty of the parent
    obj->userFailures = {"own check"};
    std::vector<std::string> messages;
    obj->GetClassInfo().CheckRestrictions(*obj, nullptr, messages);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"The value of 'Count' must be between 1.0 and 50000.0",
                                        "Value of 'Title' should not be empty",
                                        "Value of 'Comment' should not be empty", "own check"}));

    struct Case {
        int count;
        bool passes;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{50000, true}, Case{50001, false}}) {
        obj->Count = c.count;
        EXPECT_EQ(ClassInfo<Sample>::Instance().GetRestrictions().front()->Check(*obj), c.passes) << c.count;
    }
    // The grandparent's restrictions run too, the oldest ancestor's first.
    auto grandChild = SampleGrandChild::Create();
    grandChild->Count = 0;
    grandChild->Title = "";
    messages.clear();
    grandChild->GetClassInfo().CheckRestrictions(*grandChild, nullptr, messages);
    EXPECT_EQ(
        messages,
        (std::vector<std::string>{"The value of 'Count' must be between 1.0 and 50000.0",
                                  "Value of 'Title' should not be empty", "Value of 'Comment' should not be empty"}));
}

}  // namespace
