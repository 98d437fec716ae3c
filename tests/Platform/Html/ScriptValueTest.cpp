// Values that a document's own script makes, as the program receives them.
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/UiLoop.h"

#include <gtest/gtest.h>

using namespace Platform::Html;

namespace {

class ScriptValues : public ::testing::Test {
protected:
    ScriptValues() { view.LoadHtml("<html><body><p id='p'>x</p></body></html>"); }
    // The text of the script error the code raises ("no error" when none).
    std::string ErrorOf(const std::string& code)
    {
        try {
            view.Eval(code);
        } catch (const Script::ScriptError& e) {
            return e.what();
        }
        return "no error";
    }

    Platform::Ui::UiLoop loop;
    Engine engine{loop};
    View view{engine};
};

TEST_F(ScriptValues, DatesAndPlainObjectsAreKnownWhereverTheyWereMade)
{
    // 2026-03-20 09:30:15.250 UTC in milliseconds.
    constexpr std::int64_t kMs = 1773999015250;
    const struct {
        const char* name;
        const char* code;
        Value expected;
    } cases[] = {
        {"a date of the document", "new Date(1773999015250)", Value::Date(kMs * 1000)},
        {"a date of the machine", "MACHINE", Value::Date(kMs * 1000)},
        {"a date whose getTime lies",
         "var d = new Date(1773999015250); d.getTime = function () { view.nothing(); return 1e300; }; d",
         Value::Date(kMs * 1000)},
        {"a date made without its prototype",
         "var d = new Date(1773999015250); Object.setPrototypeOf(d, Object.prototype); d", Value::Date(kMs * 1000)},
        {"an invalid date", "new Date(NaN)", Value::Null()},
        {"the earliest date", "new Date(-8.64e15)", Value::Date(-8'640'000'000'000'000'000)},
        {"the latest date", "new Date(8.64e15)", Value::Date(8'640'000'000'000'000'000)},
        {"an object literal", "({a: 1, b: 'x'})", Value(Value::Map{{"a", Value(1)}, {"b", Value("x")}})},
        {"an object without prototype", "var o = Object.create(null); o.k = true; o",
         Value(Value::Map{{"k", Value(true)}})},
        {"parsed JSON", "JSON.parse('{\"n\": [1, 2.5]}')",
         Value(Value::Map{{"n", Value(Value::Array{Value(1), Value(2.5)})}})},
        {"a date in an object", "({d: new Date(1773999015250)})", Value(Value::Map{{"d", Value::Date(kMs * 1000)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value v =
            std::string(c.code) == "MACHINE" ? engine.GetMachine().Eval("new Date(1773999015250)") : view.Eval(c.code);
        EXPECT_EQ(v, c.expected) << v.ToString();
    }
    // Objects of a class, and things that only look like dates, stay script objects.
    for (const char* code : {"function P() { this.x = 1; } new P()", "/x/", "new Error('e')",
                             "var f = Object.create(Date.prototype); f.getTime = function () { return 5; }; f"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(view.Eval(code).IsObject()) << view.Eval(code).ToString();
    }
}

TEST_F(ScriptValues, ObjectsThatContainThemselvesAreCopiedOnceAndThenReferenced)
{
    const Value a = view.Eval("var a = {n: 1, kids: []}; a.self = a; a.kids.push(a, a.kids); a");
    ASSERT_TRUE(a.IsMap()) << a.ToString();
    EXPECT_EQ(*a.Find("n"), Value(1));
    EXPECT_TRUE(a.Find("self")->IsObject());
    const auto& kids = a.Find("kids")->AsArray();
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_TRUE(kids[0].IsObject());
    EXPECT_TRUE(kids[1].IsObject());
    // Handed back, the references are the script's own objects.
    EXPECT_EQ(view.Eval("(function (v) { return v === a; })").IsFunction(), true);
    EXPECT_EQ(engine.GetMachine().Call(view.Eval("(function (v) { return v === a; })"), {*a.Find("self")}),
              Value(true));
    // Many back-references in a graph take no longer than the graph is big.
    const Value tree =
        view.Eval("var root = {kids: []}; for (var i = 0; i < 40; i++) { var k = {up: root, top: root, kids: []};"
                  " k.me = k; root.kids.push(k); } root");
    EXPECT_EQ(tree.Find("kids")->AsArray().size(), 40u);
    // The global environment, which holds itself, as a receiver or a value.
    EXPECT_NO_THROW(view.Eval("this"));
}

TEST_F(ScriptValues, AnArrayTooLongToCopyIsRefused)
{
    EXPECT_EQ(ErrorOf("var a = []; a.length = 4294967295; a"), "array too long: 4294967295 elements, at most 1048576");
    EXPECT_EQ(ErrorOf("var b = []; b.length = 1048577; [b]"), "array too long: 1048577 elements, at most 1048576");
    // A long sparse array within the limit is handed over whole.
    const Value v = view.Eval("var c = []; c[1048575] = 7; c");
    ASSERT_EQ(v.AsArray().size(), 1048576u);
    EXPECT_EQ(v.AsArray().back(), Value(7));
    EXPECT_TRUE(v.AsArray().front().IsUndefined());
}

// A host method that unloads the very document whose script called it, and
// lets the collector run, as closing a pane from its own form does.
struct Unloader : EventHandler {
    View* view = nullptr;
    std::uint32_t Subscription() const override { return Group::ScriptCall; }
    bool OnScriptCall(const Element&, const std::string& name, const std::vector<Value>&, Value& result) override
    {
        if (name != "unload")
            return false;
        view->Unload();
        view->GetEngine().GetMachine().CollectGarbage();
        result = Value(1);
        return true;
    }
};

TEST(ScriptMachineLifetime, ADocumentUnloadedByItsOwnScriptLetsThatScriptFinish)
{
    Platform::Ui::UiLoop loop;
    Engine engine{loop};
    View view{engine};
    Unloader unloader;
    unloader.view = &view;
    view.SetEventHandler(&unloader);
    view.SetViewMethods({"unload"});
    const auto pins = engine.GetMachine().PinCount();
    const char* kForm = "<html><body><script>"
                        "function go() { var r = view.unload(); var x = [];"
                        " for (var i = 0; i < 20000; i++) x.push({a: i, s: 'k' + i}); return x.length + r; }"
                        "</script></body></html>";
    // Called by the program, by the machine, and from an event handler of the document.
    ASSERT_TRUE(view.LoadHtml(kForm));
    EXPECT_EQ(view.CallFunction("go", {}), Value(20001));
    EXPECT_FALSE(view.IsLoaded());
    ASSERT_TRUE(view.LoadHtml(kForm));
    const Value go = view.Eval("go");
    EXPECT_EQ(engine.GetMachine().Call(go, {}), Value(20001));
    ASSERT_TRUE(view.LoadHtml(std::string(kForm) + "<script>document.body.addEventListener('click', go);</script>"));
    view.GetDocument().Click(view.GetDocument().Body());
    EXPECT_FALSE(view.IsLoaded());
    // Nothing of the unloaded documents stays pinned.
    engine.GetMachine().CollectGarbage();
    EXPECT_EQ(engine.GetMachine().PinCount(), pins + 1);  // `go`
}

}  // namespace
