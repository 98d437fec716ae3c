// "QVForm": a form's script opens a dialog or popup over its window and gets
// the value the dialog closed with.
#include <functional>

#include "Colvane/Script/QVBizObj.h"
#include "tests/Colvane/Script/WindowFixture.h"

namespace ScriptTest {
namespace {

namespace Html = Platform::Html;

// The caller: run(code) evaluates a QVForm call and shows what it returned.
constexpr const char* kCallerForm = R"(<html><body>
<span id="result"></span><span id="after"></span>
<script>
var order = view.GetBizObj(self);
var callerSecret = 'caller';
var gone = null;
function keep(o) { gone = o; }
function run(code) {
  var r = eval(code);
  $('#result').text = r === null ? 'null' : r === undefined ? 'undefined' : String(r);
  $('#after').text = order ? order.GetAttrValue('Ticker') : 'no object';
}
</script></body></html>)";

// A dialog: a field the user types into; Enter or OK hands its text back.
// With an object, the field starts with the object's ticker.
constexpr const char* kInputForm = R"(<html><head><title>Input</title></head><body>
<input id="v" type="text">
<button id="ok" role="default-button">OK</button>
<button id="empty">Empty</button>
<button name="CANCEL" role="cancel-button">Cancel</button>
<script>
var o = view.GetBizObj(self);
if (o) $('#v').value = o.GetAttrValue('Ticker');
$('#ok').addEventListener('click', function () { view.CloseForm($('#v').value); });
$('#empty').addEventListener('click', function () { view.CloseForm(); });
</script></body></html>)";

class QVFormTest : public WindowFixture {
protected:
    QVFormTest()
    {
        WriteForm("Test/Caller.htm", kCallerForm);
        WriteForm("Test/Input.htm", kInputForm);
    }

    // Opens the caller on the order, posts what the user does once the
    // dialog is up, and runs the script's call; returns what the page shows.
    std::string Call(const std::string& code, std::function<void()> user = {})
    {
        if (!caller)
            caller = Show("Test/Caller.htm", order);
        if (user)
            loop.Post(std::move(user));
        Html::View* view = caller->GetView();
        view->CallFunction("run", {Html::Value(code)});
        return view->GetDocument().Select("#result").Text();
    }
    // The window of the open dialog or popup (the one whose form has the element).
    Visual::SciterWnd* Showing(const std::string& selector)
    {
        for (Html::View* v : engine.Views())
            if (v->IsLoaded() && v->GetDocument().Select(selector) && v != caller->GetView())
                if (Visual::SciterWnd* wnd = Visual::SciterWnd::FromWindow(v->Window()))
                    return wnd;
        return nullptr;
    }
    void Type(const std::string& text, std::uint32_t key)
    {
        Visual::SciterWnd* dlg = Showing("#v");
        ASSERT_NE(dlg, nullptr);
        Html::Document& doc = Doc(*dlg);
        Html::Element field = doc.Select("#v");
        doc.SetFocus(field);
        field.SetValue(Html::Value(text));
        doc.KeyDown(key);
    }

    std::shared_ptr<Order> order = MakeOrder("ESZ6", 4512.25, 3);
    std::unique_ptr<Visual::SciterWnd> caller;
};

TEST_F(QVFormTest, TheCloseValueReachesTheCallerOnlyOnOK)
{
    const struct {
        const char* name;
        const char* code;
        std::function<void()> user;
        const char* shown;
    } cases[] = {
        {"Enter in a dialog", "QVForm.Dialog('Test/Input.htm', self)", [this] { Type("42.5", 13); }, "42.5"},
        {"Escape in a dialog", "QVForm.Dialog('Test/Input.htm', self)", [this] { Type("42.5", 27); }, "null"},
        {"CloseForm without a value", "QVForm.Dialog('Test/Input.htm', self)",
         [this] { Showing("#v")->GetView()->GetDocument().Select("#empty").Click(); }, "undefined"},
        {"the dialog's object", "QVForm.Dialog('Test/Input.htm', self, order)",
         [this] { Type(Showing("#v")->GetView()->GetDocument().Select("#v").GetValue().AsString(), 13); }, "ESZ6"},
        {"Enter in a popup", "QVForm.Popup('Test/Input.htm', self, order, 10, 20)", [this] { Type("7", 13); }, "7"},
        {"a popup losing activation", "QVForm.Popup('Test/Input.htm', self)",
         [this] {
             Showing("#v")->GetView()->GetDocument().Select("#v").SetValue(Html::Value("7"));
             windows.Activate(windows.Create({.title = "elsewhere"}));
         },
         "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(c.code, c.user), c.shown);
        EXPECT_EQ(Text(*caller, "#after"), "ESZ6");
        // Over while the owner takes input again.
        EXPECT_TRUE(windows.IsEnabled(caller->GetHwnd()));
        EXPECT_EQ(Showing("#v"), nullptr);
        Drain();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(QVFormTest, TheDialogTakesItsObjectAndPlace)
{
    Visual::SciterWnd* seen = nullptr;
    Platform::Ui::Rect rect{};
    Call("QVForm.Popup('Test/Input.htm', self, order, 10, 20)", [&] {
        seen = Showing("#v");
        rect = windows.GetRect(seen->GetHwnd()).value_or(Platform::Ui::Rect{});
        EXPECT_EQ(seen->GetBizObj(), order);
        EXPECT_FALSE(windows.IsEnabled(caller->GetHwnd()));
        Type("x", 27);
    });
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
}

TEST_F(QVFormTest, PopupHtmlShowsTheMarkupAndRunsOnlyItsOwnScript)
{
    std::string shown;
    const std::string result = Call(
        "QVForm.PopupHTML('<p id=\\'m\\'>Bid &lt; Ask &amp; <b>ESZ6</b></p><button name=\\'OK\\'>OK</button>', self)",
        [&] {
            Visual::SciterWnd* popup = Showing("#m");
            ASSERT_NE(popup, nullptr);
            shown = Text(*popup, "#m");
            Doc(*popup).Click(Doc(*popup).Select("button"));
        });
    EXPECT_EQ(shown, "Bid < Ask & ESZ6");
    EXPECT_EQ(result, "undefined");  // OK by name closes with 1 and no value

    // Its own script runs in its own document, where the caller's names do not exist.
    EXPECT_EQ(Call("QVForm.PopupHTML('<p>x</p><script>view.CloseForm(\\'own:\\' + typeof callerSecret);</script>', "
                   "self)"),
              "own:undefined");
    EXPECT_EQ(Text(*caller, "#after"), "ESZ6");
}

TEST_F(QVFormTest, WrongCallsRaiseDefinedErrors)
{
    caller = Show("Test/Caller.htm", order);
    {
        auto temporary = MakeOrder("GONE");
        caller->GetView()->CallFunction("keep",
                                        {Script::IQVBizObj::ToScriptObject(
                                            engine.GetMachine(), std::make_unique<Script::QVBizObjWeak>(temporary))});
    }
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"QVForm.Dialog('Test/Missing.htm', self)", "Can't load html 'Test/Missing.htm'"},
        {"QVForm.Dialog(5, self)", "parameter 0, expecting string"},
        {"QVForm.Dialog('Test/Input.htm')", "parameter 1, expecting element"},
        {"QVForm.Popup('Test/Input.htm', 'body')", "parameter 1, expecting element"},
        {"QVForm.Dialog('Test/Input.htm', self, null)", "Object must be provided!"},
        {"QVForm.Dialog('Test/Input.htm', self, gone)", "The object of this QVBizObj no longer exists"},
        {"QVForm.Dialog('Test/Input.htm', self, order, 10)", "parameter 4, expecting integer"},
        {"QVForm.Dialog('Test/Input.htm', self, order, 'a', 2)", "parameter 3, expecting integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A dialog that opens when it should not is closed, so the test ends.
        loop.Post([this] {
            if (Visual::SciterWnd* opened = Showing("#v"))
                opened->DestroyWindow();
        });
        EXPECT_EQ(ErrorIn(*caller->GetView(), c.code), c.error);
        EXPECT_TRUE(windows.IsEnabled(caller->GetHwnd()));
        Drain();
        EXPECT_EQ(engine.Views().size(), 1u);
    }
}

TEST_F(QVFormTest, AnOwnerClosedWhileItsDialogIsOpenLeavesItsScriptWhole)
{
    // A packet handler closes the caller's window while its script waits for
    // the dialog: the dialog goes with its owner, and the script gets null
    // and goes on with its object.
    caller = Show("Test/Caller.htm", order);
    Html::View* view = caller->GetView();
    loop.Post([this] { caller->DestroyWindow(); });
    view->CallFunction("run", {Html::Value("QVForm.Dialog('Test/Input.htm', self, order)")});
    EXPECT_EQ(view->GetDocument().Select("#result").Text(), "null");
    EXPECT_EQ(view->GetDocument().Select("#after").Text(), "ESZ6");
    Drain();
    EXPECT_TRUE(windows.Windows().empty());
    engine.GetMachine().CollectGarbage();
    EXPECT_EQ(order.use_count(), 1);
}

}  // namespace
}  // namespace ScriptTest
