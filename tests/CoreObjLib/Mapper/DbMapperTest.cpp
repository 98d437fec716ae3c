// The database mapper on real database files: inserting and updating through
// the identity cache, loading, polymorphic rows, links, children, aggregates.
#include <algorithm>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreObjLib/Condition.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "tests/CoreObjLib/Support/TestModel.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Persistent/SQLite/DbMapper.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"

using namespace Test;
using namespace Core;
using boost::posix_time::time_from_string;
using Core::Persistent::DbMapper;
using Core::Persistent::IMapper;
using Core::Persistent::OrderList;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

template <class T>
IMapper& MapperOf()
{
    return *Meta::ClassInfo<T>::Instance().GetMapper();
}

template <class T>
std::vector<std::shared_ptr<T>> LoadAll(const ICondition& condition = ICondition(), const OrderList* order = nullptr,
                                        int limit = -1)
{
    std::vector<IBizObjPtr> found;
    MapperOf<T>().Load(condition, found, limit, order);
    std::vector<std::shared_ptr<T>> typed;
    for (const auto& obj : found)
        typed.push_back(std::dynamic_pointer_cast<T>(obj));
    return typed;
}

class Mapper : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenDatabase(context, path);
        rawDb = std::make_unique<PersistTest::RawDb>(path);
    }
    void TearDown() override { CloseDatabase(context); }

    std::string Row(const std::string& sql) { return rawDb->Query(sql); }

    PersistTest::TempDir dir;
    std::string path = dir.File("mapper.sqlite");
    std::unique_ptr<TestDbContext> context;
    std::unique_ptr<PersistTest::RawDb> rawDb;
};

std::shared_ptr<Deal> MakeDeal(const std::string& name)
{
    auto deal = Deal::Create();
    deal->Name = name;
    deal->Count = 42;
    deal->Shares = -7;
    deal->OrderID = std::int64_t{1} << 50;
    deal->Price = 0.1;
    deal->Money = Decimal6::FromDouble(12.345678, Core::Decimal6::OutOfRange::Saturate);
    deal->Moment = time_from_string("2024-02-29 09:05:07.250");
    deal->Enabled = true;
    deal->Ref = Uuid::New();
    deal->Scratch = "memory only";
    deal->Side.SetValueId(1);
    return deal;
}

}  // namespace

TEST_F(Mapper, InsertsWhatIsNewAndUpdatesOnlyWhatChanged)
{
    auto deal = MakeDeal("first");
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    EXPECT_FALSE(deal->Name.IsModified());
    EXPECT_FALSE(deal->Moment.IsModified());
    EXPECT_TRUE(deal->Scratch.IsModified());  // not stored, not written
    const std::string oid = deal->GetOID().ToString();
    EXPECT_EQ(Row("select * from Deal"),
              oid + "|first|42|-7|1125899906842624|0.1|12.345678|2024-02-29 09:05:07|1|" + deal->Ref.Get().ToString() +
                  "|Sell 'short'\n");

    // Someone else changes the name; only the modified price is written.
    rawDb->Exec("update Deal set Name='changed elsewhere'");
    deal->Price = 2.5;
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    EXPECT_FALSE(deal->Price.IsModified());
    EXPECT_EQ(Row("select Name, Price from Deal"), "changed elsewhere|2.5\n");
    EXPECT_EQ(Row("select count(*) from Deal"), "1\n");

    // Nothing modified: nothing written, success.
    rawDb->Exec("update Deal set Price=3");
    EXPECT_TRUE(MapperOf<Deal>().Save(deal));
    EXPECT_EQ(Row("select Price from Deal"), "3.0\n");
}

TEST_F(Mapper, EveryValueTypeIsReadBackSilently)
{
    // A name past the short-string size, with a zero byte inside it.
    const std::string name = std::string("a name longer than a short string") + '\0' + "and after it";
    auto deal = MakeDeal(name);
    deal->Moment = time_from_string("2024-02-29 00:00:00");
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    const Uuid oid = deal->GetOID();
    const Uuid ref = deal->Ref.Get();
    deal.reset();

    auto loaded = LoadAll<Deal>();
    ASSERT_EQ(loaded.size(), 1u);
    auto& back = *loaded[0];
    EXPECT_EQ(back.GetOID(), oid);
    EXPECT_EQ(back.Name.Get(), name);
    EXPECT_EQ(back.Count.Get(), 42);
    EXPECT_EQ(back.Shares.Get(), -7);
    EXPECT_EQ(back.OrderID.Get(), std::int64_t{1} << 50);
    EXPECT_EQ(back.Price.Get(), 0.1);
    EXPECT_EQ(back.Money.Get(), Decimal6::FromDouble(12.345678, Core::Decimal6::OutOfRange::Saturate));
    EXPECT_EQ(back.Moment.Get(), time_from_string("2024-02-29 00:00:00"));
    EXPECT_TRUE(back.Enabled.Get());
    EXPECT_EQ(back.Ref.Get(), ref);
    EXPECT_EQ(back.Scratch.Get(), "");
    EXPECT_EQ(back.Side.GetValueId(), 1);
    EXPECT_FALSE(back.IsModified());
}

TEST_F(Mapper, NullColumnsLeaveDatesAndIdentifiersUnset)
{
    const Uuid oid = Uuid::New();
    rawDb->Exec("insert into Deal(OID) values('" + oid.ToString() + "')");
    auto loaded = LoadAll<Deal>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded[0]->Moment.Get().is_not_a_date_time());
    EXPECT_TRUE(loaded[0]->Ref.Get().IsNull());
    EXPECT_EQ(loaded[0]->Name.Get(), "");
    EXPECT_EQ(loaded[0]->Shares.Get(), 0);
}

TEST_F(Mapper, LoadReturnsTheLiveObjectWithItsValues)
{
    auto deal = MakeDeal("stored");
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    deal->Name = "in memory";

    auto loaded = LoadAll<Deal>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], deal);
    EXPECT_EQ(loaded[0]->Name.Get(), "in memory");

    const Uuid oid = deal->GetOID();
    deal.reset();
    loaded.clear();
    loaded = LoadAll<Deal>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetOID(), oid);
    EXPECT_EQ(loaded[0]->Name.Get(), "stored");
    // ...and that object is live from now on.
    EXPECT_EQ(LoadAll<Deal>()[0], loaded[0]);
}

TEST_F(Mapper, RowsAreReadIntoTheAttributesOfAClassWhoseBusinessPartIsNotItsFirstBase)
{
    std::vector<Uuid> oids;
    for (int i = 0; i < 3; ++i) {
        auto tagged = Tagged::Create();
        tagged->Name = "row " + std::to_string(i);
        tagged->Qty = 10 + i;
        ASSERT_TRUE(MapperOf<Tagged>().Save(tagged));
        oids.push_back(tagged->GetOID());
    }
    // Twice: the first load learns where the attributes lie, the second reuses it.
    for (int pass = 0; pass < 2; ++pass) {
        auto loaded = LoadAll<Tagged>();
        ASSERT_EQ(loaded.size(), 3u);
        for (const auto& t : loaded) {
            const auto i = std::find(oids.begin(), oids.end(), t->GetOID()) - oids.begin();
            ASSERT_LT(i, 3);
            EXPECT_EQ(t->Name.Get(), "row " + std::to_string(i));
            EXPECT_EQ(t->Qty.Get(), 10 + i);
            EXPECT_EQ(t->mark, 7);
            EXPECT_FALSE(t->IsModified());
        }
    }
}

TEST_F(Mapper, OneBadStoredValueCostsOnlyThatAttribute)
{
    const Uuid bad = Uuid::New();
    const Uuid good = Uuid::New();
    rawDb->Exec("insert into Deal(OID, Name, Moment, Shares, Side) values('" + bad.ToString() +
                "', 'bad date', '2024-02-30 10:00:00', 5, 'Hold')");
    rawDb->Exec("insert into Deal(OID, Name, Moment) values('not an identifier', 'bad oid', '2024-01-01 00:00:00')");
    rawDb->Exec("insert into Deal(OID, Name, Moment) values('" + good.ToString() + "', 'good', '2024-01-01 10:00:00')");

    LogCapture log;
    const OrderList byName{{2, true}};
    auto loaded = LoadAll<Deal>(ICondition(), &byName);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->Name.Get(), "bad date");
    EXPECT_TRUE(loaded[0]->Moment.Get().is_not_a_date_time());
    EXPECT_EQ(loaded[0]->Shares.Get(), 5);
    EXPECT_EQ(loaded[1]->GetOID(), good);
    EXPECT_EQ(loaded[1]->Moment.Get(), time_from_string("2024-01-01 10:00:00"));
    EXPECT_THAT(log.Text(), HasSubstr("error|Can't read Deal.Moment of " + bad.ToString() + ":"));
    EXPECT_THAT(log.Text(), HasSubstr("error|Can't read Deal.Side of " + bad.ToString() + ":"));
    EXPECT_THAT(log.Text(), HasSubstr("Value 'Hold' not register for attribute 'Side'"));
    EXPECT_THAT(log.Text(), HasSubstr("error|Row OID='not an identifier' of [Deal] skipped: "));
}

TEST_F(Mapper, FailedWritesKeepTheirModifiedFlags)
{
    auto deal = MakeDeal("kept");
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    const std::string oid = deal->GetOID().ToString();

    rawDb->Exec("CREATE TRIGGER frozen BEFORE UPDATE ON Deal BEGIN SELECT RAISE(ABORT, 'frozen'); END");
    deal->Price = 9.5;
    {
        LogCapture log;
        EXPECT_FALSE(MapperOf<Deal>().Save(deal));
        EXPECT_THAT(log.Text(), HasSubstr("frozen"));
        EXPECT_THAT(log.Text(), HasSubstr("error|Update failed: Deal:" + oid));
    }
    EXPECT_TRUE(deal->Price.IsModified());

    rawDb->Exec("DROP TRIGGER frozen");
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    EXPECT_FALSE(deal->Price.IsModified());
    EXPECT_EQ(Row("select Price from Deal"), "9.5\n");

    // A twin of a released object is new to the cache: its insert fails on
    // the key, is reported, and keeps the twin's flags.
    const Uuid id = deal->GetOID();
    deal.reset();
    auto twin = MakeDeal("twin");
    twin->SetOID(id);
    LogCapture log;
    EXPECT_FALSE(MapperOf<Deal>().Save(twin));
    EXPECT_THAT(log.Text(), HasSubstr("UNIQUE constraint failed"));
    EXPECT_THAT(log.Text(), HasSubstr("error|Insert failed: Deal:" + oid));
    EXPECT_TRUE(twin->Name.IsModified());
    EXPECT_EQ(Row("select Name from Deal"), "kept\n");
}

TEST_F(Mapper, AnUpdateThatFindsNoRowWritesTheWholeObjectAgain)
{
    auto deal = MakeDeal("resurrected");
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    EXPECT_EQ(MapperOf<Deal>().Delete(ICondition()), 1);

    deal->Price = 7.0;
    LogCapture log;
    EXPECT_TRUE(MapperOf<Deal>().Save(deal));
    EXPECT_THAT(log.Text(), HasSubstr("Row not found on update, inserting: Deal:" + deal->GetOID().ToString()));
    EXPECT_EQ(Row("select Name, Price, Count from Deal"), "resurrected|7.0|42\n");
}

TEST_F(Mapper, LimitAndOrder)
{
    std::vector<std::shared_ptr<Deal>> kept;
    for (const char* name : {"b", "c", "a"}) {
        kept.push_back(MakeDeal(name));
        ASSERT_TRUE(MapperOf<Deal>().Save(kept.back()));
    }
    const OrderList descending{{2, false}};
    auto loaded = LoadAll<Deal>(ICondition(), &descending, 2);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->Name.Get(), "c");
    EXPECT_EQ(loaded[1]->Name.Get(), "b");

    // The result list is replaced, not appended to.
    std::vector<IBizObjPtr> found{Deal::Create()};
    EXPECT_EQ(MapperOf<Deal>().Load(AttrCondition(2, StringValue("a")), found), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], kept[2]);
}

TEST_F(Mapper, Aggregates)
{
    EXPECT_EQ(MapperOf<Deal>().Aggregate(Persistent::agCount, 0, ICondition()), 0);
    EXPECT_EQ(MapperOf<Deal>().Aggregate(Persistent::agMax, 4, ICondition()), 0);  // NULL

    std::vector<std::shared_ptr<Deal>> kept;
    for (int shares : {5, -3, 12}) {
        kept.push_back(MakeDeal("n"));
        kept.back()->Shares = shares;
        ASSERT_TRUE(MapperOf<Deal>().Save(kept.back()));
    }
    kept.back()->Name = "other";
    ASSERT_TRUE(MapperOf<Deal>().Save(kept.back()));

    auto& m = MapperOf<Deal>();
    const AttrCondition named(2, StringValue("n"));
    EXPECT_EQ(m.Aggregate(Persistent::agCount, 0, ICondition()), 3);
    EXPECT_EQ(m.Aggregate(Persistent::agCount, 0, named), 2);
    EXPECT_EQ(m.Aggregate(Persistent::agMin, 4, ICondition()), -3);
    EXPECT_EQ(m.Aggregate(Persistent::agMax, 4, ICondition()), 12);
    EXPECT_EQ(m.Aggregate(Persistent::agMax, 4, named), 5);
    EXPECT_EQ(m.Aggregate(Persistent::agMax, 5, ICondition()), std::int64_t{1} << 50);

    LogCapture log;
    EXPECT_EQ(m.Aggregate(Persistent::agCount, 99, ICondition()), 0);
    EXPECT_EQ(m.Aggregate(Persistent::agCount, 1, ICondition()), 0);  // a final class stores no ClassName
    EXPECT_EQ(m.Aggregate(static_cast<Persistent::AggregateKind>(5), 0, ICondition()), 0);
    EXPECT_THAT(log.Text(), HasSubstr("Attr 99 not found"));
    EXPECT_THAT(log.Text(), HasSubstr("Attr 1 not found"));
    EXPECT_THAT(log.Text(), HasSubstr("Function 5 not implemented"));
}

TEST_F(Mapper, FailuresAreLoggedAndGiveNeutralResults)
{
    std::vector<IBizObjPtr> found{Deal::Create()};
    LogCapture log;
    // A failure while rendering leaves the list as it was.
    EXPECT_EQ(MapperOf<Deal>().Load(AttrCondition(3, IntValue(1)), found), 0);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(MapperOf<Deal>().Delete(AttrCondition(2, StringValue("x"), 9)), 0);
    rawDb->Exec("DROP TABLE Deal");
    EXPECT_EQ(MapperOf<Deal>().Load(ICondition(), found), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_THAT(log.Text(), HasSubstr("AttrType=vtInt not implemented"));
    EXPECT_THAT(log.Text(), HasSubstr("Unknown operator id=9"));
    EXPECT_THAT(log.Text(), HasSubstr("no such table"));
}

// ---- statements kept across uses -------------------------------------------------

TEST_F(Mapper, AContextClosedAndOpenedAgainKeepsLoadingAndSaving)
{
    auto first = MakeDeal("before");
    ASSERT_TRUE(MapperOf<Deal>().Save(first));
    ASSERT_EQ(LoadAll<Deal>().size(), 1u);
    ASSERT_NO_THROW(context->Close());
    ASSERT_NO_THROW(context->Open());
    auto second = MakeDeal("after");
    ASSERT_TRUE(MapperOf<Deal>().Save(second));
    second->Price = 4.25;
    ASSERT_TRUE(MapperOf<Deal>().Save(second));
    EXPECT_EQ(Row("select Name, Price from Deal order by Name"), "after|4.25\nbefore|0.1\n");
    EXPECT_EQ(LoadAll<Deal>().size(), 2u);
}

TEST_F(Mapper, LoadsFollowColumnsThatASchemaChangeMoved)
{
    auto deal = MakeDeal("moved");
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    const Uuid oid = deal->GetOID();
    deal.reset();
    ASSERT_EQ(LoadAll<Deal>().size(), 1u);  // the load statement and its columns are known now

    // The same columns in another order, as a rebuilt table has them.
    rawDb->Exec("CREATE TABLE D2 ([Price] DOUBLE, [Side] text, [Name] text, [OID] text PRIMARY KEY NOT NULL,"
                " [Count] integer, [Shares] integer, [OrderID] integer, [Money] DOUBLE, [Moment] DATETIME,"
                " [Enabled] BOOL, [Ref] text);"
                "INSERT INTO D2 SELECT Price, Side, Name, OID, Count, Shares, OrderID, Money, Moment, Enabled, Ref"
                " FROM Deal; DROP TABLE Deal; ALTER TABLE D2 RENAME TO Deal;");
    auto loaded = LoadAll<Deal>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetOID(), oid);
    EXPECT_EQ(loaded[0]->Name.Get(), "moved");
    EXPECT_EQ(loaded[0]->Price.Get(), 0.1);
    EXPECT_EQ(loaded[0]->Count.Get(), 42);
    EXPECT_EQ(loaded[0]->Side.GetValueId(), 1);
}

TEST_F(Mapper, StatementsServeAgainAfterAUnitOfWorkWasRolledBack)
{
    auto deal = MakeDeal("rolled back");
    {
        Persistent::WorkUnit work(context.get());
        ASSERT_TRUE(MapperOf<Deal>().Save(deal));
        deal->Price = 1.5;
        ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    }  // left without Commit
    EXPECT_EQ(Row("select count(*) from Deal"), "0\n");
    // The live object's row is gone: its next save writes it whole again.
    deal->Price = 2.5;
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    EXPECT_EQ(Row("select Name, Price from Deal"), "rolled back|2.5\n");
}

TEST_F(Mapper, AFailedSaveInsideTheCallersTransactionLeavesNothingOfItsOwnAndTheRestCommits)
{
    // The triggers write a row of their own and then refuse: a save that
    // failed half-way would leave that row, or its own, behind.
    rawDb->Exec("CREATE TABLE Audit (What text)");
    rawDb->Exec("CREATE TRIGGER refuseInsert AFTER INSERT ON Deal WHEN NEW.Name = 'refused' BEGIN"
                " INSERT INTO Audit VALUES ('insert'); SELECT RAISE(ABORT, 'refused'); END");
    rawDb->Exec("CREATE TRIGGER refuseUpdate AFTER UPDATE ON Deal WHEN NEW.Price < 0 BEGIN"
                " INSERT INTO Audit VALUES ('update'); SELECT RAISE(ABORT, 'refused'); END");
    auto kept = MakeDeal("kept");
    auto refused = MakeDeal("refused");
    auto after = MakeDeal("after");
    {
        LogCapture log;
        Persistent::WorkUnit work(context.get());
        ASSERT_TRUE(MapperOf<Deal>().Save(kept));
        EXPECT_FALSE(MapperOf<Deal>().Save(refused));
        kept->Price = -1.0;
        EXPECT_FALSE(MapperOf<Deal>().Save(kept));
        kept->Price = 3.5;
        ASSERT_TRUE(MapperOf<Deal>().Save(kept));
        ASSERT_TRUE(MapperOf<Deal>().Save(after));
        work.Commit();
        EXPECT_THAT(log.Text(), HasSubstr("Insert failed: Deal:" + refused->GetOID().ToString()));
        EXPECT_THAT(log.Text(), HasSubstr("Update failed: Deal:" + kept->GetOID().ToString()));
    }
    EXPECT_EQ(Row("select Name, Price from Deal order by Name"), "after|0.1\nkept|3.5\n");
    EXPECT_EQ(Row("select count(*) from Audit"), "0\n");
    EXPECT_TRUE(refused->Name.IsModified());
}

// ---- hierarchies and links ----------------------------------------------------

TEST_F(Mapper, ClassesOfOneHierarchyShareATableAndRowsComeBackAsTheirClass)
{
    auto future = Futures::Create();
    future->Ticker = "RTS-3.24";
    future->Expiry = time_from_string("2024-03-21 18:45:00");
    auto option = OptionContract::Create();
    option->Ticker = "RTS-3.24C100000";
    option->Strike = 100000;
    option->Underlying.Set(future);
    ASSERT_TRUE(Persistent::Save(future));
    ASSERT_TRUE(Persistent::Save(option));

    // The option's link is stored as the ticker its declaration keys it by.
    EXPECT_EQ(Row("select ClassName, Ticker, Underlying from Instrument order by Ticker"),
              "Futures|RTS-3.24|NULL\nOptionContract|RTS-3.24C100000|RTS-3.24\n");

    const Uuid optionId = option->GetOID();
    option.reset();
    rawDb->Exec("insert into Instrument(OID, ClassName, Ticker) values('" + Uuid::New().ToString() + "', 'Gone', 'X')");
    LogCapture log;
    auto all = LoadAll<Instrument>(ICondition(), nullptr);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_THAT(log.Text(), HasSubstr("No mapper for class 'Gone'"));
    EXPECT_EQ(all[0], future);  // the live one
    auto loadedOption = std::dynamic_pointer_cast<OptionContract>(all[1]);
    ASSERT_TRUE(loadedOption);
    EXPECT_EQ(loadedOption->GetOID(), optionId);
    EXPECT_EQ(loadedOption->Strike.Get(), 100000);
    EXPECT_EQ(loadedOption->Ticker.Get(), "RTS-3.24C100000");
    EXPECT_FALSE(loadedOption->Underlying.IsModified());
    // The key finds the live underlying.
    EXPECT_EQ(loadedOption->Underlying.Get(), future);
    // The mapper of a subclass reads the same table.
    EXPECT_EQ(LoadAll<OptionContract>().size(), 2u);
}

TEST_F(Mapper, ARowNamingAClassStoredInAnotherTableIsSkipped)
{
    // A damaged row may name any stored class: its object, built or live,
    // would reach whoever asked for instruments as one of them.
    auto deal = MakeDeal("elsewhere");
    ASSERT_TRUE(MapperOf<Deal>().Save(deal));
    auto future = Futures::Create();
    future->Ticker = "Si-6.24";
    ASSERT_TRUE(Persistent::Save(future));
    const std::string dealId = deal->GetOID().ToString();
    const std::string strayId = Uuid::New().ToString();
    rawDb->Exec("insert into Instrument(OID, ClassName, Ticker) values('" + dealId + "', 'Deal', 'X')");
    rawDb->Exec("insert into Instrument(OID, ClassName, Ticker) values('" + strayId + "', 'Deal', 'Y')");

    LogCapture log;
    std::vector<IBizObjPtr> found;
    EXPECT_EQ(MapperOf<Instrument>().Load(ICondition(), found), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], future);
    for (const std::string& oid : {dealId, strayId})
        EXPECT_THAT(log.Text(), HasSubstr("Row OID='" + oid + "' of [Instrument] skipped: "));
    EXPECT_THAT(log.Text(), HasSubstr("Class 'Deal' is not stored in [Instrument]"));
    EXPECT_EQ(deal->Name.Get(), "elsewhere");
}

TEST_F(Mapper, ChildrenAreSavedWithTheirParent)
{
    auto future = Futures::Create();
    future->Ticker = "Si-6.24";
    ASSERT_TRUE(Persistent::Save(future));

    auto basket = Basket::Create();
    basket->Name = "hedge";
    for (int qty : {1, -2}) {
        auto leg = Leg::Create();
        leg->Qty = qty;
        leg->Instrument.Set(future);
        basket->Legs.AddObject(leg);
    }
    ASSERT_TRUE(Persistent::Save(basket));
    const std::string owner = basket->GetOID().ToString();
    const std::string instrument = future->GetOID().ToString();
    EXPECT_EQ(Row("select Owner, Instrument, Qty from Leg order by Qty"),
              owner + "|" + instrument + "|-2\n" + owner + "|" + instrument + "|1\n");

    // Only modified children are written.
    auto first = std::static_pointer_cast<Leg>(basket->Legs.GetObjectAt(0));
    auto second = std::static_pointer_cast<Leg>(basket->Legs.GetObjectAt(1));
    rawDb->Exec("update Leg set Qty=100 where OID='" + second->GetOID().ToString() + "'");
    first->Qty = 5;
    ASSERT_TRUE(Persistent::Save(basket));
    EXPECT_EQ(Row("select Qty from Leg order by Qty"), "5\n100\n");

    // A child that cannot be written fails the save and stays modified.
    auto third = Leg::Create();
    third->Qty = 3;
    basket->Legs.AddObject(third);
    rawDb->Exec("CREATE TRIGGER full BEFORE INSERT ON Leg BEGIN SELECT RAISE(ABORT, 'full'); END");
    {
        LogCapture log;
        EXPECT_FALSE(Persistent::Save(basket));
        EXPECT_THAT(log.Text(), HasSubstr("Insert failed: Leg:" + third->GetOID().ToString()));
    }
    EXPECT_TRUE(third->IsModified());
    rawDb->Exec("DROP TRIGGER full");
    EXPECT_TRUE(Persistent::Save(basket));
    EXPECT_EQ(Row("select count(*) from Leg"), "3\n");

    // Loaded again: the collection counts without loading, then loads.
    const Uuid basketId = basket->GetOID();
    first.reset();
    second.reset();
    third.reset();
    basket.reset();
    auto baskets = LoadAll<Basket>();
    ASSERT_EQ(baskets.size(), 1u);
    auto& legs = baskets[0]->Legs;
    EXPECT_EQ(legs.GetCount(), 3u);
    EXPECT_FALSE(legs.IsLoaded());
    auto leg = std::static_pointer_cast<Leg>(legs.GetObjectAt(0));
    EXPECT_EQ(legs.GetSize(), 3u);
    EXPECT_EQ(leg->Owner.Get(), baskets[0]);
    EXPECT_EQ(leg->Instrument.Get(), future);
    EXPECT_EQ(baskets[0]->GetOID(), basketId);
}

TEST_F(Mapper, ChildrenNeverStoredAreWrittenEvenWithoutModifiedFlags)
{
    // A copy arrives with every modified flag reset; its members must be
    // stored with it all the same.
    auto basket = Basket::Create();
    basket->Name = "copy";
    for (int qty : {1, 2}) {
        auto leg = Leg::Create();
        leg->Qty = qty;
        basket->Legs.AddObject(leg);
    }
    basket->ResetModified();
    for (std::size_t i = 0; i < basket->Legs.GetSize(); ++i)
        basket->Legs.GetAt(i)->ResetModified();
    ASSERT_TRUE(Persistent::Save(basket));
    EXPECT_EQ(Row("select Qty from Leg order by Qty"), "1\n2\n");
    // Stored now: an unchanged save writes nothing more.
    rawDb->Exec("update Leg set Qty=7 where Qty=1");
    ASSERT_TRUE(Persistent::Save(basket));
    EXPECT_EQ(Row("select Qty from Leg order by Qty"), "2\n7\n");
}

TEST(MapperInit, AStoredAttributeWithoutItsColumnFailsTheStart)
{
    PersistTest::TempDir dir;
    std::string schema = kSchema;
    const std::string column = ", [Ref] text";
    schema.erase(schema.find(column), column.size());
    std::unique_ptr<TestDbContext> context;
    try {
        OpenDatabase(context, dir.File("broken.sqlite"), schema);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Ref"));
    }
    CloseDatabase(context);
}
