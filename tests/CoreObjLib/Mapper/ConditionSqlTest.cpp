// Conditions and sort orders to SQL: the text with placeholders, the bound
// values, and what the statements find in a real database.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreObjLib/Condition.h"
#include "tests/CoreObjLib/Support/TestModel.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/SQLite/BasicSQL.h"
#include "tests/CoreObjLib/Persistent/TestDb.h"

using namespace Test;
using namespace Core;
using boost::posix_time::time_from_string;
using Core::Persistent::BasicSQL;
using Core::Persistent::OrderList;
using Core::Persistent::SqlBuffer;
using Core::Persistent::SqlParams;

namespace {

// Ids of Deal's attributes.
constexpr std::uint8_t kName = 2, kCount = 3, kShares = 4, kOrderID = 5, kPrice = 6, kMoment = 8, kEnabled = 9,
                       kRef = 10;
// Of Leg's.
constexpr std::uint8_t kOwner = 2;

Meta::IClassInfo& DealInfo()
{
    InitTestClasses();
    return Meta::ClassInfo<Deal>::Instance();
}

struct Rendered {
    std::string sql;
    std::vector<int> types;  // type codes of the bound values
};

Rendered Render(const ICondition& condition, Meta::IClassInfo& classInfo)
{
    SqlBuffer sql;
    SqlParams params;
    BasicSQL::ConditionToSQL(condition, classInfo, sql, params);
    Rendered r{std::string(sql.data(), sql.size()), {}};
    for (const auto& p : params)
        r.types.push_back(p->GetType());
    return r;
}

// The text appended before the failure, and the failure's message.
std::pair<std::string, std::string> RenderFailure(const ICondition& condition)
{
    SqlBuffer sql;
    SqlParams params;
    try {
        BasicSQL::ConditionToSQL(condition, DealInfo(), sql, params);
    } catch (const QVExcept& e) {
        return {std::string(sql.data(), sql.size()), MessageOf(e)};
    }
    return {std::string(sql.data(), sql.size()), "no exception"};
}

}  // namespace

TEST(ConditionText, EachOperatorAndTypeGivesAPlaceholder)
{
    struct Case {
        std::uint8_t attr;
        int op;
        std::shared_ptr<IValue> value;
        const char* sql;
        int boundType;
    };
    const Case cases[] = {
        {kName, coEqual, std::make_shared<StringValue>("abc"), "( [Name]=?)", vtString},
        {kName, coNotEqual, std::make_shared<StringValue>("abc"), "( [Name]<>?)", vtString},
        {kShares, coLess, std::make_shared<LongValue>(3), "( [Shares]<?)", vtLong},
        {kShares, coGreater, std::make_shared<LongValue>(3), "( [Shares]>?)", vtLong},
        {kName, coLike, std::make_shared<StringValue>("A%"), "( [Name] LIKE ?)", vtString},
        {kEnabled, coEqual, std::make_shared<BoolValue>(true), "( [Enabled]=?)", vtBool},
        {kOrderID, coEqual, std::make_shared<Int64Value>(7), "( [OrderID]=?)", vtInt64},
        {kMoment, coGreater, std::make_shared<DateTimeValue>(time_from_string("2024-01-02 03:04:05")), "( [Moment]>?)",
         vtDateTime},
        {kRef, coEqual, std::make_shared<UuidValue>(Uuid::New()), "( [Ref]=?)", vtUuid},
    };
    for (const Case& c : cases) {
        const Rendered r = Render(AttrCondition(c.attr, *c.value, c.op), DealInfo());
        EXPECT_EQ(r.sql, c.sql);
        EXPECT_EQ(r.types, std::vector<int>{c.boundType}) << c.sql;
    }

    // A one-to-one back reference compares its key column with an identifier.
    Meta::IClassInfo& leg = Meta::ClassInfo<Leg>::Instance();
    const Rendered owner = Render(AttrCondition(kOwner, UuidValue(Uuid::New())), leg);
    EXPECT_EQ(owner.sql, "( [Owner]=?)");
    EXPECT_EQ(owner.types, std::vector<int>{vtUuid});
}

TEST(ConditionText, ComplexConditionsNestTheirParentheses)
{
    const AttrCondition name(kName, StringValue("a"));
    const AttrCondition shares(kShares, LongValue(1), coLess);
    const ComplexCondition either(name, shares, loOr);
    EXPECT_EQ(Render(either, DealInfo()).sql, "( ( [Name]=?) or ( [Shares]<?) )");

    const ComplexCondition both(either, AttrCondition(kEnabled, BoolValue(false)));
    const Rendered r = Render(both, DealInfo());
    EXPECT_EQ(r.sql, "( ( ( [Name]=?) or ( [Shares]<?) ) and ( [Enabled]=?) )");
    EXPECT_EQ(r.types, (std::vector<int>{vtString, vtLong, vtBool}));
}

TEST(ConditionText, FailuresNameTheirCause)
{
    const AttrCondition name(kName, StringValue("a"));
    EXPECT_EQ(RenderFailure(AttrCondition(kName, StringValue("a"), 7)).second, "Unknown operator id=7");
    EXPECT_EQ(RenderFailure(AttrCondition(kCount, IntValue(1))).second, "AttrType=vtInt not implemented");
    EXPECT_EQ(RenderFailure(AttrCondition(kPrice, DoubleValue(1))).second, "AttrType=vtDouble not implemented");
    EXPECT_EQ(RenderFailure(AttrCondition(12, StringValue("Buy"))).second, "AttrType=vtSelectAttr not implemented");
    EXPECT_EQ(RenderFailure(ICondition()).second, "Unknown condition type");
    EXPECT_EQ(RenderFailure(ComplexCondition(name, ICondition())),
              std::make_pair(std::string("( ( [Name]=?) and "), std::string("Unknown condition type")));
    EXPECT_EQ(RenderFailure(ComplexCondition(name, name, 5)),
              std::make_pair(std::string("( ( [Name]=?)"), std::string("Unknown logic operator")));
    EXPECT_EQ(RenderFailure(AttrCondition(kName, nullptr)).second, "No value to compare with attribute Name");
    // A value of another type than the attribute's fails in the value.
    EXPECT_EQ(RenderFailure(AttrCondition(kName, LongValue(1))).second, "Not implemented on type=vtLong");
}

TEST(ConditionText, SortOrders)
{
    auto order = [](const OrderList& list) {
        SqlBuffer sql;
        BasicSQL::OrderToSQL(DealInfo(), list, sql);
        return std::string(sql.data(), sql.size());
    };
    EXPECT_EQ(order({}), "");
    EXPECT_EQ(order({{kName, false}}), " order by [Name] desc");
    EXPECT_EQ(order({{kName, true}, {kShares, false}}), " order by [Name] asc,[Shares] desc");
}

// ---- against a database -----------------------------------------------------

namespace {

using NameSet = std::set<std::string>;

class ConditionDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenDatabase(context, dir.File("cond.sqlite"));
        Add("O'Brien", 1, std::int64_t{1} << 40, "2024-01-02 10:00:00", true, ref1);
        Add("100% sure", 5, -3, "2024-03-04 00:00:00", false, Uuid());
        Add("it''s", 10, 7, "", true, ref2);
        Add("a_b", -2, 0, "2023-12-31 23:59:59", false, Uuid());
        Add("axb", 0, 0, "", false, Uuid());
        Add("'; DROP TABLE [Deal];--", 3, 0, "", false, Uuid());
        kept.clear();  // the rows are read back from the table
    }
    void TearDown() override { CloseDatabase(context); }

    void Add(const std::string& name, int shares, std::int64_t orderId, const std::string& moment, bool enabled,
             const Uuid& ref)
    {
        auto deal = Deal::Create();
        deal->Name = name;
        deal->Shares = shares;
        deal->OrderID = orderId;
        if (!moment.empty())
            deal->Moment = time_from_string(moment);
        deal->Enabled = enabled;
        deal->Ref = ref;
        ASSERT_TRUE(Mapper().Save(deal));
        kept.push_back(deal);
    }

    static Core::Persistent::IMapper& Mapper() { return *Meta::ClassInfo<Deal>::Instance().GetMapper(); }

    std::set<std::string> Names(const ICondition& condition)
    {
        std::vector<IBizObjPtr> found;
        const int n = Mapper().Load(condition, found);
        EXPECT_EQ(n, static_cast<int>(found.size()));
        std::set<std::string> names;
        for (const auto& obj : found)
            names.insert(obj->GetAttr("Name").GetString());
        return names;
    }

    PersistTest::TempDir dir;
    std::unique_ptr<TestDbContext> context;
    std::vector<IBizObjPtr> kept;
    const Uuid ref1 = Uuid::New();
    const Uuid ref2 = Uuid::New();
};

}  // namespace

TEST_F(ConditionDb, ValuesAreFoundExactlyWhateverTheirText)
{
    struct Case {
        std::shared_ptr<ICondition> condition;
        NameSet expected;
    };
    auto attr = [](std::uint8_t id, const IValue& v, int op = coEqual) {
        return std::make_shared<AttrCondition>(id, v, op);
    };
    const Case cases[] = {
        {attr(kName, StringValue("O'Brien")), {"O'Brien"}},
        {attr(kName, StringValue("100% sure")), {"100% sure"}},
        {attr(kName, StringValue("100%")), {}},
        {attr(kName, StringValue("it''s")), {"it''s"}},
        {attr(kName, StringValue("it's")), {}},
        {attr(kName, StringValue("'; DROP TABLE [Deal];--")), {"'; DROP TABLE [Deal];--"}},
        {attr(kName, StringValue("O'Brien"), coNotEqual),
         {"100% sure", "it''s", "a_b", "axb", "'; DROP TABLE [Deal];--"}},
        // LIKE keeps its own wildcards: "%" any text, "_" any character.
        {attr(kName, StringValue("100%"), coLike), {"100% sure"}},
        {attr(kName, StringValue("a_b"), coLike), {"a_b", "axb"}},
        {attr(kName, StringValue("%'%"), coLike), {"O'Brien", "it''s", "'; DROP TABLE [Deal];--"}},
        {attr(kShares, LongValue(4), coGreater), {"100% sure", "it''s"}},
        {attr(kShares, LongValue(0), coLess), {"a_b"}},
        {attr(kOrderID, Int64Value(std::int64_t{1} << 40)), {"O'Brien"}},
        {attr(kOrderID, Int64Value(0), coLess), {"100% sure"}},
        {attr(kMoment, DateTimeValue(time_from_string("2024-03-04 00:00:00"))), {"100% sure"}},
        {attr(kMoment, DateTimeValue(time_from_string("2024-01-01 00:00:00")), coLess), {"a_b"}},
        {attr(kEnabled, BoolValue(true)), {"O'Brien", "it''s"}},
        {attr(kRef, UuidValue(ref2)), {"it''s"}},
        {std::make_shared<ComplexCondition>(AttrCondition(kEnabled, BoolValue(true)),
                                            AttrCondition(kShares, LongValue(4), coGreater)),
         {"it''s"}},
        {std::make_shared<ComplexCondition>(AttrCondition(kRef, UuidValue(ref1)),
                                            AttrCondition(kShares, LongValue(0), coLess), loOr),
         {"O'Brien", "a_b"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Names(*cases[i].condition), cases[i].expected) << "case " << i;
    EXPECT_EQ(Names(ICondition()).size(), 6u);
}

TEST_F(ConditionDb, DeleteBindsItsConditionToo)
{
    auto& mapper = Mapper();
    EXPECT_EQ(mapper.Delete(AttrCondition(kName, StringValue("'; DROP TABLE [Deal];--"))), 1);
    EXPECT_EQ(mapper.Delete(AttrCondition(kName, StringValue("nobody"))), 0);
    EXPECT_EQ(mapper.Delete(AttrCondition(kName, StringValue("%"), coLike)), 5);
    EXPECT_EQ(mapper.Delete(ICondition()), 0);
}
