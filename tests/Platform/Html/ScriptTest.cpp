#include "Platform/Html/Engine.h"
#include "Platform/Html/Patch.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/UiLoop.h"

#include <gtest/gtest.h>

using namespace Platform::Html;
using Script::CallArgs;
using Script::ScriptError;

namespace {

struct Counter {
    int value = 0;
    static int created, finalized;
    Counter() { ++created; }
    ~Counter() { ++finalized; }
};
int Counter::created = 0;
int Counter::finalized = 0;

// Collects error reports for the test's lifetime.
struct Reports {
    std::vector<std::string> list;
    Platform::Ui::ErrorReporter old;
    Reports()
    {
        old = Platform::Ui::SetErrorReporter([this](const Platform::Ui::ErrorReport& r) { list.push_back(r.message); });
    }
    ~Reports() { Platform::Ui::SetErrorReporter(old); }
};

Script::ClassId DefineCounter(Script::Machine& m)
{
    Script::ClassDef def;
    def.name = "Counter";
    auto self = [](CallArgs& a) -> Counter& {
        if (!a.ThisData())
            throw ScriptError("Object must be provided!");
        return *static_cast<Counter*>(a.ThisData());
    };
    def.methods.emplace_back("increment", [self](CallArgs& a) -> Value {
        self(a).value += a.Int(0);
        return Value(self(a).value);
    });
    def.methods.emplace_back("fail", [](CallArgs& a) -> Value {
        if (a.IsClassCall())
            throw ScriptError("only for instances");
        return {};
    });
    def.properties.push_back({"value", [self](CallArgs& a) -> Value { return Value(self(a).value); },
                              [self](CallArgs& a, const Value& v) { self(a).value = v.AsInt(); }});
    def.properties.push_back({"readonly", [](CallArgs&) -> Value { return Value(true); }, {}});
    def.constants.emplace_back("kStep", 2);
    def.construct = [](CallArgs&) -> void* { return new Counter; };
    def.finalizer = [](void* data) { delete static_cast<Counter*>(data); };
    Script::ClassId id = m.DefineClass(std::move(def));
    return id;
}

}  // namespace

// Records events and method calls; answers the script method "Ping".
struct ScriptRecorder : EventHandler {
    std::vector<std::string>* log;
    explicit ScriptRecorder(std::vector<std::string>* l) : log(l) {}
    void Attached(const Element& self) override { log->push_back("attached " + self.Tag()); }
    void Detached(const Element& self) override { log->push_back("detached " + self.Tag()); }
    bool OnBehaviorEvent(const Element& self, Event& e) override
    {
        if (!e.sinking)
            log->push_back(self.Tag() + " event " + std::to_string(e.cmd));
        return false;
    }
    bool OnMethodCall(const Element& self, std::uint32_t method) override
    {
        log->push_back(self.Tag() + " method " + std::to_string(method));
        return true;
    }
    bool OnScriptCall(const Element& self, const std::string& name, const std::vector<Value>& args,
                      Value& result) override
    {
        if (name != "Ping")
            return false;
        result = Value("pong " + (args.empty() ? std::string() : args[0].ToString()));
        return true;
    }
    std::vector<std::string> ScriptMethodNames() const override { return {"Ping"}; }
};

TEST(ScriptMachine, ProgramClassesValuesErrorsAndCalls)
{
    Reports reports;
    const int createdBefore = Counter::created;
    {
        Platform::Ui::UiLoop loop;
        Engine engine(loop);
        engine.SetFormsFolder(COLVANE_HTML_FIXTURES);
        auto& machine = engine.GetMachine();
        const auto counter = DefineCounter(machine);
        const auto pinsBefore = machine.PinCount();
        {
            View view(engine);
            std::vector<std::string> log;
            struct Host : HostHandler {
                std::vector<std::string>* log;
                Value OnHostCallback(View&, int channel, const Value& v) override
                {
                    log->push_back(std::to_string(channel) + ":" + v.ToString());
                    return {};
                }
            } host;
            host.log = &log;
            view.SetHost(&host);
            ASSERT_TRUE(view.LoadFile("Script.htm"));
            for (auto& r : reports.list)
                ADD_FAILURE() << r;
            EXPECT_EQ(log, std::vector<std::string>{"1:script loaded"});

            // C++ calls into global script functions and reads the results.
            EXPECT_EQ(*view.CallFunction("add", {Value(2), Value(3)}), Value(5));
            EXPECT_EQ(*view.CallFunction("fromExtra", {}), Value("extra:body"));
            EXPECT_FALSE(view.CallFunction("missing", {}).has_value());
            EXPECT_EQ(view.Eval("loaded"), Value(true));
            // ... and into a script function of an element.
            Element grid = view.GetDocument().Select("#grid");
            Element row = grid.Child(0);
            EXPECT_EQ(*grid.CallScriptMethod("handleOnInsertRow", {Value(row)}), Value("tr"));
            EXPECT_EQ(row.Attribute("seen"), "yes");
            EXPECT_FALSE(grid.CallScriptMethod("noSuchFunction", {}).has_value());
            // A row brought to the middle of its list, then to its nearest edge.
            view.GetDocument().SetRecording(true);
            view.GetDocument().ClearPatches();
            view.Eval(
                "var r = document.getElementById('grid').child(0); r.scrollIntoView('center'); r.scrollIntoView();");
            std::vector<std::string> scrolls;
            for (const auto& p : view.GetDocument().TakePatches())
                scrolls.push_back(Describe(p));
            const std::string rowId = std::to_string(row.Id());
            EXPECT_EQ(scrolls, (std::vector<std::string>{"scroll #" + rowId + " centred", "scroll #" + rowId}));

            // The program's class seen from a script: constant, properties, methods.
            EXPECT_EQ(*view.CallFunction("useCounter", {Value(3)}),
                      Value(Value::Array{Value(2), Value(0), Value(5), Value(true)}));
            EXPECT_EQ(*view.CallFunction("argError", {}), Value("parameter 0, expecting integer"));
            EXPECT_EQ(*view.CallFunction("readonlyError", {}), Value("only for instances"));
            // ... and from C++.
            Value obj = machine.CreateObject(counter, new Counter);
            EXPECT_NE(machine.GetInstanceData(obj, counter), nullptr);
            EXPECT_EQ(machine.GetInstanceData(obj, machine.FindClass("Element").value()), nullptr);
            EXPECT_EQ(machine.ClassOf(obj), counter);
            EXPECT_EQ(*machine.CallMethod(obj, "increment", {Value(5)}), Value(5));
            EXPECT_THROW(machine.CallMethod(obj, "increment", {Value("x")}), ScriptError);
            try {
                view.Eval("\n\nthrow new Error('bad thing');", "code.js");
                FAIL();
            } catch (const ScriptError& e) {
                EXPECT_STREQ(e.what(), "bad thing");
                EXPECT_EQ(e.File(), "code.js");
                EXPECT_EQ(e.Line(), 3);
            }

            // Values cross both ways unchanged.
            Value identity = view.Eval("(function identity(v) { return v; })");
            EXPECT_EQ(identity.FunctionName(), "identity");
            for (const Value& v :
                 {Value(), Value::Null(), Value(true), Value(-7), Value(2.5), Value("text ü"),
                  Value::Date(1'700'000'000'123'456), Value(Value::Array{Value(1), Value("a"), Value::Null()}),
                  Value(Value::Map{{"x", Value(1)}, {"y", Value(Value::Map{{"z", Value(false)}})}}), Value(row), obj})
                EXPECT_EQ(machine.Call(identity, {v}), v) << v.ToString();
            EXPECT_EQ(*view.CallFunction("describe", {Value::Date(1500)}), Value("object:1"));
            EXPECT_GT(machine.PinCount(), pinsBefore);
        }
        machine.CollectGarbage();
        EXPECT_EQ(machine.PinCount(), pinsBefore);
    }
    // Every instance's native data was finalized, the last ones with the machine.
    EXPECT_EQ(Counter::finalized - 0, Counter::created);
    EXPECT_GT(Counter::created, createdBefore);
}

TEST(Behaviors, AttachedByNameReceivingEventsAndMethodCalls)
{
    Reports reports;
    Platform::Ui::UiLoop loop;
    Engine engine(loop);
    engine.SetFormsFolder(COLVANE_HTML_FIXTURES);
    std::vector<std::string> log;
    engine.Behaviors().Register("Recorder", [&log](const Element&) { return std::make_shared<ScriptRecorder>(&log); });
    engine.Behaviors().Register("Decline", [](const Element&) { return std::shared_ptr<EventHandler>(); });
    View view(engine, 77);
    struct Window : EventHandler {
        bool OnScriptCall(const Element&, const std::string& name, const std::vector<Value>& args,
                          Value& result) override
        {
            if (name != "GetName")
                return false;
            result = Value("window " + args.at(0).ToString());
            return true;
        }
    } window;
    view.SetEventHandler(&window);
    view.SetViewMethods({"GetName", "Unhandled"});
    ASSERT_TRUE(view.LoadFile("Grid.htm"));
    // Style rule, inline style and attribute; the unknown name "Other" is ignored.
    EXPECT_EQ(log, (std::vector<std::string>{"attached table", "attached div", "attached span"}));
    log.clear();
    auto& doc = view.GetDocument();
    Element table = doc.Select("#orders");
    EXPECT_EQ(table.Window(), 77u);
    doc.Click(doc.SelectAll("td")[2]);
    EXPECT_EQ(log, (std::vector<std::string>{"table event 130"}));
    log.clear();
    EXPECT_TRUE(table.Click());  // the behaviour takes the engine method
    EXPECT_EQ(log, (std::vector<std::string>{"table method 0"}));
    // A script calls the behaviour's method and the window's view method.
    EXPECT_EQ(view.Eval("$('#orders').Ping(4)"), Value("pong 4"));
    EXPECT_EQ(view.Eval("document.querySelector('#attr').call('Ping', 'x')"), Value("pong x"));
    EXPECT_EQ(view.Eval("view.GetName(1)"), Value("window 1"));
    EXPECT_EQ(view.Eval("try { view.Unhandled(); } catch (e) { e.message }"), Value("view.Unhandled is not handled"));
    EXPECT_EQ(view.Eval("try { $('a:hover'); } catch (e) { e.message }").AsString().rfind("unsupported selector", 0),
              0u);
    // A script listener handles a button click.
    view.Eval("$('#ok').addEventListener('buttonclick', function (e) { self.setAttribute('clicked', e.type); return "
              "true; });");
    EXPECT_TRUE(doc.Click(doc.Select("#ok")));
    EXPECT_EQ(doc.Root().Attribute("clicked"), "buttonclick");
    // Leaving the document detaches the behaviour; a new element asking for one gets it.
    log.clear();
    table.Detach();
    EXPECT_EQ(log, (std::vector<std::string>{"detached table"}));
    Element added = Element::Create("p");
    added.SetAttribute("behavior", "Recorder Decline");
    doc.Body().Append(added);
    EXPECT_EQ(log.back(), "attached p");
    EXPECT_TRUE(reports.list.empty()) << reports.list.front();
    view.SetEventHandler(nullptr);
}

TEST(Behaviors, ListenersOfAnElementAScriptAppendsHoldInTheDocument)
{
    Reports reports;
    Platform::Ui::UiLoop loop;
    Engine engine(loop);
    engine.SetFormsFolder(COLVANE_HTML_FIXTURES);
    View view(engine, 78);
    ASSERT_TRUE(view.LoadFile("Grid.htm"));
    auto& doc = view.GetDocument();
    // Listeners added before the elements are appended or inserted; the
    // script keeps no reference to them.
    view.Eval(R"JS(
        (function () {
            function note(name) { return function (e) { self.setAttribute(name, e.type); return true; }; }
            var made = document.createElement('p');
            made.id = 'made';
            made.addEventListener('click', note('made'));
            document.body.append(made);
            var first = document.createElement('span');
            first.id = 'first';
            first.addEventListener('click', note('first'));
            document.body.insert(first, 0);
            $('#orders').addEventListener('click', note('moved'));
        })();)JS");
    engine.GetMachine().CollectGarbage();
    for (const char* name : {"made", "first"}) {
        EXPECT_TRUE(doc.Click(doc.Select(std::string("#") + name))) << name;
        EXPECT_EQ(doc.Root().Attribute(name), "click");
    }
    // Taken out of the document and put back later from a variable.
    view.Eval("var kept = $('#orders'); kept.remove();");
    engine.GetMachine().CollectGarbage();
    view.Eval("document.body.append(kept); kept = null;");
    engine.GetMachine().CollectGarbage();
    EXPECT_TRUE(doc.Click(doc.Select("#orders")));
    EXPECT_EQ(doc.Root().Attribute("moved"), "click");
    EXPECT_TRUE(reports.list.empty()) << reports.list.front();
}

// The wheel turned over an element reaches its script as a "wheel" event
// with the notches in its data; nothing else happens.
TEST(Behaviors, TheWheelReachesAScriptAsItsNotches)
{
    Reports reports;
    Platform::Ui::UiLoop loop;
    Engine engine(loop);
    engine.SetFormsFolder(COLVANE_HTML_FIXTURES);
    View view(engine, 79);
    ASSERT_TRUE(view.LoadFile("Grid.htm"));
    auto& doc = view.GetDocument();
    view.Eval(R"JS(
        $('#orders').addEventListener('wheel', function (e) {
            self.setAttribute('turned', e.type + ' ' + e.data.steps);
            return true;
        });)JS");
    EXPECT_TRUE(doc.Pointer(doc.Select("#orders"), Mouse::Wheel, 0, Value(Value::Map{{"steps", Value(-2)}})));
    EXPECT_EQ(doc.Root().Attribute("turned"), "wheel -2");
    EXPECT_TRUE(reports.list.empty()) << reports.list.front();
}

// A form loaded by a native a listener called (a window opened from a click)
// runs its script inside the program's own call. The objects that script lets
// go there are freed by the engine without their finalizers; what they hold
// is released when the machine ends, not kept for ever.
TEST(ScriptMachine, WhatObjectsLetGoInAFormLoadedFromAClickHoldIsReleasedAtTheEnd)
{
    Reports reports;
    const int createdBefore = Counter::created;
    const int finalizedBefore = Counter::finalized;
    {
        Platform::Ui::UiLoop loop;
        Engine engine(loop);
        engine.SetFormsFolder(COLVANE_HTML_FIXTURES);
        DefineCounter(engine.GetMachine());
        View opened(engine);
        struct Host : HostHandler {
            View* opened = nullptr;
            Value OnHostCallback(View&, int, const Value&) override
            {
                opened->LoadHtml(R"(<html><body><script>
                    for (var i = 0; i < 20; i++) { var c = new Counter(); c.increment(i); }
                    </script></body></html>)");
                return {};
            }
        } host;
        host.opened = &opened;
        View main(engine);
        main.SetHost(&host);
        ASSERT_TRUE(main.LoadHtml(R"(<html><body><button id="open">Open</button><script>
            document.getElementById("open").addEventListener("click",
                function () { view.hostCallback(1, "open"); return true; });
            </script></body></html>)"));
        auto& doc = main.GetDocument();
        EXPECT_TRUE(doc.Click(doc.Select("#open")));
        EXPECT_EQ(Counter::created - createdBefore, 20);
    }
    EXPECT_EQ(Counter::finalized - finalizedBefore, Counter::created - createdBefore);
    for (auto& r : reports.list)
        ADD_FAILURE() << r;
}

// A text typed a key at a time is heard as "input", never as "change": the
// form decides when it applies. A choice made is "change". A script's focus()
// moves the document's focus, and the field it leaves hears "blur".
TEST(Events, TypingIsInputAChoiceIsChangeAndFocusMovesFromScript)
{
    Reports reports;
    Platform::Ui::UiLoop loop;
    Engine engine(loop);
    engine.SetFormsFolder(COLVANE_HTML_FIXTURES);
    View view(engine, 79);
    ASSERT_TRUE(view.LoadFile("Grid.htm"));
    auto& doc = view.GetDocument();
    view.Eval(R"JS(
        var heard = [];
        ['#name', '#qty', '#side'].forEach(function (sel) {
            ['input', 'change', 'blur'].forEach(function (type) {
                $(sel).addEventListener(type, function (e) { heard.push(sel + ' ' + e.type); return false; });
            });
        });)JS");
    doc.SetFocus(doc.Select("#qty"));
    for (const char* typed : {"-", "-5"})
        doc.UserInput(doc.Select("#qty"), Value(typed));
    doc.UserInput(doc.Select("#side"), Value("B"));
    view.Eval("$('#name').focus();");
    EXPECT_EQ(doc.Focus(), doc.Select("#name"));
    EXPECT_EQ(view.Eval("heard.join(', ')").ToString(), "#qty input, #qty input, #side change, #qty blur");
    EXPECT_EQ(doc.Select("#qty").GetValue().ToString(), "-5");
    EXPECT_TRUE(reports.list.empty()) << reports.list.front();
}
