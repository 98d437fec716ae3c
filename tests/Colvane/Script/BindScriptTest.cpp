// The forms' shared binding script (Forms/Common/bind.js) on a real object.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "tests/Colvane/Script/ScriptFixture.h"

using namespace ScriptTest;
using Platform::Html::Value;

namespace {

std::string BindScript()
{
    const char* source = std::getenv("COLVANE_SOURCE_DIR");
    std::ifstream in(std::filesystem::path(source ? source : ".") / "Forms/Common/bind.js");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class BindScriptTest : public ScriptFixture {};

TEST_F(BindScriptTest, ARefusedValueGivesWayToTheValueTheAttributeKept)
{
    const std::string script = BindScript();
    ASSERT_NE(script.find("var Bind"), std::string::npos);
    auto order = MakeOrder("ESZ6", 4500.25, 2);
    const Core::Uuid first = Core::Uuid::New(), second = Core::Uuid::New();
    order->Ref.Set(first, true);
    Open(order, R"(<html><body><input id="ref"><div id="error"></div></body></html>)");
    Eval(script);
    Eval(R"(var order = view.GetBizObj();
Bind.input(order, "Ref", document.getElementById("ref"),
           function(message) { document.getElementById("error").text = message; });)");
    auto& doc = windows.back()->view.GetDocument();
    auto shown = [&] { return Eval("document.getElementById('ref').value").ToString(); };
    EXPECT_EQ(shown(), first.ToString());

    struct Case {
        std::string typed;
        Core::Uuid kept;
        bool refused;
    };
    for (const Case& c : {Case{second.ToString(), second, false}, Case{"not an id", second, true},
                          Case{first.ToString(), first, false}}) {
        Eval("document.getElementById('error').text = ''");
        doc.SetFocus(Select("#ref"));
        doc.UserInput(Select("#ref"), Value(c.typed));
        doc.KeyDown(9);  // Tab
        loop.RunPending();
        EXPECT_EQ(order->Ref.Get(), c.kept) << c.typed;
        EXPECT_EQ(shown(), c.kept.ToString()) << c.typed;
        EXPECT_EQ(Eval("document.getElementById('error').text").ToString().empty(), !c.refused) << c.typed;
    }
}

// Numbers read as the trader typed them: a double's float noise beyond its
// 15 exact digits is not shown; large, small and non-finite values keep
// their figures.
TEST_F(BindScriptTest, ANumberShowsAtMostTheDigitsADoubleHoldsExactly)
{
    Open(MakeOrder("ESZ6", 1, 1), "<html><body></body></html>");
    Eval(BindScript());
    const std::pair<const char*, const char*> cases[] = {
        {"249.95000000000002", "249.95"},
        {"0.1 + 0.2", "0.3"},
        {"1234567890123", "1234567890123"},
        {"12345.67", "12345.67"},
        {"-7", "-7"},
        {"1e-7", "1e-7"},
        {"1e21", "1e+21"},
        {"NaN", "NaN"},
        {"Infinity", "Infinity"},
        {"'abc'", "abc"},
        {"null", ""},
    };
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(Eval(std::string("Bind.textOf(") + value + ")").ToString(), shown) << value;
}

// A field applied as a whole (Bind.field): what is typed is applied on Tab,
// when another element takes the focus and when the form is unloaded, and
// the field then shows what the program kept; Escape applies nothing.
TEST_F(BindScriptTest, AFieldLeftByTabAClickElsewhereOrClosingIsApplied)
{
    auto order = MakeOrder("ESZ6", 4500, 1);
    Open(order, R"(<html><body><input id="price"><input id="other"></body></html>)");
    Eval(BindScript());
    Eval(R"(var order = view.GetBizObj(), price = document.getElementById("price");
var show = function() { Bind.fill(order, "Price", price); };
show();
Bind.field(price, function() { Bind.write(order, "Price", Number(price.value), null); }, show);)");
    auto& doc = windows.back()->view.GetDocument();
    auto shown = [&] { return Eval("document.getElementById('price').value").ToString(); };
    auto type = [&](const char* text) {
        doc.SetFocus(Select("#price"));
        doc.KeyDown('4');
        doc.UserInput(Select("#price"), Value(text));
    };
    type("4500.50");
    doc.KeyDown(9);  // Tab
    EXPECT_EQ(order->Price.Get(), 4500.5);
    EXPECT_EQ(shown(), "4500.5");
    type("4501");
    doc.SetFocus(Select("#other"));  // a click elsewhere
    EXPECT_EQ(order->Price.Get(), 4501);
    type("4502");
    doc.KeyDown(27);  // Escape
    EXPECT_EQ(order->Price.Get(), 4501);
    EXPECT_EQ(shown(), "4501");
    doc.SetFocus(Select("#other"));
    EXPECT_EQ(order->Price.Get(), 4501);
    // Text put in without keys counts as typed.
    doc.SetFocus(Select("#price"));
    doc.UserInput(Select("#price"), Value("4503"));
    windows.back()->view.Unload();  // the window closing
    EXPECT_EQ(order->Price.Get(), 4503);
}

// Typed a key at a time, a number applies once, on Enter or Tab; a text that
// is no number yet ("", "-", "12.") applies nothing and stays while the field
// has the keys; Escape applies nothing and shows the value kept, which is
// also where a change made meanwhile shows, never among the typed keys.
TEST_F(BindScriptTest, ANumberTypedKeyByKeyAppliesOnceAndATextNotYetANumberStays)
{
    auto order = MakeOrder("ESZ6", 1499, 1);
    Open(order, R"(<html><body><input id="price"><input id="other"></body></html>)");
    Eval(BindScript());
    Eval(R"(var order = view.GetBizObj(), price = document.getElementById("price"), applied = [], typing = false;
var show = function() { Bind.fill(order, "Price", price); };
show();
Bind.follow(order, "Price", price, function() { if (!typing) show(); });
Bind.field(price, function() {
  var n = Bind.number(price.value);
  if (n === Bind.notYet || n === null) return Bind.notYet;
  applied.push(n);
  Bind.write(order, "Price", n, null);
}, show, function(on) { typing = on; });)");
    auto& doc = windows.back()->view.GetDocument();
    auto shown = [&] { return Eval("price.value").ToString(); };
    auto applied = [&] { return Eval("applied.join(' ')").ToString(); };
    auto type = [&](const std::string& text) {
        for (std::size_t n = 1; n <= text.size(); ++n)
            doc.UserInput(Select("#price"), Value(text.substr(0, n)));
    };
    doc.SetFocus(Select("#price"));
    type("1505");
    EXPECT_EQ(applied(), "");
    doc.KeyDown(13);
    EXPECT_EQ(applied(), "1505");
    for (const char* notYet : {"", "-", "12."}) {
        doc.UserInput(Select("#price"), Value(notYet));
        doc.KeyDown(13);
        EXPECT_EQ(shown(), notYet);
    }
    type("-5");
    doc.KeyDown(9);
    EXPECT_EQ(applied(), "1505 -5");
    EXPECT_EQ(order->Price.Get(), -5);
    type("77");
    order->Price.Set(1499);
    EXPECT_EQ(shown(), "77");
    doc.KeyDown(27);
    EXPECT_EQ(shown(), "1499");
    EXPECT_EQ(applied(), "1505 -5");
    // A text that is no number yet, left: nothing applied, the kept value shown.
    type("-");
    doc.SetFocus(Select("#other"));
    EXPECT_EQ(shown(), "1499");
    EXPECT_EQ(applied(), "1505 -5");
}

TEST_F(BindScriptTest, ATypedTextIsANumberNotYetOneOrNone)
{
    Open(MakeOrder("ESZ6", 1, 1), "<html><body></body></html>");
    Eval(BindScript());
    const std::pair<const char*, const char*> cases[] = {
        {"12", "12"},    {"-5", "-5"},      {"+2.5", "2.5"},   {".5", "0.5"},      {"1e3", "1000"},
        {"", "not yet"}, {"-", "not yet"},  {"1e", "not yet"}, {"12.", "not yet"}, {"1e-", "not yet"},
        {"abc", "none"}, {"1.2.3", "none"}, {"1e400", "none"}, {"--5", "none"},
    };
    for (const auto& [typed, read] : cases) {
        const std::string n = "Bind.number('" + std::string(typed) + "')";
        EXPECT_EQ(Eval("var n = " + n + "; n === Bind.notYet ? 'not yet' : n === null ? 'none' : '' + n").ToString(),
                  read)
            << typed;
    }
}

}  // namespace
