// The program's table of registered classes against the documented list of
// every business class: what is there must match its documented row, and
// what is still missing is listed; a row marked as the program's own is a
// class of its own, under a name the documented list does not have.
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/Registration.h"
#include "tests/CoreObjLib/Registration/DocumentedClasses.h"

namespace {

using Core::Meta::BizObjFactory;
using Core::Meta::ClassRow;
using Core::Meta::IClassInfo;

const DocumentedClass* FindDocumented(std::string_view name)
{
    for (const DocumentedClass& c : kDocumentedClasses)
        if (name == c.name)
            return &c;
    return nullptr;
}

const ClassRow* FindRow(std::string_view name)
{
    for (const ClassRow& row : Core::Meta::ProgramClasses())
        if (name == row.name)
            return &row;
    return nullptr;
}

// Stand-ins for documented singleton classes that are not written yet, so that
// the fixed identifiers go through registration whatever is missing.
template <int N>
class StandInSingleton : public Core::BizObjImpl<StandInSingleton<N>, Core::BizObj, Core::Meta::ClassKind::Singleton> {
};

template <int... N>
std::vector<ClassRow> StandInRows(std::integer_sequence<int, N...>)
{
    using Maker = ClassRow (*)(const DocumentedClass&);
    const Maker makers[] = {[](const DocumentedClass& c) {
        return Core::Meta::Row<StandInSingleton<N>>(c.ns, c.name, c.abstract, c.priority, c.oid);
    }...};
    std::vector<ClassRow> rows;
    std::size_t next = 0;
    for (const DocumentedClass& c : kDocumentedClasses)
        if (*c.oid && !FindRow(c.name))
            rows.push_back(makers[next++](c));
    return rows;
}

class RegistrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Core::Meta::RegisterProgramClasses();
        static const std::vector<ClassRow> standIns = StandInRows(std::make_integer_sequence<int, 12>());
        Core::Meta::RegisterClasses(standIns);
    }
};

TEST_F(RegistrationTest, DocumentedListIsConsistent)
{
    std::set<std::string_view> names;
    std::set<std::string_view> oids;
    std::map<std::string_view, int> order;
    int singletons = 0;
    int priorityZero = 0;
    int abstracts = 0;
    for (const DocumentedClass& c : kDocumentedClasses) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(names.insert(c.name).second) << "duplicate name";
        EXPECT_EQ(c.order, static_cast<int>(order.size()) + 1);
        if (*c.parent) {
            ASSERT_TRUE(order.count(c.parent)) << "parent after child";
        }
        order[c.name] = c.order;
        EXPECT_TRUE(c.priority == 0 || c.priority == 666);
        if (*c.oid) {
            ++singletons;
            EXPECT_EQ(std::string_view(c.oid).size(), 24u);
            EXPECT_TRUE(oids.insert(c.oid).second) << "duplicate identifier";
            EXPECT_EQ(c.priority, 0);
            EXPECT_FALSE(c.abstract);
        }
        priorityZero += c.priority == 0;
        abstracts += c.abstract;
    }
    // The documentation's own tallies.
    EXPECT_EQ(singletons, 12);
    EXPECT_EQ(priorityZero, 29);
    EXPECT_EQ(abstracts, 9);
}

TEST_F(RegistrationTest, EveryRowMatchesItsDocumentedClassInDocumentedOrder)
{
    auto& factory = BizObjFactory::Instance();
    int lastOrder = 0;
    std::set<std::string_view> registered;
    for (const ClassRow& row : Core::Meta::ProgramClasses()) {
        SCOPED_TRACE(row.name);
        const DocumentedClass* doc = FindDocumented(row.name);
        if (row.own) {
            EXPECT_EQ(doc, nullptr) << "a class of our own under a documented name";
            IClassInfo& info = row.classInfo();
            EXPECT_EQ(factory.FindClassInfo(row.name, false), &info);
            const IClassInfo* parent = info.GetParent();
            if (parent) {
                EXPECT_TRUE(registered.count(parent->GetName())) << "parent registered after the class";
            }
            registered.insert(row.name);
            continue;
        }
        ASSERT_NE(doc, nullptr) << "not a documented class (a class of our own is marked Own())";
        EXPECT_STREQ(row.ns, doc->ns);
        EXPECT_EQ(row.isAbstract, doc->abstract);
        EXPECT_EQ(row.priority, doc->priority);
        EXPECT_STREQ(row.singletonOid ? row.singletonOid : "", doc->oid);
        EXPECT_GT(doc->order, lastOrder) << "out of the documented order";
        lastOrder = doc->order;

        IClassInfo& info = row.classInfo();
        EXPECT_EQ(factory.FindClassInfo(row.name, false), &info);
        EXPECT_EQ(factory.FindClassInfo(std::string(row.ns) + "::" + row.name, false), nullptr);
        EXPECT_EQ(info.IsAbstract(), doc->abstract);
        EXPECT_EQ(info.IsSingleton(), *doc->oid != '\0');
        const IClassInfo* parent = info.GetParent();
        EXPECT_EQ(parent ? parent->GetName() : std::string(), doc->parent);
        if (parent) {
            EXPECT_TRUE(registered.count(parent->GetName())) << "parent registered after the class";
        }
        registered.insert(row.name);
    }
}

TEST_F(RegistrationTest, ClassesNotWrittenYetAreListed)
{
    std::vector<std::string_view> missing;
    for (const DocumentedClass& c : kDocumentedClasses)
        if (!FindRow(c.name))
            missing.push_back(c.name);
    std::string list;
    for (std::string_view name : missing)
        list.append(list.empty() ? "" : " ").append(name);
    std::cout << "Documented classes not in the table yet (" << missing.size() << " of " << kDocumentedClasses.size()
              << "): " << list << '\n';
    RecordProperty("MissingClasses", list);
    std::size_t documented = 0;
    for (const ClassRow& row : Core::Meta::ProgramClasses())
        documented += !row.own;
    EXPECT_EQ(missing.size() + documented, kDocumentedClasses.size());
}

TEST_F(RegistrationTest, SingletonsCarryTheirFixedIdentifiersFoundByBareName)
{
    auto& factory = BizObjFactory::Instance();
    for (const DocumentedClass& c : kDocumentedClasses) {
        if (!*c.oid)
            continue;
        SCOPED_TRACE(c.name);
        IClassInfo* info = factory.FindClassInfo(c.name, false);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->IsSingleton());
        EXPECT_EQ(info->GetSingletonOID().ToString(), c.oid);
        EXPECT_EQ(factory.FindClassInfo(std::string(c.ns) + "::" + c.name, false), nullptr);
    }
    // The class list of the start-up log counts each class once, and every
    // class initialises: the declared abstract flags agree with the classes.
    const std::size_t standIns = StandInRows(std::make_integer_sequence<int, 12>()).size();
    EXPECT_EQ(factory.GetClassCount(), Core::Meta::ProgramClasses().size() + standIns);
    Core::Meta::RegisterProgramClasses();
    EXPECT_NO_THROW(factory.InitializeClasses());
    EXPECT_TRUE(factory.FindClassInfo("Client")->IsInitialized());
}

}  // namespace
