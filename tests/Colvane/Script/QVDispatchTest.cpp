#include "Colvane/Script/QVDispatch.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "CoreObjLib/Value.h"
#include "Platform/Automation/DispatchObject.h"

using namespace Platform::Automation;
using Platform::Html::Value;
using Platform::Html::Script::Machine;
using Platform::Html::Script::ScriptError;
using Script::QVDispatch;

namespace {

// An automation object that records what reaches it on the wire.
struct Fake : DispatchObject {
    std::vector<Variant> wireArgs;
    std::vector<DispId> wireNamed;
    std::vector<Variant> callArgs;
    int nameLookups = 0;
    mutable int typeReads = 0;
    double level = 1.5;
    std::vector<double> cells = std::vector<double>(4);
    std::shared_ptr<Fake> child;

    Fake()
    {
        AddMethod("Record", 0, 64, [this](Args a) {
            callArgs.assign(a.begin(), a.end());
            while (!callArgs.empty() && callArgs.back().IsEmpty())
                callArgs.pop_back();
            return Variant(static_cast<std::int32_t>(callArgs.size()));
        });
        AddProperty(
            "Level", [this](Args) { return Variant(level); }, [this](Args, const Variant& v) { level = v.ToDouble(); });
        AddProperty(
            "Cell", [this](Args i) { return Variant(cells.at(static_cast<std::size_t>(i[0].ToInt32()))); },
            [this](Args i, const Variant& v) { cells.at(static_cast<std::size_t>(i[0].ToInt32())) = v.ToDouble(); }, 1);
        AddProperty("Name", [](Args) { return Variant("fake"); });
        AddProperty("Child", [this](Args) {
            if (!child)
                child = std::make_shared<Fake>();
            return Variant(DispatchPtr(child));
        });
        AddProperty("Nothing", [](Args) { return Variant(DispatchPtr()); });
        AddMethod("Fail", 0, [](Args) -> Variant { throw ComError(Result::Fail, "chart busy"); });
        AddMethod("FailPlain", 0, [](Args) -> Variant { throw ComError(Result::Fail); });
        AddMethod("Answer", 1, [](Args a) -> Variant {
            switch (a[0].ToInt32()) {
            case 0: return Variant::UI1(200);
            case 1: return Variant::Date(1.5);
            default: return Variant::I2(-3);
            }
        });
    }
    DispId GetIdOfName(std::string_view name) const override
    {
        ++const_cast<Fake*>(this)->nameLookups;
        return DispatchObject::GetIdOfName(name);
    }
    Variant Invoke(DispId id, InvokeFlags kind, DispParams& p) override
    {
        wireArgs = p.args;
        wireNamed = p.named;
        return DispatchObject::Invoke(id, kind, p);
    }
    const std::vector<MemberDesc>* GetTypeInfo() const override
    {
        ++typeReads;
        return DispatchObject::GetTypeInfo();
    }
};

// A stand-in attribute class: its instance data is the value it stands for.
struct AttrHost {
    Platform::Html::Script::ClassId cls = 0;
    explicit AttrHost(Machine& m)
    {
        Platform::Html::Script::ClassDef def;
        def.name = "QVAttr";
        cls = m.DefineClass(std::move(def));
        QVDispatch::SetAttrResolver([this](Machine& machine, const Value& v) {
            return static_cast<const Core::IValue*>(machine.GetInstanceData(v, cls));
        });
    }
    ~AttrHost() { QVDispatch::SetAttrResolver({}); }
};

struct QVDispatchTest : ::testing::Test {
    Machine machine;
    std::shared_ptr<Fake> fake = std::make_shared<Fake>();
    Value object;

    QVDispatchTest()
    {
        QVDispatch::DefineClass(machine);
        object = QVDispatch::ToScriptObject(machine, std::make_unique<QVDispatch>(fake));
    }
    // Runs `body` as a function of d (the dispatch object) and x.
    Value Run(const std::string& body, const Value& x = {})
    {
        Value fn = machine.Eval("(function(d, x) { " + body + " })");
        return machine.Call(fn, {object, x});
    }
    std::string ErrorOf(const std::string& body, const Value& x = {})
    {
        try {
            Run(body, x);
        } catch (const ScriptError& e) {
            return e.what();
        }
        return "no error";
    }
};

}  // namespace

TEST_F(QVDispatchTest, PassesArgumentsReversedWithArraysSpread)
{
    EXPECT_EQ(Run("return d.InvokeMethod('Record', 1, [2.5, 'b'], 'x');"), Value(4));
    const std::vector<Variant> wire = {Variant("x"), Variant("b"), Variant(2.5), Variant(1)};
    EXPECT_EQ(fake->wireArgs, wire);
    EXPECT_TRUE(fake->wireNamed.empty());
    const std::vector<Variant> inOrder = {Variant(1), Variant(2.5), Variant("b"), Variant("x")};
    EXPECT_EQ(fake->callArgs, inOrder);

    // An integer key is the member number: no name lookup.
    fake->nameLookups = 0;
    const DispId record = fake->DispatchObject::GetIdOfName("Record");
    EXPECT_EQ(Run("return d.InvokeMethod(x);", Value(record)), Value(0));
    EXPECT_EQ(fake->nameLookups, 0);
}

TEST_F(QVDispatchTest, PutsPropertiesWithTheValueNamed)
{
    EXPECT_TRUE(Run("return d.PutProperty('Cell', 2, 9.5);").IsNull());
    EXPECT_EQ(fake->wireArgs, (std::vector<Variant>{Variant(9.5), Variant(2)}));
    EXPECT_EQ(fake->wireNamed, std::vector<DispId>{DispIdPropertyPut});
    EXPECT_EQ(fake->cells[2], 9.5);
    EXPECT_EQ(Run("return d.GetProperty('Cell', 2);"), Value(9.5));
    // Array elements spread: the index and the value in one array.
    Run("d.PutProperty('Cell', [3, 4.25]);");
    EXPECT_EQ(fake->cells[3], 4.25);
    Run("d.PutProperty('Level', 7);");
    EXPECT_EQ(Run("return d.GetProperty('level');"), Value(7));
}

TEST_F(QVDispatchTest, ConvertsResults)
{
    EXPECT_EQ(Run("return d.GetProperty('Name');"), Value("fake"));
    EXPECT_EQ(Run("return d.InvokeMethod('Answer', 0);"), Value(200));
    EXPECT_EQ(Run("return d.InvokeMethod('Answer', 2);"), Value(-3));
    EXPECT_TRUE(Run("return d.InvokeMethod('Answer', 1);").IsUndefined());
    // An object result is a new dispatch object working on that object.
    Run("var c = d.GetProperty('Child'); c.PutProperty('Level', 3.25);");
    ASSERT_TRUE(fake->child);
    EXPECT_EQ(fake->child->level, 3.25);
    EXPECT_TRUE(Run("return d.GetProperty('Nothing');").IsNull());
}

TEST_F(QVDispatchTest, TellsHowMembersAreCalled)
{
    EXPECT_EQ(Run("return [d.GetInvokeType('Record'), d.GetInvokeType('Level'), d.GetInvokeType('Cell'),"
                  " d.GetInvokeType('Name'), QVDispatch.InvokeAsPropertyWithParam];"),
              Value(Value::Array{Value(0), Value(1), Value(2), Value(1), Value(2)}));
    EXPECT_EQ(fake->typeReads, 1);
    auto& native = QVDispatch::FromScriptObject(machine, object);
    const auto cell = QVDispatch::FindInvokeType(native, "Cell");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->id, fake->DispatchObject::GetIdOfName("Cell"));
    EXPECT_EQ(fake->typeReads, 1);

    LogCapture log;
    EXPECT_EQ(ErrorOf("d.GetInvokeType('Nope');"), "Method 'Nope' not found");
    EXPECT_EQ(ErrorOf("d.GetInvokeType('record');"), "Method 'record' not found");  // exact names
    EXPECT_EQ(log.Text(), "");
}

TEST_F(QVDispatchTest, FailuresAreScriptErrorsWithTheirTexts)
{
    std::string tooMany = "d.InvokeMethod('Record'";
    for (int i = 0; i < 64; ++i)
        tooMany += ", " + std::to_string(i);
    EXPECT_EQ(Run("return " + tooMany + ");"), Value(64));
    const struct {
        std::string body;
        std::string message;  // after the "(file:line) " prefix
        std::string logged;
    } cases[] = {
        {"d.InvokeMethod('Nope');", "COM:Unknown name.", "COM:Unknown name."},
        {"d.InvokeMethod('Fail');", "COM:chart busy", "COM:chart busy"},
        {"d.InvokeMethod('FailPlain');", "COM:Unspecified error", "COM:Unspecified error"},
        {"d.PutProperty('Name', 'x');", "COM:'Name' cannot be called that way", "cannot be called"},
        {tooMany + ", 64);", "Too many arguments: at most 64 values can be passed", "Too many"},
        {"d.InvokeMethod('Record', [d]);", "Only QVAttr class supported.('[object QVDispatch]')", "Only QVAttr"},
        {"d.InvokeMethod('Record', null);", "Unsupported json::value type=1", "type=1"},
        {"d.InvokeMethod('Record', [[1, 2]]);", "unsupported array type t=3", "t=3"},
        {"d.InvokeMethod('Record', {a: 1});", "Unsupported json::value type=8", "type=8"},
        {"QVDispatch.InvokeMethod('Record');", "QVDispatch not set!", "QVDispatch not set!"},
        {"(new QVDispatch()).GetProperty('Level');", "QVDispatch not set!", "QVDispatch not set!"},
        {"x.InvokeMethod('Record');", "QVDispatch not set!", "QVDispatch not set!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        const Value empty = QVDispatch::ToScriptObject(machine, std::make_unique<QVDispatch>(nullptr));
        // x: a dispatch object around no automation object.
        const std::string error = ErrorOf(c.body, empty);
        const auto pos = error.find(") ");
        EXPECT_EQ(pos == std::string::npos ? error : error.substr(pos + 2), c.message);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("(Script/"), std::string::npos) << log.Text();
    }
}

TEST_F(QVDispatchTest, AttributeArgumentsPassTheirValue)
{
    AttrHost attrs(machine);
    const auto when =
        boost::posix_time::ptime(boost::gregorian::date(2026, 12, 13),
                                 boost::posix_time::time_duration(9, 30, 15) + boost::posix_time::milliseconds(750));
    Core::DateTimeValue date(when);
    Core::DoubleVectorValue vector(std::vector<double>{1.5, 2.5});
    Core::LongValue longValue(-42);
    Core::IntValue intValue(5);
    Core::StringValue text("abc");

    auto pass = [&](Core::IValue& v) {
        Value attr = machine.CreateObject(attrs.cls, &v);
        Run("d.InvokeMethod('Record', x);", attr);
        machine.SetInstanceData(attr, nullptr);
        return fake->callArgs.at(0);
    };
    EXPECT_EQ(pass(date), Variant::Date(DateFromParts({2026, 12, 13, 9, 30, 15, 0})));
    EXPECT_EQ(pass(vector), Variant::DoubleArray({1.5, 2.5}));
    EXPECT_EQ(pass(longValue), Variant(-42));

    Value intAttr = machine.CreateObject(attrs.cls, &intValue);
    EXPECT_NE(ErrorOf("d.InvokeMethod('Record', x);", intAttr).find("Unsupported type 'vtInt'"), std::string::npos);
    Value textAttr = machine.CreateObject(attrs.cls, &text);
    EXPECT_NE(ErrorOf("d.InvokeMethod('Record', x);", textAttr).find("Unsupported type 'vtString'"), std::string::npos);
    machine.SetInstanceData(intAttr, nullptr);
    machine.SetInstanceData(textAttr, nullptr);
    Value empty = machine.CreateObject(attrs.cls, nullptr);
    EXPECT_NE(ErrorOf("d.InvokeMethod('Record', x);", empty).find("Attr not set!"), std::string::npos);
}
