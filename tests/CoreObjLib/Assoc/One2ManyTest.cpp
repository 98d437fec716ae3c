// Collections: lazy loading and counting through the element class's mapper,
// back references, duplicates, keyed order and the error messages.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/CoreObjLib/Assoc/AssocClasses.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrSignal.h"
#include "tests/CoreObjLib/Support/FakeMapper.h"

namespace {

using namespace AssocTest;
using Core::Meta::ClassInfo;
using TestSupport::MapperScope;

struct Watch {
    explicit Watch(Core::IAttr& attr)
    {
        Core::Subscribe(
            attr, [this](const Core::IAttrChangedInfo& info) { kinds.push_back(info.GetKind()); }, guard.Get());
    }
    Core::ConnectionGuard guard;
    std::vector<int> kinds;
};

class One2ManyTest : public ::testing::Test {
protected:
    void SetUp() override { UseAssocClasses(); }

    // Stores a position of the account without keeping it in memory.
    void Store(const std::shared_ptr<Account>& account, const std::string& ticker)
    {
        auto p = MakePosition(ticker);
        p->Account.Set(account, true);
        ASSERT_TRUE(positions->Save(p));
    }

    MapperScope positions{ClassInfo<Position>::Instance()};
};

TEST_F(One2ManyTest, CountingDoesNotLoadAndTheFirstAccessLoadsOnce)
{
    auto account = Account::Create();
    auto stranger = Account::Create();
    Store(account, "ES");
    Store(account, "NQ");
    Store(stranger, "CL");

    EXPECT_EQ(account->Positions.GetCount(), 2u);
    EXPECT_FALSE(account->Positions.IsLoaded());
    EXPECT_EQ(positions->loads, 0);
    EXPECT_EQ(positions->counts, 1);

    Watch owner(account->Positions);
    auto first = account->Positions.GetObjectAt(0);
    EXPECT_TRUE(account->Positions.IsLoaded());
    EXPECT_EQ(account->Positions.GetSize(), 2u);
    EXPECT_EQ(positions->loads, 1);
    // Loaded elements are linked back, in working mode; the owner's add hook ran.
    for (const auto& p : account->Positions) {
        EXPECT_EQ(p->Account.Get(), account);
        EXPECT_EQ(p->GetMode(), Core::bomWork);
    }
    EXPECT_EQ(account->added, (std::vector<std::string>{"ES", "NQ"}));
    EXPECT_TRUE(owner.kinds.empty());  // loading is not a change of the collection

    EXPECT_EQ(account->Positions.GetCount(), 2u);
    account->Positions.FindByOID(first->GetOID());
    EXPECT_EQ(positions->loads, 1);
    EXPECT_EQ(positions->counts, 1);
}

TEST_F(One2ManyTest, ClearingAnUnloadedEmptyCollectionKeepsItUnloaded)
{
    auto account = Account::Create();
    Store(account, "ES");
    // Held in memory: nothing; the stored element is not loaded by Clear.
    account->Positions.Clear();
    EXPECT_FALSE(account->Positions.IsLoaded());
    EXPECT_EQ(account->Positions.GetObjectAt(0)->GetClassName(), "AssocPosition");

    // A non-empty clear marks the collection loaded: storage is never read again.
    Watch watch(account->Positions);
    account->Positions.Clear();
    EXPECT_TRUE(account->Positions.IsLoaded());
    EXPECT_EQ(watch.kinds, (std::vector<int>{Core::IAttrChangedInfo::ctOne2ManyAssocCleared}));
    Store(account, "NQ");
    EXPECT_EQ(account->Positions.GetCount(), 0u);
    EXPECT_EQ(positions->loads, 1);
    EXPECT_TRUE(account->removed.empty());  // clearing runs no hook
}

TEST_F(One2ManyTest, AddingLinksBackNotifiesAndAHeldElementChangesNothing)
{
    auto account = Account::Create();
    auto es = MakePosition("ES");
    Watch watch(account->Positions);
    Watch back(es->Account);

    account->Positions.AddObject(es);
    EXPECT_EQ(es->Account.Get(), account);
    EXPECT_EQ(back.kinds, (std::vector<int>{Core::IAttrChangedInfo::ctOne2OneAssocChanged}));
    EXPECT_TRUE(account->Positions.IsModified());

    struct Case {
        const char* what;
        std::shared_ptr<Position> element;
    };
    auto twin = MakePosition("ES");
    twin->SetOID(es->GetOID());
    const Case duplicates[] = {{"the same object", es}, {"another object with its identifier", twin}};
    for (const Case& c : duplicates) {
        SCOPED_TRACE(c.what);
        account->Positions.SetModified(false);
        es->ResetModified();
        account->Positions.AddObject(c.element);
        EXPECT_EQ(account->Positions.GetSize(), 1u);
        EXPECT_FALSE(account->Positions.IsModified());
    }
    EXPECT_EQ(twin->Account.Get(), nullptr);  // no back reference either
    EXPECT_EQ(watch.kinds, (std::vector<int>{Core::IAttrChangedInfo::ctOne2ManyAssocAdded}));
    EXPECT_EQ(account->added, (std::vector<std::string>{"ES"}));

    // Silent: inserted and linked back, the collection neither marked nor notifying.
    auto nq = MakePosition("NQ");
    account->Positions.AddObject(nq, true);
    EXPECT_EQ(account->Positions.GetSize(), 2u);
    EXPECT_EQ(nq->Account.Get(), account);
    EXPECT_EQ(watch.kinds.size(), 1u);

    // Removal: by identity; the back reference stays.
    account->Positions.DeleteObject(es);
    EXPECT_EQ(watch.kinds.back(), Core::IAttrChangedInfo::ctOne2ManyAssocRemoved);
    EXPECT_EQ(es->Account.Get(), account);
    EXPECT_EQ(account->removed, (std::vector<std::string>{"ES"}));
}

TEST_F(One2ManyTest, TheErrorsLeaveTheCollectionAsItWas)
{
    auto account = Account::Create();
    auto es = MakePosition("ES");
    account->Positions.AddObject(es);
    auto twin = MakePosition("ES");
    twin->SetOID(es->GetOID());
    EXPECT_QV_THROW(account->Positions.DeleteObject(twin),
                    "Object 'AssocPosition' with OID=" + es->GetOID().ToString() + " does not exist");
    EXPECT_QV_THROW(account->Positions.GetObjectAt(1),
                    "Wrong index for object in collection:AssocAccount.Positions idx=1, size =1");
    EXPECT_QV_THROW(account->Positions.GetObjectAt(static_cast<std::size_t>(-1)),
                    "Wrong index for object in collection:AssocAccount.Positions idx=18446744073709551615, size =1");
    EXPECT_EQ(account->Positions.GetSize(), 1u);
    EXPECT_QV_THROW(account->ByTicker.GetAt(0), "Wrong index");
}

// The collection finds its elements by identifier: a held element keeps its
// identifier, whichever way a new one comes (text conversion, the XML reader,
// SetOID), so the index never keeps an entry for an object it let go.
TEST_F(One2ManyTest, AHeldElementKeepsItsIdentifier)
{
    auto account = Account::Create();
    auto es = MakePosition("ES");
    account->Positions.AddObject(es);
    const Core::Uuid held = es->GetOID();
    const Core::Uuid other = Core::Uuid::New();
    const std::string refused = "Can't change the OID of object 'AssocPosition' with OID=" + held.ToString() + " to " +
        other.ToString() + ": a collection holds it under its OID";
    EXPECT_QV_THROW(Core::AttrConverter::FromString(&es->GetAttr("OID"), other.ToString()), refused);
    EXPECT_QV_THROW(es->SetOID(other), refused);
    EXPECT_NO_THROW(es->SetOID(held));  // the same identifier changes nothing
    EXPECT_EQ(es->GetOID(), held);
    EXPECT_EQ(account->Positions.FindByOID(held), es);
    EXPECT_EQ(account->Positions.FindByOID(other), nullptr);

    // Let go, the element takes any identifier, and nothing answers for the old one.
    account->Positions.DeleteObject(es);
    es->SetOID(other);
    es.reset();
    EXPECT_EQ(account->Positions.FindByOID(held), nullptr);
    EXPECT_EQ(account->Positions.FindByOID(other), nullptr);
    auto again = MakePosition("NQ");
    again->SetOID(held);
    account->Positions.AddObject(again);
    EXPECT_EQ(account->Positions.FindByOID(held), again);

    // Cleared, or the collection gone, the elements are free again.
    account->Positions.Clear();
    EXPECT_NO_THROW(again->SetOID(other));
    auto owner = Account::Create();
    owner->Positions.AddObject(again);
    owner.reset();
    EXPECT_NO_THROW(again->SetOID(held));
}

TEST_F(One2ManyTest, AKeyedCollectionOrdersByKeyAndRefusesAHeldKey)
{
    auto account = Account::Create();
    Watch watch(account->ByTicker);
    for (const char* ticker : {"NQ", "CL", "ES"})
        account->ByTicker.AddObject(MakePosition(ticker));
    std::vector<std::string> order;
    for (std::size_t i = 0; i < account->ByTicker.GetCount(); ++i)
        order.push_back(account->ByTicker.GetObjectAt(i)->GetAttr("Ticker").GetString());
    EXPECT_EQ(order, (std::vector<std::string>{"CL", "ES", "NQ"}));

    auto other = MakePosition("ES");  // a new identifier, a held key
    account->ByTicker.AddObject(other);
    EXPECT_EQ(account->ByTicker.GetSize(), 3u);
    EXPECT_NE(account->ByTicker.FindByKey("ES"), other);
    EXPECT_EQ(account->ByTicker.FindByOID(other->GetOID()), nullptr);
    EXPECT_EQ(watch.kinds.size(), 3u);
    EXPECT_EQ(account->added, (std::vector<std::string>{"NQ", "CL", "ES"}));

    auto es = account->ByTicker.FindByKey("ES");
    EXPECT_EQ(account->ByTicker.FindByOID(es->GetOID()), es);
    EXPECT_QV_THROW(account->ByTicker.DeleteObject(other),
                    "Object 'AssocPosition' with OID=" + other->GetOID().ToString() + " does not exist");
    account->ByTicker.DeleteObject(es);
    EXPECT_EQ(account->ByTicker.GetSize(), 2u);
    EXPECT_EQ(account->removed, (std::vector<std::string>{"ES"}));
}

TEST_F(One2ManyTest, ModifiedElementsAndCollectionsWithoutStorage)
{
    auto account = Account::Create();
    auto es = MakePosition("ES");
    account->Scratch.AddObject(es, true);
    EXPECT_FALSE(account->Scratch.IsModified());
    es->Shares = 5.0;
    EXPECT_TRUE(account->Scratch.IsModified());  // through its element
    EXPECT_EQ(es->Account.Get(), nullptr);  // no back reference declared

    // Not stored: never reads storage.
    auto fresh = Account::Create();
    EXPECT_EQ(fresh->Scratch.GetCount(), 0u);
    fresh->Scratch.AddObject(es);
    EXPECT_EQ(fresh->Scratch.GetCount(), 1u);
    EXPECT_EQ(positions->loads + positions->counts, 0);
}

}  // namespace
