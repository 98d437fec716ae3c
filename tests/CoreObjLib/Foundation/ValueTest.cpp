#include <gtest/gtest.h>

#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/Value.h"

using namespace Core;

namespace {

// One value of every class, with a datum different from the default.
std::vector<std::unique_ptr<IValue>> Samples()
{
    std::vector<std::unique_ptr<IValue>> v;
    v.push_back(std::make_unique<IntValue>(7));
    v.push_back(std::make_unique<LongValue>(8));
    v.push_back(std::make_unique<DoubleValue>(2.5));
    v.push_back(std::make_unique<StringValue>("abc"));
    v.push_back(std::make_unique<DateTimeValue>(boost::posix_time::ptime(boost::gregorian::date(2020, 3, 4))));
    v.push_back(std::make_unique<BoolValue>(true));
    v.push_back(std::make_unique<UuidValue>(Uuid::New()));
    v.push_back(std::make_unique<DoubleVectorValue>(std::vector<double>{1, 2, 3}));
    v.push_back(std::make_unique<Int64Value>(1LL << 40));
    return v;
}

std::unique_ptr<IValue> Empty(ValueType t)
{
    switch (t) {
    case vtInt: return std::make_unique<IntValue>();
    case vtLong: return std::make_unique<LongValue>();
    case vtDouble: return std::make_unique<DoubleValue>();
    case vtString: return std::make_unique<StringValue>();
    case vtDateTime: return std::make_unique<DateTimeValue>();
    case vtBool: return std::make_unique<BoolValue>();
    case vtUuid: return std::make_unique<UuidValue>();
    case vtDoubleVector: return std::make_unique<DoubleVectorValue>();
    case vtInt64: return std::make_unique<Int64Value>();
    }
    return nullptr;
}

bool SameDatum(const IValue& a, const IValue& b)
{
    switch (a.GetType()) {
    case vtInt: return a.GetInt() == b.GetInt();
    case vtLong: return a.GetLong() == b.GetLong();
    case vtDouble: return a.GetDouble() == b.GetDouble();
    case vtString: return a.GetString() == b.GetString();
    case vtDateTime: return a.GetDateTime() == b.GetDateTime();
    case vtBool: return a.GetBool() == b.GetBool();
    case vtUuid: return a.GetUuid() == b.GetUuid();
    case vtInt64: return a.GetInt64() == b.GetInt64();
    case vtDoubleVector: {
        std::vector<double> x, y;
        a.GetDoubleVector(x);
        b.GetDoubleVector(y);
        return x == y;
    }
    }
    return false;
}

std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const QVExcept& e) {
        const std::string m = e.what();
        return m.substr(m.find(") ") + 2);
    }
    return "<no exception>";
}

}  // namespace

TEST(Value, AssignmentMatrixByTypeCodes)
{
    const auto sources = Samples();
    for (const auto& source : sources) {
        for (const auto& probe : sources) {
            auto target = Empty(probe->GetType());
            if (source->GetType() == target->GetType()) {
                target->Assign(*source);
                EXPECT_TRUE(SameDatum(*target, *source)) << source->GetTypeName();
            } else {
                EXPECT_EQ(MessageOf([&] { target->Assign(*source); }),
                          fmt::format("Can't set value of type '{}' to type '{}'", source->GetTypeName(),
                                      target->GetTypeName()));
            }
        }
    }
}

TEST(Value, NoConversionBetweenTypes)
{
    const IntValue i(1);
    EXPECT_EQ(MessageOf([&] { (void)i.GetLong(); }), "Not implemented on type=vtInt");
    EXPECT_EQ(MessageOf([&] { (void)i.GetDouble(); }), "Not implemented on type=vtInt");
    const BoolValue b(true);
    EXPECT_EQ(MessageOf([&] { (void)b.GetInt(); }), "Not implemented on type=vtBool");
    StringValue s;
    EXPECT_EQ(MessageOf([&] { s.SetInt(1); }), "Not implemented on type=vtString");
}

TEST(Value, TypeNames)
{
    const char* names[] = {"vtInt",        "vtLong",         "vtDouble",       "vtString",        "vtDateTime",
                           "vtBool",       "vtUuid",         "vtOne2OneAssoc", "vtOne2ManyAssoc", "vtBLOB",
                           "vtSelectAttr", "vtDoubleVector", "vtInt64"};
    for (unsigned t = 0; t <= 12; ++t)
        EXPECT_STREQ(ValueTypeToString(static_cast<ValueType>(t)), names[t]);
    EXPECT_EQ(MessageOf([] { ValueTypeToString(13); }), "Unknown type=13");
    EXPECT_EQ(MessageOf([] { ValueTypeToString(255); }), "Unknown type=255");
}

TEST(Value, CollectionCodesAssignWithoutEffect)
{
    struct Coll : IValue {
        ValueType code;
        explicit Coll(ValueType c) : code(c) {}
        ValueType GetType() const override { return code; }
    };
    Coll a(vtOne2ManyAssoc), b(vtOne2ManyAssoc), c(vtBLOB), d(vtBLOB);
    EXPECT_NO_THROW(a.Assign(b));
    EXPECT_NO_THROW(c.Assign(d));
    EXPECT_EQ(MessageOf([&] { a.Assign(c); }), "Can't set value of type 'vtBLOB' to type 'vtOne2ManyAssoc'");
    EXPECT_EQ(MessageOf([&] { (void)a.Clone(); }), "Not implemented on type=vtOne2ManyAssoc");
}

TEST(Value, CloneIsIndependent)
{
    const UuidValue original(Uuid::New());
    auto clone = original.Clone();
    ASSERT_NE(clone.get(), &original);
    EXPECT_EQ(clone->GetUuid(), original.GetUuid());
    clone->SetUuid(Uuid::New());
    EXPECT_NE(clone->GetUuid(), original.GetUuid());

    const DoubleVectorValue vec(std::vector<double>{1.5, -2});
    auto vclone = vec.Clone();
    std::vector<double> out;
    vclone->GetDoubleVector(out);
    EXPECT_EQ(out, (std::vector<double>{1.5, -2}));
}

TEST(Value, SelfAssignmentKeepsTheDatum)
{
    StringValue s("keep");
    s.SetString(s.GetString());
    EXPECT_EQ(s.GetString(), "keep");
    s.Assign(s);
    EXPECT_EQ(s.GetString(), "keep");
}
