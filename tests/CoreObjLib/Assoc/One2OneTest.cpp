// One-to-one links: notification on every set, keys, lookups through the
// target class's mapper and the live instance.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/CoreObjLib/Assoc/AssocClasses.h"
#include "CoreObjLib/AttrSignal.h"
#include "tests/CoreObjLib/Support/FakeMapper.h"

namespace {

using namespace AssocTest;
using Core::Meta::ClassInfo;
using TestSupport::MapperScope;

struct LinkWatch {
    explicit LinkWatch(Core::IAttr& attr)
    {
        Core::Subscribe(
            attr,
            [this](const Core::IAttrChangedInfo& info) {
                kinds.push_back(info.GetKind());
                if (info.GetKind() == Core::IAttrChangedInfo::ctOne2OneAssocChanged)
                    targets.push_back(static_cast<const Core::One2OneAssocChangedInfo&>(info).target.lock());
            },
            guard.Get());
    }
    Core::ConnectionGuard guard;
    std::vector<int> kinds;
    std::vector<Core::IBizObjPtr> targets;
};

class One2OneTest : public ::testing::Test {
protected:
    void SetUp() override { UseAssocClasses(); }
    MapperScope accounts{ClassInfo<Account>::Instance()};
};

TEST_F(One2OneTest, EveryNonSilentSetNotifiesAndRunsTheSetterHook)
{
    auto position = MakePosition("ES");
    auto account = Account::Create();
    LinkWatch watch(position->Account);
    position->Account.Set(account);
    position->Account.SetObject(account);  // the same target again
    position->Account.Set(account, true);  // silent: stored only
    EXPECT_EQ(watch.kinds, (std::vector<int>{1, 1}));
    EXPECT_EQ(position->setterCalls, 2);
    EXPECT_EQ(position->Account.GetKey()->GetUuid(), account->GetOID());

    position->Account.SetModified(false);
    position->Account.SetObject(nullptr, false);
    EXPECT_EQ(watch.kinds.size(), 3u);
    EXPECT_EQ(watch.targets.back(), nullptr);
    EXPECT_TRUE(position->setterSawEmpty);
    EXPECT_TRUE(position->Account.IsModified());
    EXPECT_EQ(position->Account.GetKey(), nullptr);
    EXPECT_QV_THROW(position->Account.GetChecked(),
                    "Empty assoc called in attribute AssocPosition.Account:" + position->GetOID().ToString());
    EXPECT_QV_THROW(position->Account.SetObject(position),
                    "Object of class 'AssocPosition' can't be linked by "
                    "attribute AssocPosition.Account");
}

TEST_F(One2OneTest, SetKeyIsSilentAndTheNextReadFindsTheKeyedObject)
{
    auto held = Account::Create();
    auto other = Account::Create();
    ASSERT_TRUE(accounts->Save(other));
    auto position = MakePosition("ES");
    position->Account.Set(held, true);
    LinkWatch watch(position->Account);

    position->Account.SetKey(Core::UuidValue(other->GetOID()));
    EXPECT_TRUE(watch.kinds.empty());
    EXPECT_FALSE(position->Account.IsModified());
    EXPECT_EQ(position->setterCalls, 0);
    EXPECT_EQ(position->Account.Get(), other);  // the live instance, not the linked one
    EXPECT_EQ(accounts->loads, 1);
    EXPECT_EQ(position->Account.Get(), other);  // cached in the link
    EXPECT_EQ(accounts->loads, 1);
}

TEST_F(One2OneTest, AWeakLinkReloadsAReleasedTargetByKey)
{
    auto position = MakePosition("ES");
    Core::Uuid id;
    {
        auto account = Account::Create();
        account->Number = "A-1";
        ASSERT_TRUE(accounts->Save(account));
        position->Account.Set(account);
        id = account->GetOID();
        account->Number = "in memory";
        EXPECT_EQ(position->Account.Get()->Number.Get(), "in memory");  // held: the same instance
    }
    // Released by everyone: read again from storage, as a new object.
    auto reloaded = position->Account.Get();
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetOID(), id);
    EXPECT_EQ(reloaded->Number.Get(), "A-1");
}

TEST_F(One2OneTest, KeysOfAnotherAttributeAndMissingTargets)
{
    auto account = Account::Create();
    account->Number = "A-7";
    ASSERT_TRUE(accounts->Save(account));
    auto position = MakePosition("ES");
    EXPECT_EQ(position->ByNumber.GetKeyType(), Core::vtString);
    position->ByNumber.SetKey(Core::StringValue("A-7"));
    EXPECT_EQ(position->ByNumber.Get(), account);

    // A key that matches nothing stays stored and is asked for on every read.
    position->ByNumber.SetKey(Core::StringValue("none"));
    const int before = accounts->loads;
    EXPECT_TRUE(position->ByNumber.IsEmpty());
    EXPECT_EQ(position->ByNumber.GetObject(), nullptr);
    EXPECT_EQ(accounts->loads, before + 2);
    EXPECT_EQ(position->ByNumber.GetKey()->GetString(), "none");

    // Neither key nor link: GetKey stores nothing.
    auto fresh = MakePosition("NQ");
    EXPECT_EQ(fresh->Account.GetKey(), nullptr);
    EXPECT_EQ(fresh->Account.GetKey(), nullptr);
}

TEST_F(One2OneTest, ANotStoredAssociationNeverReadsStorageAndTheGetterHookMayFillIn)
{
    auto account = Account::Create();
    ASSERT_TRUE(accounts->Save(account));
    auto position = MakePosition("ES");
    position->Memo.SetKey(Core::UuidValue(account->GetOID()));
    EXPECT_EQ(position->Memo.Get(), nullptr);
    EXPECT_EQ(accounts->loads, 0);

    position->substitute = Account::Create();
    EXPECT_EQ(position->Memo.Get(), position->substitute);
    position->substitute.reset();
    EXPECT_NE(position->Memo.Get(), nullptr);  // kept in the (strong) link
}

TEST_F(One2OneTest, SetModifiedResolvesAStoredKeyBeforeNotifying)
{
    auto account = Account::Create();
    ASSERT_TRUE(accounts->Save(account));
    auto position = MakePosition("ES");
    position->Account.SetKey(Core::UuidValue(account->GetOID()));
    LinkWatch watch(position->Account);
    position->Account.SetModified(true);
    ASSERT_EQ(watch.targets.size(), 1u);
    EXPECT_EQ(watch.targets.front(), account);
    EXPECT_EQ(accounts->loads, 1);
}

}  // namespace
