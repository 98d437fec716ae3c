// The persistence entry points over a class's mapper, with an in-memory
// mapper that keeps the identity rule: a row whose object is still alive
// comes back as that object.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Condition.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/Persistent/IContext.h"
#include "CoreObjLib/Persistent/IdentityCache.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/QVExcept.h"

namespace {

using namespace Core;
using namespace Core::Persistent;
using Core::Meta::ClassInfo;
using Objects = std::vector<std::shared_ptr<IBizObj>>;

class Account : public BizObjImpl<Account, BizObj> {
public:
    StringAttr<Account, 0> Name;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Name); }
};

class Preferences : public BizObjImpl<Preferences, BizObj, Meta::ClassKind::Singleton> {
public:
    StringAttr<Preferences, 0> Name;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Name); }
};

class Scratch : public BizObjImpl<Scratch, BizObj> {};  // never stored

constexpr const char* kPreferencesOid = "0000000000000000000000f1";

const Meta::ClassRow kPersistClasses[] = {
    COLVANE_CLASS_ROW(, Account, Meta::kReal, 666),
    COLVANE_CLASS_ROW(, Preferences, Meta::kReal, 0, kPreferencesOid),
    COLVANE_CLASS_ROW(, Scratch, Meta::kReal, 666),
};

// Rows of (identifier, Name) in memory. Conditions: all rows, or equality on
// the identifier (attribute 0) or on Name.
class MemoryMapper final : public IMapper {
public:
    std::map<Uuid, std::string> rows;
    int loads = 0;

    bool Save(const std::shared_ptr<IBizObj>& object) override
    {
        rows[object->GetOID()] = object->GetAttr("Name").GetString();
        cache_.Add(object);
        return true;
    }
    int Delete(const ICondition& condition) override
    {
        int deleted = 0;
        for (auto it = rows.begin(); it != rows.end();)
            if (Matches(condition, it->first, it->second)) {
                it = rows.erase(it);
                ++deleted;
            } else {
                ++it;
            }
        return deleted;
    }
    int Load(const ICondition& condition, Objects& result, int, const OrderList*) override
    {
        ++loads;
        result.clear();
        for (const auto& [oid, name] : rows) {
            if (!Matches(condition, oid, name))
                continue;
            std::shared_ptr<IBizObj> object = cache_.Find(oid);
            if (!object) {
                object = GetClassInfo()->CreateObject(oid);
                object->GetAttr("Name").SetString(name, true);
                cache_.Add(object);
            }
            result.push_back(object);
        }
        return static_cast<int>(result.size());
    }
    std::int64_t Aggregate(AggregateKind kind, std::uint8_t attrId, const ICondition& condition) override
    {
        EXPECT_EQ(kind, agCount);
        EXPECT_EQ(attrId, 0);
        std::int64_t count = 0;
        for (const auto& [oid, name] : rows)
            count += Matches(condition, oid, name);
        return count;
    }
    void Init() override {}

private:
    bool Matches(const ICondition& condition, const Uuid& oid, const std::string& name) const
    {
        if (condition.GetKind() == ICondition::ckAll)
            return true;
        const auto& byAttr = dynamic_cast<const AttrCondition&>(condition);
        EXPECT_EQ(byAttr.GetOperator(), coEqual);
        if (byAttr.GetAttrId() == 0)
            return byAttr.GetValue()->GetUuid() == oid;
        return byAttr.GetValue()->GetString() == name;
    }

    IdentityCache cache_;
};

class PersistenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Meta::RegisterProgramClasses();
        Meta::RegisterClasses(kPersistClasses);
        for (Meta::IClassInfo* info : {static_cast<Meta::IClassInfo*>(&ClassInfo<Account>::Instance()),
                                       static_cast<Meta::IClassInfo*>(&ClassInfo<Preferences>::Instance()),
                                       static_cast<Meta::IClassInfo*>(&ClassInfo<Scratch>::Instance())})
            info->Initialize();
        auto accounts = std::make_unique<MemoryMapper>();
        auto preferences = std::make_unique<MemoryMapper>();
        accounts_ = accounts.get();
        preferences_ = preferences.get();
        context_.RegisterMapper(ClassInfo<Account>::Instance(), std::move(accounts));
        context_.RegisterMapper(ClassInfo<Preferences>::Instance(), std::move(preferences));
    }
    void TearDown() override
    {
        ClassInfo<Account>::Instance().SetMapper(nullptr);
        ClassInfo<Preferences>::Instance().SetMapper(nullptr);
    }

    std::shared_ptr<Account> Stored(const std::string& name)
    {
        auto account = Account::Create();
        account->Name = name;
        EXPECT_TRUE(Save(account));
        return account;
    }

    static AttrCondition NameIs(const std::string& name)
    {
        return AttrCondition(ClassInfo<Account>::Instance().GetAttrInfoByName("Name")->GetID(), StringValue(name));
    }

    IContext context_;
    MemoryMapper* accounts_ = nullptr;
    MemoryMapper* preferences_ = nullptr;
};

TEST_F(PersistenceTest, GetObjectByCount)
{
    const auto& cls = ClassInfo<Account>::Instance();
    Objects held = {Stored("A"), Stored("B"), Stored("B"), Stored("B")};
    {
        LogCapture log;
        EXPECT_EQ(GetObject(cls, NameIs("none")), nullptr);
        EXPECT_EQ(GetObject<Account>(cls, NameIs("A")), held[0]);
        EXPECT_EQ(log.Text(), "");
    }
    LogCapture log;
    Objects all;
    LoadObjects(cls, NameIs("B"), all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(GetObject(cls, NameIs("B")), all[0]);
    std::string expected = "error|GetObject<Account> failed - wrong object count: 3:";
    for (const auto& object : all)
        expected += "[" + object->GetOID().ToString() + "]";
    EXPECT_EQ(log.Text(), expected + "\n");
}

TEST_F(PersistenceTest, LoadsGiveTheLiveObjectWithItsValuesInMemory)
{
    const auto& cls = ClassInfo<Account>::Instance();
    const Uuid oid = Stored("stored")->GetOID();  // released at once
    const AttrCondition byOid(0, UuidValue(oid));

    auto first = GetObject<Account>(cls, byOid);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name.Get(), "stored");
    EXPECT_EQ(GetObject<Account>(cls, byOid), first);
    first->Name = "changed in memory";
    auto again = GetObject<Account>(cls, byOid);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->Name.Get(), "changed in memory");

    // Once nobody holds it, the row makes a new object with the stored values.
    first.reset();
    again.reset();
    auto fresh = GetObject<Account>(cls, byOid);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Name.Get(), "stored");
    EXPECT_EQ(fresh->GetOID(), oid);
}

TEST_F(PersistenceTest, ASingletonRowFillsTheSingleton)
{
    const auto& cls = ClassInfo<Preferences>::Instance();
    preferences_->rows[cls.GetSingletonOID()] = "from disk";
    auto prefs = GetObject<Preferences>(cls, ICondition());
    EXPECT_EQ(prefs, Preferences::GetInstance());
    EXPECT_EQ(prefs->Name.Get(), "from disk");
    prefs->Name = "edited";
    EXPECT_EQ(GetObject<Preferences>(cls, ICondition())->Name.Get(), "edited");
}

TEST_F(PersistenceTest, DeleteCountAndLoadByName)
{
    const auto& cls = ClassInfo<Account>::Instance();
    auto a = Stored("A");
    auto b = Stored("B");
    Stored("B");
    EXPECT_EQ(Count(cls, ICondition()), 3);
    EXPECT_EQ(Count(cls, NameIs("B")), 2);

    EXPECT_TRUE(DeleteObject(a));
    EXPECT_FALSE(DeleteObject(a));  // no stored row any more
    EXPECT_FALSE(DeleteObject(Account::Create()));
    EXPECT_EQ(Delete(cls, NameIs("B")), 2);
    EXPECT_EQ(Count(cls, ICondition()), 0);

    Stored("C");
    Objects found = {a};
    EXPECT_EQ(LoadObjects("Account", ICondition(), found), 1u);
    ASSERT_EQ(found.size(), 1u);  // replaced, not appended
    EXPECT_EQ(found[0]->GetAttr("Name").GetString(), "C");
    EXPECT_THROW(LoadObjects("Accounts", ICondition(), found), QVExcept);
}

TEST_F(PersistenceTest, AClassWithoutMapperStoresNothing)
{
    const auto& cls = ClassInfo<Scratch>::Instance();
    auto scratch = Scratch::Create();
    Objects found = {scratch};
    EXPECT_FALSE(Save(scratch));
    EXPECT_FALSE(DeleteObject(scratch));
    EXPECT_EQ(GetObject(cls, ICondition()), nullptr);
    EXPECT_EQ(LoadObjects(cls, ICondition(), found), 0u);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(Delete(cls, ICondition()), 0);
    EXPECT_EQ(Count(cls, ICondition()), 0);
}

}  // namespace
