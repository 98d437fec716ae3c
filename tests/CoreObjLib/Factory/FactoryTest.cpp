// The class factory: registration order by priority, names taken first,
// start-up initialisation, and classes the server takes away at login.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/CoreObjLib/Support/TestSupport.h"
#include <spdlog/spdlog.h>

#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace {

using Core::Meta::BizObjFactory;
using Core::Meta::ClassInfo;
using Core::Meta::IClassInfo;
using Core::Meta::kAbstract;
using Core::Meta::kReal;

// The order in which classes declared their attributes, that is were initialised.
std::vector<std::string> initialised;

template <class C>
class Journaled : public Core::BizObjImpl<C, Core::BizObj> {
public:
    static void DeclareAttrs(Core::Meta::ClassDecl<C>& d) { initialised.push_back(d.GetClassInfo().GetName()); }
};

class Alpha : public Journaled<Alpha> {};
class Beta : public Journaled<Beta> {};
class Gamma : public Journaled<Gamma> {};
class Base666 : public Core::BizObjImpl<Base666, Core::BizObj, Core::Meta::ClassKind::Abstract> {
public:
    static void DeclareAttrs(Decl& d) { initialised.push_back("Base666"); }
};
class Derived0 : public Core::BizObjImpl<Derived0, Base666> {
public:
    static void DeclareAttrs(Decl& d) { initialised.push_back("Derived0"); }
};
// The errors' own class: a class is initialised once in a process, so the
// journaled ones are left to the test that watches their initialisation.
class Faulty : public Core::BizObjImpl<Faulty, Core::BizObj> {};

// Two classes registered under one name.
class TwinOne : public Core::BizObjImpl<TwinOne, Core::BizObj> {};
class TwinTwo : public Core::BizObjImpl<TwinTwo, Core::BizObj> {};

// What the server may take away, and what it may not.
class Animal : public Core::BizObjImpl<Animal, Core::BizObj, Core::Meta::ClassKind::Abstract> {};
class Dog : public Core::BizObjImpl<Dog, Animal> {};
class Puppy : public Core::BizObjImpl<Puppy, Dog> {};
class Ledger : public Core::BizObjImpl<Ledger, Core::BizObj> {};
class PetAction : public Core::BizObjImpl<PetAction, Core::VisualAction> {
public:
    void Run(Core::ProcessCall&) override {}
};
class PetPrc : public Core::BizObjImpl<PetPrc, Core::IProcess> {
public:
    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&) override { return true; }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override { return call.GetTarget(); }
};

const Core::Meta::ClassRow kClasses[] = {
    COLVANE_CLASS_ROW(, Alpha, kReal, 666),
    COLVANE_CLASS_ROW(, Beta, kReal, 666),
    COLVANE_CLASS_ROW(, Gamma, kReal, 0),
    COLVANE_CLASS_ROW(, Base666, kAbstract, 666),
    COLVANE_CLASS_ROW(, Derived0, kReal, 0),
    Core::Meta::Row<TwinOne>("", "Twin", kReal, 666),
    Core::Meta::Row<TwinTwo>("", "Twin", kReal, 0),
    COLVANE_CLASS_ROW(, Animal, kAbstract, 666),
    COLVANE_CLASS_ROW(, Dog, kReal, 666),
    COLVANE_CLASS_ROW(, Puppy, kReal, 666),
    Core::Meta::Row<Ledger>("Core", "Ledger", kReal, 0).KeptAtLogin(),  // a framework class
    COLVANE_CLASS_ROW(, PetAction, kReal, 666),
    COLVANE_CLASS_ROW(, PetPrc, kReal, 666),
};

using TestSupport::MessageOf;

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::Meta::RegisterProgramClasses();
        Core::Meta::RegisterClasses(kClasses);
    }
};

std::vector<std::string> WalkOrder(const BizObjFactory& factory)
{
    std::vector<std::string> names;
    factory.ForEachClass([&](IClassInfo& info) { names.push_back(info.GetName()); });
    return names;
}

TEST_F(FactoryTest, PriorityOrderKeepsRegistrationOrderWithinAPriority)
{
    struct Filed {
        IClassInfo& info;
        int priority;
    };
    IClassInfo& a = ClassInfo<Alpha>::Instance();
    IClassInfo& b = ClassInfo<Beta>::Instance();
    IClassInfo& g = ClassInfo<Gamma>::Instance();
    struct Case {
        std::vector<Filed> filed;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{{a, 666}, {b, 0}, {g, 666}}, {"Beta", "Alpha", "Gamma"}},
        {{{a, 0}, {b, 0}, {g, 0}}, {"Alpha", "Beta", "Gamma"}},
        {{{g, 666}, {a, 666}, {b, 0}}, {"Beta", "Gamma", "Alpha"}},
        {{{a, 666}, {b, -1}, {g, 0}}, {"Beta", "Gamma", "Alpha"}},
    };
    for (const Case& c : cases) {
        BizObjFactory factory;
        for (const Filed& f : c.filed)
            factory.RegisterClass(f.info, f.priority);
        EXPECT_EQ(WalkOrder(factory), c.order);
        EXPECT_EQ(factory.GetClassCount(), c.filed.size());
    }
}

TEST_F(FactoryTest, TheFirstClassOfANameKeepsItAndBothAreListed)
{
    struct Case {
        IClassInfo& first;
        IClassInfo& second;
    };
    IClassInfo& one = ClassInfo<TwinOne>::Instance();
    IClassInfo& two = ClassInfo<TwinTwo>::Instance();
    for (const Case& c : {Case{one, two}, Case{two, one}}) {
        BizObjFactory factory;
        factory.RegisterClass(c.first, 666);
        factory.RegisterClass(c.second, 0);
        EXPECT_EQ(factory.FindClassInfo("Twin"), &c.first);
        EXPECT_EQ(factory.GetClassCount(), 2u);
    }
    // The program's factory holds both as well; lookups give the first registered.
    EXPECT_EQ(BizObjFactory::Instance().FindClassInfo("Twin"), &one);
}

TEST_F(FactoryTest, LoadMetainfoInitialisesByPriorityParentsFirst)
{
    BizObjFactory factory;
    factory.RegisterClass(ClassInfo<Alpha>::Instance(), 666);
    factory.RegisterClass(ClassInfo<Derived0>::Instance(), 0);
    factory.RegisterClass(ClassInfo<Beta>::Instance(), 666);
    factory.RegisterClass(ClassInfo<Gamma>::Instance(), 0);
    factory.RegisterClass(ClassInfo<Base666>::Instance(), 666);
    initialised.clear();

    LogCapture log;
    spdlog::default_logger()->set_level(spdlog::level::debug);
    factory.LoadMetainfo("<?xml version=\"1.0\"?><Metainfo><!-- a note -->"
                         "<Object Class=\"Gamma\" ScreenName=\"Third\"/><Note Class=\"Beta\"/></Metainfo>");

    EXPECT_EQ(initialised, (std::vector<std::string>{"Base666", "Derived0", "Gamma", "Alpha", "Beta"}));
    // The document reaches the classes it names, after all are initialised.
    EXPECT_EQ(ClassInfo<Gamma>::Instance().GetScreenName(), "Third");
    EXPECT_EQ(ClassInfo<Beta>::Instance().GetScreenName(), "");
    EXPECT_EQ(log.Text(),
              "debug|Begin class registration (5 total)\n"
              "debug|End class registration (5 total)\n"
              "debug|Metainfo loaded.\n");
    // Initialising again changes nothing.
    factory.InitializeClasses();
    EXPECT_EQ(initialised.size(), 5u);
}

TEST_F(FactoryTest, LoadMetainfoErrors)
{
    BizObjFactory factory;
    factory.RegisterClass(ClassInfo<Faulty>::Instance(), 666);
    EXPECT_THROW(factory.LoadMetainfo("<Metainfo>"), std::exception);  // not XML
    EXPECT_THROW(factory.LoadMetainfo("<Classes/>"), std::exception);  // no root element
    EXPECT_THROW(factory.LoadMetainfo("<Metainfo><Object/></Metainfo>"), std::exception);
    try {
        factory.LoadMetainfo("<Metainfo><Object Class=\"Beta\"/></Metainfo>");
        ADD_FAILURE() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_EQ(MessageOf(e), "Class name='Beta' not found.");
    }
}

TEST_F(FactoryTest, UnregisterRemovesOnlyRegisteredDomainClasses)
{
    auto& factory = BizObjFactory::Instance();
    ClassInfo<Puppy>::Instance().Initialize();
    ClassInfo<Ledger>::Instance().Initialize();
    ClassInfo<PetAction>::Instance().Initialize();
    ClassInfo<PetPrc>::Instance().Initialize();

    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {"Nope", false},  // never registered
        {"Remote::Dog", false},  // classes are registered without their namespace
        {"BizObj", false},  // the root
        {"IProcess", false},  // framework
        {"Ledger", false},  // a class kept at login
        {"PetAction", false},  // visual action
        {"PetPrc", false},  // process
        {"Puppy", true},        {"Puppy", false},  // again: nothing left to do
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IClassInfo* before = factory.FindClassInfo(c.name, false);
        const std::size_t count = factory.GetClassCount();
        factory.UnregisterClass(c.name);
        EXPECT_EQ(factory.FindClassInfo(c.name, false), c.removed ? nullptr : before);
        EXPECT_EQ(factory.GetClassCount(), count);  // the start-up list keeps every class
    }

    try {
        factory.CreateObject("Puppy");
        ADD_FAILURE() << "no exception";
    } catch (const Core::QVExcept& e) {
        EXPECT_EQ(MessageOf(e), "Class name='Puppy' not found.");
    }
    IClassInfo& puppy = ClassInfo<Puppy>::Instance();
    for (IClassInfo* up = puppy.GetParent(); up; up = up->GetParent()) {
        SCOPED_TRACE(up->GetName());
        for (IClassInfo* d : up->GetDescendants())
            EXPECT_NE(d, &puppy);
    }
    // Its parent stays as it was, and the description still creates objects.
    EXPECT_NE(factory.CreateObject("Dog"), nullptr);
    EXPECT_NE(puppy.CreateObject(), nullptr);
}

}  // namespace
