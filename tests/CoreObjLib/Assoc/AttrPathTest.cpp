// Attribute paths: resolution by names then by ids, subscription along the
// path, metadata walks and their errors.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/CoreObjLib/Assoc/AssocClasses.h"
#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/AttrSignal.h"

namespace {

using namespace AssocTest;
using Core::AttrPath;
using Core::Meta::ClassInfo;

class AttrPathTest : public ::testing::Test {
protected:
    void SetUp() override { UseAssocClasses(); }
};

TEST_F(AttrPathTest, AnEmptyLinkLeavesThePathResolvedInPart)
{
    auto position = MakePosition("ES");
    AttrPath path("Account.Number");
    EXPECT_EQ(path.GetValue(position), nullptr);
    EXPECT_EQ(path.GetResolvedPosition(), 8);
    EXPECT_EQ(path.GetIds().size(), 1u);

    auto account = Account::Create();
    account->Number = "A-1";
    position->Account.Set(account);
    Core::IAttr* number = path.GetValue(position);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number, &account->Number);
    EXPECT_EQ(path.GetResolvedPosition(), -1);
    EXPECT_EQ(path.GetIds(), (std::vector<std::uint8_t>{position->Account.GetID(), account->Number.GetID()}));

    // Resolved: later objects are walked by id.
    auto other = MakePosition("NQ");
    EXPECT_EQ(path.GetValue(other), nullptr);
    EXPECT_EQ(path.GetResolvedPosition(), -1);

    AttrPath own("Ticker");
    EXPECT_EQ(own.GetValue(position), &position->Ticker);
    EXPECT_EQ(own.ToString(), "Ticker");
    EXPECT_EQ(AttrPath(std::vector<std::uint8_t>{5, 2}).ToString(), "5.2");
}

TEST_F(AttrPathTest, GetAttrSubscribesEveryAttributeReached)
{
    auto position = MakePosition("ES");
    Core::ConnectionGuard guard;
    int calls = 0;
    AttrPath path("Account.Number");
    Core::AttrSlot slot([&](const Core::IAttrChangedInfo&) { ++calls; });
    EXPECT_EQ(path.GetAttr(position, slot.Track(guard.Get())), nullptr);
    position->Ticker = "NQ";
    EXPECT_EQ(calls, 0);

    auto account = Account::Create();
    position->Account.Set(account);  // the empty link was subscribed
    EXPECT_EQ(calls, 1);

    Core::AttrSlot again([&](const Core::IAttrChangedInfo&) { ++calls; });
    EXPECT_EQ(path.GetAttr(position, again.Track(guard.Reset())), &account->Number);
    account->Number = "A-2";
    EXPECT_EQ(calls, 2);  // the first handler's token is gone: one call only
    position->Account.Set(account);
    EXPECT_EQ(calls, 3);

    guard.Clear();
    EXPECT_FALSE(guard.HasToken());
    account->Number = "A-3";
    EXPECT_EQ(calls, 3);
}

TEST_F(AttrPathTest, MetadataWalksAndTheirErrors)
{
    auto& positionClass = ClassInfo<Position>::Instance();
    auto& accountClass = ClassInfo<Account>::Instance();
    AttrPath path("Account.Number");
    EXPECT_EQ(path.GetAttrInfo(positionClass), accountClass.GetAttrInfoByName("Number"));
    EXPECT_EQ(path.GetAttrInfo(positionClass), accountClass.GetAttrInfoByName("Number"));  // by ids

    // Resolved in part by an object walk, finished on metadata.
    AttrPath partial("Account.Number");
    partial.GetValue(MakePosition("ES"));
    EXPECT_EQ(partial.GetAttrInfo(positionClass), accountClass.GetAttrInfoByName("Number"));

    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"Ticker.Number", "Wrong attr 'Ticker' in attrpath 'Ticker.Number'"},
        {"Account.Missing", "Attribute name='Missing' not found in class 'AssocAccount'"},
        {"", "Attribute name='' not found in class 'AssocPosition'"},
        {"Account..Number", "Attribute name='' not found in class 'AssocAccount'"},
        {".Ticker", "Attribute name='' not found in class 'AssocPosition'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AttrPath bad(c.path);
        EXPECT_QV_THROW(bad.GetAttrInfo(positionClass), c.message);
        EXPECT_QV_THROW(bad.GetAttrInfo(positionClass), c.message);  // the failure is not cached
    }
}

TEST_F(AttrPathTest, ObjectWalkErrorsAreRaisedEveryTime)
{
    auto position = MakePosition("ES");
    auto account = Account::Create();  // the link is weak: held here
    position->Account.Set(account);
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"Account.Missing", "Attribute name='Missing' not found in class 'AssocAccount'"},
        {"Ticker.Number", "Not implemented on type=vtString"},
        {"Account.", "Attribute name='' not found in class 'AssocAccount'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AttrPath bad(c.path);
        EXPECT_QV_THROW(bad.GetValue(position), c.message);
        EXPECT_QV_THROW(bad.GetValue(position), c.message);
    }
}

}  // namespace
