// Class descriptions: registration, initialisation, attribute numbering and
// lookup, processes and process calls.
#include <functional>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "tests/CoreObjLib/Support/TestModel.h"

namespace {

using Core::Meta::ClassInfo;
using Core::Meta::ClassKind;
using Core::Meta::IClassInfo;
using namespace Test;

// Classes whose initialisation must fail.
class MislabeledReal : public Core::BizObjImpl<MislabeledReal, Core::BizObj> {};
class MislabeledAbstract : public Core::BizObjImpl<MislabeledAbstract, Core::BizObj, ClassKind::Abstract> {};
class FromFinal : public Core::BizObjImpl<FromFinal, Message> {};
class NoOidSingleton : public Core::BizObjImpl<NoOidSingleton, Core::BizObj, ClassKind::Singleton> {};
class OtherSingleton : public Core::BizObjImpl<OtherSingleton, Core::BizObj, ClassKind::Singleton> {};
class DupName : public Core::BizObjImpl<DupName, Core::BizObj> {
public:
    Core::IntAttr<DupName, 0> A;
    Core::StringAttr<DupName, 1> B;
    static void DeclareAttrs(Decl& d)
    {
        d.Attr(&DupName::A, "Same");
        d.Attr(&DupName::B, "Same");
    }
};
// Two members with one index: without the check "Ticker" would read Account's value.
class SameIndex : public Core::BizObjImpl<SameIndex, Core::BizObj> {
public:
    Core::StringAttr<SameIndex, 0> Ticker;
    Core::StringAttr<SameIndex, 0> Account;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Account);
    }
};
class SkippedIndex : public Core::BizObjImpl<SkippedIndex, Core::BizObj> {
public:
    Core::StringAttr<SkippedIndex, 0> Ticker;
    Core::DoubleAttr<SkippedIndex, 2> Price;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Price);
    }
};
class SwappedIndex : public Core::BizObjImpl<SwappedIndex, Core::BizObj> {
public:
    Core::StringAttr<SwappedIndex, 1> Ticker;
    Core::DoubleAttr<SwappedIndex, 0> Price;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Price);
    }
};
// The declarations may come in an order of their own: only the members' order counts.
class DeclaredOutOfOrder : public Core::BizObjImpl<DeclaredOutOfOrder, Core::BizObj> {
public:
    Core::StringAttr<DeclaredOutOfOrder, 0> Ticker;
    Core::DoubleAttr<DeclaredOutOfOrder, 1> Price;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Ticker);
    }
};
class ShadowsParent : public Core::BizObjImpl<ShadowsParent, Futures> {
public:
    Core::StringAttr<ShadowsParent, 0> Ticker;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Ticker); }
};
// A class fed by the server: its storage said once, one attribute kept.
class ServerFed : public Core::BizObjImpl<ServerFed, Core::BizObj> {
public:
    Core::StringAttr<ServerFed, 0> Ticker;
    Core::DoubleAttr<ServerFed, 1> Price;
    Core::StringAttr<ServerFed, 2> Note;
    static void DeclareAttrs(Decl& d)
    {
        d.DefaultStorage(Core::Meta::NotStored);
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Note, Core::Meta::Stored);
    }
};
// Its last member forgotten in the declaration: no index check can see it.
class ForgetsItsLast : public Core::BizObjImpl<ForgetsItsLast, Core::BizObj> {
public:
    Core::StringAttr<ForgetsItsLast, 0> Ticker;
    Core::DoubleAttr<ForgetsItsLast, 1> Price;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Ticker); }
};

// An attribute group written once and taken by two classes, each declaring
// the group's members between its own; the group's setter hook serves both
// through each class's own member.
template <class C, int N = 0>
struct Quoted {
    Core::DoubleAttr<C, N> Bid;
    Core::DoubleAttr<C, N + 1> Ask;
    int askWrites = 0;
    bool OnSetAsk(double& stored, const double& value)
    {
        stored = value;
        ++askWrites;
        return true;
    }
    template <class D>
    static void DeclareQuotes(D& d)
    {
        COLVANE_GROUP_ATTR(d, Bid);
        COLVANE_GROUP_ATTR(d, Ask).SetSetterHook(&C::AskSet);
    }
};
class QuotedStock : public Core::BizObjImpl<QuotedStock, Core::BizObj>, public Quoted<QuotedStock> {
public:
    Core::StringAttr<QuotedStock, 2> Ticker;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        DeclareQuotes(d);
    }
    bool AskSet(double& stored, const double& value) { return OnSetAsk(stored, value); }
};
class QuotedBond : public Core::BizObjImpl<QuotedBond, Core::BizObj>, public Quoted<QuotedBond> {
public:
    Core::StringAttr<QuotedBond, 2> Isin;
    Core::IntAttr<QuotedBond, 3> Coupon;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Isin);
        COLVANE_GROUP_ATTR(d, Ask, Core::Meta::NotStored).SetSetterHook(&QuotedBond::AskSet);
        COLVANE_ATTR(d, Coupon);
        COLVANE_GROUP_ATTR(d, Bid);
    }
    bool AskSet(double& stored, const double& value) { return OnSetAsk(stored, value); }
};

// The first two rows' flags disagree with their classes, both ways.
const Core::Meta::ClassRow kFailingClasses[] = {
    COLVANE_CLASS_ROW(, MislabeledReal, Core::Meta::kAbstract, 666),
    COLVANE_CLASS_ROW(, MislabeledAbstract, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, FromFinal, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, NoOidSingleton, Core::Meta::kReal, 0),
    COLVANE_CLASS_ROW(, OtherSingleton, Core::Meta::kReal, 0),
    COLVANE_CLASS_ROW(, DupName, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, ShadowsParent, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, SameIndex, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, SkippedIndex, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, SwappedIndex, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, DeclaredOutOfOrder, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, ServerFed, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, ForgetsItsLast, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, QuotedStock, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, QuotedBond, Core::Meta::kReal, 666),
};

class ClassInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestClasses(kFailingClasses);
        InitTestClasses();
    }
};

TEST_F(ClassInfoTest, AttributeIdsFollowTheParentsInDeclarationOrder)
{
    struct Case {
        IClassInfo& cls;
        std::vector<std::string> names;  // by id
    };
    const std::vector<std::string> sample = {"OID",   "ClassName", "Name",    "Count", "Shares", "OrderID", "Price",
                                             "Money", "Moment",    "Enabled", "Curve", "Ref",    "Title",   "Coeff"};
    std::vector<std::string> child = sample;
    child.insert(child.end(), {"Comment", "Level"});
    const Case cases[] = {
        {ClassInfo<Sample>::Instance(), sample},
        {ClassInfo<SampleChild>::Instance(), child},
        {ClassInfo<SampleGrandChild>::Instance(), child},
        {ClassInfo<Futures>::Instance(), {"OID", "ClassName", "Ticker", "PriceStepPrice", "LotVolume", "Expiry"}},
        {ClassInfo<Message>::Instance(), {"OID", "ClassName", "MsgID", "Text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls.GetName());
        ASSERT_EQ(c.cls.GetAttrCount(), c.names.size());
        for (std::size_t id = 0; id < c.names.size(); ++id) {
            const Core::Meta::IAttrInfo& info = c.cls.GetAttrInfoById(static_cast<std::uint8_t>(id));
            EXPECT_EQ(info.GetName(), c.names[id]);
            EXPECT_EQ(info.GetID(), id);
            EXPECT_EQ(c.cls.GetAttrInfoByName(c.names[id]), &info);
        }
    }
}

TEST_F(ClassInfoTest, InheritedAttributesAreTheDeclaringClassesDescriptions)
{
    auto& parent = ClassInfo<Sample>::Instance();
    auto& child = ClassInfo<SampleChild>::Instance();
    for (std::uint8_t id = 0; id < parent.GetAttrCount(); ++id)
        EXPECT_EQ(&child.GetAttrInfoById(id), &parent.GetAttrInfoById(id));
    EXPECT_EQ(child.GetAttrInfoByName("Price")->GetClassInfo(), &parent);
    EXPECT_EQ(child.GetAttrInfoByName("Comment")->GetClassInfo(), &child);
    EXPECT_EQ(child.GetAttrInfoByName("OID")->GetClassInfo(), &ClassInfo<Core::BizObj>::Instance());

    const auto& oid = parent.GetAttrInfoById(0);
    const auto& className = parent.GetAttrInfoById(1);
    EXPECT_EQ(oid.GetType(), Core::vtUuid);
    EXPECT_EQ(className.GetType(), Core::vtString);
    EXPECT_TRUE(oid.IsPersistent() && className.IsPersistent());
    EXPECT_FALSE(parent.GetAttrInfoByName("Curve")->IsPersistent());
    EXPECT_EQ(parent.GetAttrInfoByName("Money")->GetType(), Core::vtDouble);
}

TEST_F(ClassInfoTest, LookupErrors)
{
    auto& child = ClassInfo<SampleChild>::Instance();
    EXPECT_EQ(&child.GetAttrInfoById(14), child.GetAttrInfoByName("Comment"));
    EXPECT_QV_THROW(child.GetAttrInfoById(16), "Attribute id=16 not found in class 'SampleChild'");
    EXPECT_QV_THROW(child.GetAttrInfoById(255), "Attribute id=255 not found in class 'SampleChild'");
    EXPECT_EQ(child.GetAttrInfoByName("Nope", false), nullptr);
    EXPECT_EQ(child.GetAttrInfoByName("price", false), nullptr);  // names are case-sensitive
    EXPECT_QV_THROW(child.GetAttrInfoByName("Nope", true), "Attribute name='Nope' not found in class 'SampleChild'");
}

TEST_F(ClassInfoTest, InitializeErrors)
{
    struct Case {
        IClassInfo& cls;
        const char* message;
    };
    const Case cases[] = {
        {ClassInfo<MislabeledReal>::Instance(), "Real class 'MislabeledReal' declared as abstract!"},
        {ClassInfo<MislabeledAbstract>::Instance(), "Abstract class 'MislabeledAbstract' declared as real!"},
        {ClassInfo<FromFinal>::Instance(),
         "Can't derive class 'FromFinal' from 'Message'. Parent class declared as final."},
        {ClassInfo<NoOidSingleton>::Instance(), "Not found oid for singleton 'NoOidSingleton'"},
        {ClassInfo<DupName>::Instance(), "Attribute 'Same' already registered for object 'DupName'"},
        {ClassInfo<ShadowsParent>::Instance(), "Attribute 'Ticker' already registered for object 'ShadowsParent'"},
        {ClassInfo<SameIndex>::Instance(),
         "Attributes 'Ticker' and 'Account' of class 'SameIndex' carry the same "
         "index 0: each attribute member needs its own"},
        {ClassInfo<SkippedIndex>::Instance(),
         "Attribute 'Price' of class 'SkippedIndex' carries index 2 but is attribute member 1 of the class (it "
         "follows 'Ticker'): indices number the attribute members from 0 in declaration order"},
        {ClassInfo<SwappedIndex>::Instance(),
         "Attribute 'Ticker' of class 'SwappedIndex' carries index 1 but is attribute member 0 of the class (index 0 "
         "belongs to 'Price'): indices number the attribute members from 0 in declaration order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_QV_THROW(c.cls.Initialize(), c.message);
        EXPECT_FALSE(c.cls.IsInitialized());
    }
}

TEST_F(ClassInfoTest, DeclarationOrderNeedNotFollowMemberOrder)
{
    auto& cls = ClassInfo<DeclaredOutOfOrder>::Instance();
    ASSERT_NO_THROW(cls.Initialize());
    auto obj = std::static_pointer_cast<DeclaredOutOfOrder>(cls.CreateObject());
    obj->Ticker = "ES";
    obj->Price = 2.5;
    EXPECT_EQ(obj->GetAttr("Ticker").GetString(), "ES");
    EXPECT_EQ(obj->GetAttr("Price").GetDouble(), 2.5);
    EXPECT_EQ(cls.GetAttrInfoByName("Price")->GetID(), 2);
}

TEST_F(ClassInfoTest, AGroupOfAttributesServesEachClassThatTakesIt)
{
    auto& stockClass = ClassInfo<QuotedStock>::Instance();
    auto& bondClass = ClassInfo<QuotedBond>::Instance();
    ASSERT_NO_THROW(stockClass.Initialize());
    ASSERT_NO_THROW(bondClass.Initialize());
    // Ids follow each class's declarations, not the group's place in the object.
    EXPECT_EQ(stockClass.GetAttrInfoByName("Ticker")->GetID(), 2);
    EXPECT_EQ(stockClass.GetAttrInfoByName("Ask")->GetID(), 4);
    EXPECT_EQ(bondClass.GetAttrInfoByName("Ask")->GetID(), 3);
    EXPECT_EQ(bondClass.GetAttrInfoByName("Bid")->GetID(), 5);
    EXPECT_FALSE(bondClass.GetAttrInfoByName("Ask")->IsPersistent());

    auto stock = std::static_pointer_cast<QuotedStock>(stockClass.CreateObject());
    auto bond = std::static_pointer_cast<QuotedBond>(bondClass.CreateObject());
    stock->Ticker = "ES";
    stock->Bid = 1.5;
    stock->Ask = 2.5;
    bond->Ask = 7.25;
    EXPECT_EQ(stock->GetAttr("Bid").GetDouble(), 1.5);
    EXPECT_EQ(stock->GetAttr("Ask").GetDouble(), 2.5);
    EXPECT_EQ(bond->GetAttr("Ask").GetDouble(), 7.25);
    EXPECT_EQ(stock->Ask.GetOwner(), stock.get());
    EXPECT_EQ(bond->Bid.GetOwner(), bond.get());
    // The group's hook reaches the object whose member was written.
    EXPECT_EQ(stock->askWrites, 1);
    EXPECT_EQ(bond->askWrites, 1);
}

TEST_F(ClassInfoTest, AnAttributeIsNamedByItsMemberAndStoredAsTheClassSays)
{
    auto& cls = ClassInfo<ServerFed>::Instance();
    ASSERT_NO_THROW(cls.Initialize());
    struct Case {
        const char* name;
        bool stored;
    };
    for (const Case& c : {Case{"Ticker", false}, Case{"Price", false}, Case{"Note", true}}) {
        SCOPED_TRACE(c.name);
        const Core::Meta::IAttrInfo* info = cls.GetAttrInfoByName(c.name, false);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->IsPersistent(), c.stored);
    }
}

#if COLVANE_ATTR_CHECKS
TEST_F(ClassInfoTest, TheFirstUseOfAnUndeclaredAttributeFails)
{
    auto& cls = ClassInfo<ForgetsItsLast>::Instance();
    ASSERT_NO_THROW(cls.Initialize());
    auto obj = std::static_pointer_cast<ForgetsItsLast>(cls.CreateObject());
    obj->Ticker = "ES";
    EXPECT_EQ(obj->Ticker.GetOwner(), obj.get());
    // Nobody subscribes to the forgotten member: a plain read or write must fail
    // on its own, whichever way it is written.
    struct Use {
        const char* what;
        std::function<void()> run;
    };
    const Use uses[] = {
        {"assigned", [&] { obj->Price = 2.5; }},
        {"set to the value it holds", [&] { obj->Price.Set(0.0); }},
        {"set silently", [&] { obj->Price.Set(3.5, true); }},
        {"read", [&] { (void)obj->Price.Get(); }},
        {"cleared", [&] { obj->Price.Clear(); }},
        {"asked for its owner", [&] { obj->Price.GetOwner(); }},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.what);
        try {
            use.run();
            ADD_FAILURE() << "an undeclared attribute was used";
        } catch (const Core::QVExcept& e) {
            const std::string text = TestSupport::MessageOf(e);
            EXPECT_NE(text.find("ForgetsItsLast, 1>' is used but its class never declared it"), std::string::npos)
                << text;
        }
    }
}
#endif

TEST_F(ClassInfoTest, SetSingletonOidErrors)
{
    struct Case {
        IClassInfo& cls;
        const char* oid;
        const char* message;
    };
    const Case cases[] = {
        {ClassInfo<Settings>::Instance(), "5162f539ae079810ee65c7b9",
         "Singleton oid already set for object class: Settings"},
        {ClassInfo<Sample>::Instance(), "5162f539ae079810ee65c7b9", "Object class Sample not a singleton"},
        {ClassInfo<OtherSingleton>::Instance(), kSettingsOid,
         "Singleton OID duplicated on class 'OtherSingleton' and 'Settings'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_QV_THROW(c.cls.SetSingletonOID(c.oid), c.message);
    }
    EXPECT_EQ(ClassInfo<Settings>::Instance().GetSingletonOID().ToString(), kSettingsOid);
    // The duplicate stays set.
    EXPECT_EQ(ClassInfo<OtherSingleton>::Instance().GetSingletonOID().ToString(), kSettingsOid);
}

TEST_F(ClassInfoTest, InitializationBringsUpTheParentsFirstOnce)
{
    auto& root = ClassInfo<Core::BizObj>::Instance();
    auto& sample = ClassInfo<Sample>::Instance();
    auto& child = ClassInfo<SampleChild>::Instance();
    auto& grandChild = ClassInfo<SampleGrandChild>::Instance();
    EXPECT_TRUE(root.IsInitialized() && sample.IsInitialized() && child.IsInitialized());

    EXPECT_EQ(grandChild.GetAncestors(), (std::vector<IClassInfo*>{&root, &sample, &child}));
    EXPECT_EQ(sample.GetDescendants(), (std::vector<IClassInfo*>{&child, &grandChild}));
    EXPECT_TRUE(grandChild.IsKindOf(sample));
    EXPECT_TRUE(grandChild.IsKindOf(grandChild));
    EXPECT_FALSE(sample.IsKindOf(child));

    sample.Initialize();  // again: nothing changes
    EXPECT_EQ(sample.GetDescendants().size(), 2u);
    EXPECT_EQ(sample.GetAttrCount(), 14u);
    EXPECT_EQ(root.GetName(), "BizObj");
    EXPECT_EQ(root.GetWideName(), L"BizObj");
    EXPECT_TRUE(root.IsAbstract());
    EXPECT_EQ(root.GetParent(), nullptr);
    EXPECT_EQ(sample.GetParent(), &root);
}

TEST_F(ClassInfoTest, FindProcessReachesAnAncestor)
{
    auto& sample = ClassInfo<Sample>::Instance();
    auto& grandChild = ClassInfo<SampleGrandChild>::Instance();
    auto onSample = MakeProcess("Refresh");
    sample.RegisterProcess(onSample);
    auto ownChild = MakeProcess("Refresh");
    ClassInfo<SampleChild>::Instance().RegisterProcess(ownChild);

    struct Case {
        IClassInfo& cls;
        const char* name;
        Core::IProcessPtr expected;
    };
    const Case cases[] = {
        {sample, "Refresh", onSample},
        {grandChild, "Refresh", ownChild},  // the nearest class that has it
        {grandChild, "Missing", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cls.FindProcess(c.name, false), c.expected) << c.cls.GetName() << " " << c.name;

    auto onGrandParent = MakeProcess("Export");
    sample.RegisterProcess(onGrandParent);
    EXPECT_EQ(grandChild.FindProcess("Export", true), onGrandParent);
    EXPECT_EQ(onGrandParent->GetObjectClassInfo(), &sample);
    EXPECT_QV_THROW(grandChild.FindProcess("Missing", true),
                    "Process 'Missing' not registered on object 'SampleGrandChild'");
}

TEST_F(ClassInfoTest, RegisteringANameTwiceKeepsTheFirstProcess)
{
    auto& cls = ClassInfo<Hooked>::Instance();
    auto first = MakeProcess("Twice");
    auto second = MakeProcess("Twice");
    cls.RegisterProcess(first);
    cls.RegisterProcess(second);
    EXPECT_EQ(cls.FindProcess("Twice"), first);
    EXPECT_EQ(second->GetObjectClassInfo(), &cls);  // set even when the name was taken
}

TEST_F(ClassInfoTest, AvailableProcessesListParentsFirstAndSkipHidden)
{
    auto& parent = ClassInfo<Instrument>::Instance();
    auto& child = ClassInfo<Futures>::Instance();
    parent.RegisterProcess(MakeProcess("Zoom"));
    parent.RegisterProcess(MakeProcess("Alpha"));
    child.RegisterProcess(MakeProcess("Buy"));
    child.RegisterProcess(MakeProcess("Secret", true));
    auto unavailable = MakeProcess("Off");
    std::static_pointer_cast<TestAction>(unavailable->GetVisualAction())->canRun = false;
    child.RegisterProcess(unavailable);

    auto names = [&](bool includeHidden, bool withParents) {
        std::vector<Core::IProcessPtr> out;
        child.GetAvailableProcesses(nullptr, {}, includeHidden, out, withParents);
        std::vector<std::string> result;
        for (const auto& p : out)
            result.push_back(p->Name.GetValueRef());
        return result;
    };
    EXPECT_EQ(names(false, true), (std::vector<std::string>{"Alpha", "Zoom", "Buy"}));
    EXPECT_EQ(names(true, true), (std::vector<std::string>{"Alpha", "Zoom", "Buy", "Secret"}));
    EXPECT_EQ(names(false, false), (std::vector<std::string>{"Buy"}));
}

TEST_F(ClassInfoTest, ProcessCallRunsTheProcessOfTheSelectedObjectsClassAndReleases)
{
    auto process = MakeProcess("Show");
    ClassInfo<Holder>::Instance().RegisterProcess(process);
    auto action = std::static_pointer_cast<TestAction>(process->GetVisualAction());
    EXPECT_EQ(action->GetProcess(), process);

    auto holder = Holder::Create();
    Core::ProcessCall call = Core::ProcessCall::ProcessCallForObject("Sample", holder, holder, 7);
    EXPECT_EQ(&call.GetClassInfo(), &ClassInfo<Holder>::Instance());
    EXPECT_TRUE(call.Run("Show"));
    EXPECT_EQ(action->runs, 1);
    EXPECT_EQ(action->lastTarget, holder);
    EXPECT_TRUE(call.selection.empty());
    EXPECT_EQ(call.target, nullptr);
    action->lastTarget.reset();

    action->canRun = false;
    Core::ProcessCall refused = Core::ProcessCall::ProcessCallForObject("Holder", holder, nullptr, 0);
    EXPECT_FALSE(refused.Run("Show"));
    EXPECT_EQ(action->runs, 1);
    EXPECT_TRUE(refused.selection.empty());
    EXPECT_EQ(refused.target, nullptr);
    action->canRun = true;

    Core::ProcessCall unknown("Holder", {}, nullptr, 0);
    EXPECT_QV_THROW(unknown.Run("Nothing"), "Process 'Nothing' not registered on object 'Holder'");
    Core::ProcessCall noClass("Unknown", {}, nullptr, 0);
    EXPECT_QV_THROW(noClass.GetClassInfo(), "Class name='Unknown' not found.");
}

TEST_F(ClassInfoTest, ProcessCallMakesItsTargetOnceOnFirstUse)
{
    Core::ProcessCall call("Futures", {}, nullptr, 0);
    EXPECT_EQ(&call.GetClassInfo(), &ClassInfo<Futures>::Instance());
    Core::IBizObjPtr first = call.GetTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&first->GetClassInfo(), &ClassInfo<Futures>::Instance());
    EXPECT_EQ(call.GetTarget(), first);

    Core::ProcessCall singleton("Settings", {}, nullptr, 0);
    EXPECT_EQ(singleton.GetTarget(), Settings::GetInstance());
}

TEST_F(ClassInfoTest, ProcessTextsDefault)
{
    auto process = MakeProcess("Close position");
    EXPECT_EQ(process->GetDisplayName(), "Close position");
    process->ScreenName = "Close";
    EXPECT_EQ(process->GetDisplayName(), "Close");

    EXPECT_EQ(process->Icon.Get(), "");  // no class on the way has an "Icon" string
    boost::property_tree::ptree element;
    boost::property_tree::ptree& icon = element.add("Strings.String", "Images/close.png");
    icon.put("<xmlattr>.name", "Icon");
    ClassInfo<Core::IProcess>::Instance().GetStrings().Load(element);
    EXPECT_EQ(process->Icon.Get(), "Images/close.png");  // found on an ancestor, then kept
    EXPECT_FALSE(process->Icon.IsModified());
    process->Icon = "own.png";
    EXPECT_EQ(process->Icon.Get(), "own.png");
}

TEST_F(ClassInfoTest, FactoryCreatesByName)
{
    auto& factory = Core::Meta::BizObjFactory::Instance();
    EXPECT_EQ(factory.FindClassInfo("Sample"), &ClassInfo<Sample>::Instance());
    EXPECT_EQ(factory.FindClassInfo("Nope", false), nullptr);
    EXPECT_QV_THROW(factory.CreateObject("Nope"), "Class name='Nope' not found.");

    const Core::Uuid oid = Core::Uuid::Parse("0123456789abcdef01234567");
    auto obj = factory.CreateObjectWithOID<Sample>("Sample", oid);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetOID(), oid);
    auto fresh = factory.CreateObject("Sample");
    EXPECT_FALSE(fresh->GetOID().IsNull());
}

}  // namespace
