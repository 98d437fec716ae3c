// Modal dialogs and popups: placement, keys, buttons, results, the registry
// and the nested loop.
#include <gtest/gtest.h>

#include "Colvane/Visual/ModalDialogRegistry.h"
#include "Colvane/Visual/SciterDlg.h"
#include "tests/CoreObjLib/Process/ProcessClasses.h"
#include "Platform/Html/Document.h"
#include "tests/Colvane/Visual/Unit/VisualFixture.h"

namespace {

using namespace VisualTest;
using Visual::SciterDlg;

constexpr const char* kTicket = R"(<html><head><title>Order [Ticker]</title></head>
<body width="400" height="200"><input id="price" type="text">
<button id="ok" name="ok" role="default-button">OK</button>
<button id="no" name="Cancel">Cancel</button><button id="other" name="Other">Other</button></body></html>)";

class SciterDlgTest : public VisualFixture {
protected:
    SciterDlgTest()
    {
        ProcessTest::UseProcessClasses();
        owner = windows.Create({.title = "Main", .rect = Ui::Rect::FromSize(100, 100, 900, 700)});
        windows.Activate(owner);
        WriteForm("Ticket.htm", kTicket);
    }

    // Runs fn on the dialog in front once it is open (from inside its loop).
    void WhenOpen(std::function<void(SciterDlg&)> fn)
    {
        loop.Post([this, fn = std::move(fn)]() mutable {
            auto* dlg = dynamic_cast<SciterDlg*>(Visual::SciterWnd::FromWindow(windows.Active()));
            if (!dlg)
                return WhenOpen(std::move(fn));
            fn(*dlg);
        });
    }
    static Html::Document& Doc(SciterDlg& d) { return d.GetView()->GetDocument(); }
    int Run(SciterDlg& d, std::function<void(SciterDlg&)> fn)
    {
        WhenOpen(std::move(fn));
        return d.DoModal(owner);
    }

    Ui::WindowId owner = 0;
};

TEST_F(SciterDlgTest, PlacesItselfCentredOrAtItsPointInsideTheScreen)
{
    struct Case {
        int x, y;
        const char* size;
        Ui::Rect expected;
    };
    const Case cases[] = {
        {0, 0, "width=400 height=200", Ui::Rect::FromSize(350, 350, 400, 200)},
        {0, 20, "width=400 height=200", Ui::Rect::FromSize(350, 350, 400, 200)},
        {10, 20, "width=400 height=200", Ui::Rect::FromSize(10, 20, 400, 200)},
        {1800, 1000, "width=400 height=200", Ui::Rect::FromSize(1520, 880, 400, 200)},
        {0, 0, "width=2000 height=1200", Ui::Rect::FromSize(-80, -120, 2000, 1200)},
    };
    for (const Case& c : cases) {
        WriteForm("Sized.htm", std::string("<html><body ") + c.size + "></body></html>");
        SciterDlg dlg("Sized.htm", nullptr, SciterDlg::kFramed, c.x, c.y, "Sized");
        Ui::Rect seen{};
        Run(dlg, [&](SciterDlg& d) {
            seen = *windows.GetRect(d.GetHwnd());
            windows.RequestClose(d.GetHwnd());
        });
        EXPECT_EQ(seen, c.expected) << c.x << "," << c.y << " " << c.size;
    }
}

TEST_F(SciterDlgTest, EnterAndEscapeEndTheDialog)
{
    {
        SciterDlg dlg("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
        EXPECT_EQ(Run(dlg,
                      [](SciterDlg& d) {
                          Doc(d).SetFocus(Doc(d).Select("#price"));
                          Doc(d).UserInput(Doc(d).Select("#price"), Html::Value("4500.25"));
                          Doc(d).KeyDown(13);
                      }),
                  SciterDlg::kOK);
    }
    {
        SciterDlg dlg("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
        EXPECT_EQ(Run(dlg, [](SciterDlg& d) { Doc(d).KeyDown(27); }), SciterDlg::kCancel);
    }
    // Escape clicks the cancel button when there is one.
    WriteForm("Confirm.htm", R"(<html><body><button id="c" role="cancel-button">Back</button>
<script>$('#c').addEventListener('click', function () { view.CloseForm('back'); });</script></body></html>)");
    SciterDlg dlg("Confirm.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    EXPECT_EQ(Run(dlg, [](SciterDlg& d) { Doc(d).KeyDown(27); }), SciterDlg::kOK);
    EXPECT_EQ(dlg.GetCloseValue().AsString(), "back");
}

TEST_F(SciterDlgTest, TheAutofocusFieldElseTheDefaultButtonHasTheFocusOfAFramedDialog)
{
    WriteForm("File.htm", R"(<html><body><input id="file" type="text" autofocus>
<button id="go" name="OK" role="default-button">Export</button></body></html>)");
    for (const auto& [form, expected] : {std::pair{"Ticket.htm", "ok"}, std::pair{"File.htm", "file"}}) {
        SciterDlg dlg(form, nullptr, SciterDlg::kFramed, 0, 0, {});
        std::string focused;
        Run(dlg, [&](SciterDlg& d) {
            // The focus is set by a message that follows the opening.
            loop.Post([&] {
                focused = Doc(d).Focus() ? Doc(d).Focus().Attribute("id") : "";
                windows.RequestClose(d.GetHwnd());
            });
        });
        EXPECT_EQ(focused, expected) << form;
    }
}

TEST_F(SciterDlgTest, ButtonsNamedOkOrCancelInAnyCaseEndTheDialog)
{
    struct Case {
        const char* button;
        int result;
    };
    for (const Case& c : {Case{"#ok", SciterDlg::kOK}, Case{"#no", SciterDlg::kCancel}}) {
        SciterDlg dlg("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
        bool stillOpenAfterOther = false;
        EXPECT_EQ(Run(dlg,
                      [&](SciterDlg& d) {
                          Doc(d).Click(Doc(d).Select("#other"));
                          loop.RunPending();
                          stillOpenAfterOther = windows.Exists(d.GetHwnd());
                          Doc(d).Click(Doc(d).Select(c.button));
                      }),
                  c.result)
            << c.button;
        EXPECT_TRUE(stillOpenAfterOther);
    }
}

TEST_F(SciterDlgTest, CloseFormEndsWithOkAndItsValue)
{
    WriteForm("Pick.htm", R"(<html><body><script>
function pick(v) { if (v === undefined) view.CloseForm(); else view.CloseForm(v); }
</script></body></html>)");
    SciterDlg dlg("Pick.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    EXPECT_EQ(Run(dlg, [](SciterDlg& d) { d.GetView()->CallFunction("pick", {Html::Value(42)}); }), SciterDlg::kOK);
    EXPECT_EQ(dlg.GetCloseValue().AsInt(), 42);
    SciterDlg empty("Pick.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    EXPECT_EQ(Run(empty, [](SciterDlg& d) { d.GetView()->CallFunction("pick", {}); }), SciterDlg::kOK);
    EXPECT_TRUE(empty.GetCloseValue().IsUndefined());
}

TEST_F(SciterDlgTest, TheCancelCommandEndsWithCancel)
{
    SciterDlg dlg("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    EXPECT_EQ(Run(dlg,
                  [&](SciterDlg& d) {
                      windows.Send(d.GetHwnd(), {Ui::Msg::Command, 7});
                      windows.Send(d.GetHwnd(), {Ui::Msg::Command, 2});
                  }),
              SciterDlg::kCancel);
}

TEST_F(SciterDlgTest, APopupClosesWhenAnotherWindowIsActivatedAFramedDialogStays)
{
    const auto other = windows.Create({.title = "Quotes"});
    SciterDlg popup("Ticket.htm", nullptr, SciterDlg::kPopup, 0, 0, {});
    EXPECT_EQ(Run(popup, [&](SciterDlg&) { windows.Activate(other); }), SciterDlg::kCancel);

    SciterDlg framed("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    bool open = false;
    Run(framed, [&](SciterDlg& d) {
        windows.Activate(other);
        loop.RunPending();
        open = windows.Exists(d.GetHwnd());
        windows.RequestClose(d.GetHwnd());
    });
    EXPECT_TRUE(open);
}

TEST_F(SciterDlgTest, TheOwnerIsDisabledWhileOpenAndEnabledAfterAlsoWhenTheFormFails)
{
    SciterDlg dlg("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    bool ownerEnabled = true;
    Run(dlg, [&](SciterDlg& d) {
        ownerEnabled = windows.IsEnabled(owner);
        windows.RequestClose(d.GetHwnd());
    });
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(windows.IsEnabled(owner));
    EXPECT_EQ(windows.Active(), owner);

    SciterDlg missing("Nowhere.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    EXPECT_QV_THROW(missing.DoModal(owner), "Can't load html 'Nowhere.htm'");
    EXPECT_TRUE(windows.IsEnabled(owner));
    EXPECT_EQ(windows.Windows(), std::vector<Ui::WindowId>{owner});
}

TEST_F(SciterDlgTest, HtmlTextLoadsWithLinksIntoTheFormsFolder)
{
    SciterDlg dlg("<html><body width=200 height=80><p id=p>Sure?</p></body></html>", nullptr,
                  SciterDlg::kPopup | SciterDlg::kHtmlText, 0, 0, {});
    std::string text;
    Run(dlg, [&](SciterDlg& d) {
        text = Doc(d).Select("#p").Text();
        windows.RequestClose(d.GetHwnd());
    });
    EXPECT_EQ(text, "Sure?");
}

TEST_F(SciterDlgTest, TheCaptionIsTheFixedTitleElseTheFormsLiveTitle)
{
    auto leg = ProcessTest::MakeLeg("ESZ6");
    SciterDlg fixed("Ticket.htm", leg, SciterDlg::kFramed, 0, 0, "New order");
    std::string caption;
    Run(fixed, [&](SciterDlg& d) {
        caption = windows.Title(d.GetHwnd());
        windows.RequestClose(d.GetHwnd());
    });
    EXPECT_EQ(caption, "New order");

    SciterDlg own("Ticket.htm", leg, SciterDlg::kFramed, 0, 0, {});
    std::string later;
    Run(own, [&](SciterDlg& d) {
        caption = windows.Title(d.GetHwnd());
        leg->Ticker.Set("NQZ6");
        later = windows.Title(d.GetHwnd());
        windows.RequestClose(d.GetHwnd());
    });
    EXPECT_EQ(caption, "Order ESZ6");
    EXPECT_EQ(later, "Order NQZ6");
}

TEST_F(SciterDlgTest, ADialogOfAPaneDisablesThePaneAndTheMainWindowThatHoldsIt)
{
    // A docked pane: its window is owned by the dock host, a child of the
    // main window. The main window's toolbar must not act behind the dialog.
    const auto host = windows.Create({.title = "Dock", .owner = owner, .style = Ui::Style::Child});
    const auto pane = windows.Create({.title = "Accounts", .owner = host});
    SciterDlg dlg("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    bool mainEnabled = true, paneEnabled = true;
    WhenOpen([&](SciterDlg& d) {
        mainEnabled = windows.IsEnabled(owner);
        paneEnabled = windows.IsEnabled(pane);
        windows.RequestClose(d.GetHwnd());
    });
    dlg.DoModal(pane);
    EXPECT_FALSE(mainEnabled);
    EXPECT_FALSE(paneEnabled);
    EXPECT_TRUE(windows.IsEnabled(owner));
    EXPECT_TRUE(windows.IsEnabled(pane));
    EXPECT_TRUE(windows.IsEnabled(host));
}

TEST_F(SciterDlgTest, ABoxOfTheMainWindowClosedWhileAPanesDialogIsOpenGivesTheKeysBackToThatDialog)
{
    // A pane's question is open; the connection's box (owned by the main
    // window, which the question keeps disabled) comes and goes. The keys go
    // to the question again, not to the disabled main window.
    const auto host = windows.Create({.title = "Dock", .owner = owner, .style = Ui::Style::Child});
    const auto pane = windows.Create({.title = "Accounts", .owner = host});
    SciterDlg question("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    Ui::WindowId questionWindow = 0, activeAfterBox = 0;
    bool mainEnabledAfterBox = true;
    WhenOpen([&](SciterDlg& q) {
        questionWindow = q.GetHwnd();
        SciterDlg box("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
        WhenOpen([&](SciterDlg& b) { windows.RequestClose(b.GetHwnd()); });
        box.DoModal(owner);
        activeAfterBox = windows.Active();
        mainEnabledAfterBox = windows.IsEnabled(owner);
        windows.RequestClose(q.GetHwnd());
    });
    question.DoModal(pane);
    EXPECT_EQ(activeAfterBox, questionWindow);
    EXPECT_FALSE(mainEnabledAfterBox);
    EXPECT_EQ(windows.Active(), pane);
    EXPECT_TRUE(windows.IsEnabled(owner));
}

TEST_F(SciterDlgTest, APaneClosedUnderItsDialogLeavesTheKeysWithTheMainWindow)
{
    // The pane goes while its question is open (its dialog goes with it):
    // the main window takes input and the keys again.
    const auto host = windows.Create({.title = "Dock", .owner = owner, .style = Ui::Style::Child});
    const auto pane = windows.Create({.title = "Accounts", .owner = host});
    SciterDlg question("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    WhenOpen([&](SciterDlg&) { windows.Destroy(pane); });
    question.DoModal(pane);
    EXPECT_TRUE(windows.IsEnabled(owner));
    EXPECT_EQ(windows.Active(), owner);
}

TEST_F(SciterDlgTest, TheRegistryKeepsTheFirstDialogOfAnObject)
{
    auto& registry = Visual::ModalDialogRegistry::Instance();
    auto leg = ProcessTest::MakeLeg("ESZ6");
    SciterDlg outer("Ticket.htm", leg, SciterDlg::kFramed, 0, 0, {});
    Ui::WindowId outerId = 0, duringInner = 0, afterInner = 0;
    bool outerDisabled = false;
    Run(outer, [&](SciterDlg& o) {
        outerId = o.GetHwnd();
        SciterDlg inner("Ticket.htm", leg, SciterDlg::kFramed, 0, 0, {});
        WhenOpen([&](SciterDlg& i) {
            duringInner = registry.FindDialogWindow(leg.get());
            outerDisabled = !windows.IsEnabled(outerId);
            windows.RequestClose(i.GetHwnd());
        });
        inner.DoModal(o.GetHwnd());
        afterInner = registry.FindDialogWindow(leg.get());
        windows.RequestClose(o.GetHwnd());
    });
    EXPECT_EQ(duringInner, outerId);
    EXPECT_TRUE(outerDisabled);
    EXPECT_EQ(afterInner, outerId);
    EXPECT_EQ(registry.FindDialogWindow(leg.get()), 0u);
    EXPECT_EQ(registry.FindDialogWindow(nullptr), 0u);
}

TEST_F(SciterDlgTest, PostedWorkRunsWhileOpenAndAHandlerMayEndTheDialog)
{
    SciterDlg dlg("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    int ticks = 0;
    const auto timer = loop.SetTimer(
        std::chrono::milliseconds(1), [&] { ++ticks; }, true);
    std::function<void()> wait;
    WhenOpen([&](SciterDlg& d) {
        const auto id = d.GetHwnd();
        // A packet handler, later, destroys the dialog outright.
        wait = [&, id] {
            if (ticks < 3)
                return (void)loop.Post(wait);
            windows.Destroy(id);
        };
        loop.Post(wait);
    });
    EXPECT_EQ(dlg.DoModal(owner), SciterDlg::kCancel);
    loop.KillTimer(timer);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(windows.IsEnabled(owner));
}

TEST_F(SciterDlgTest, QuittingTheLoopEndsTheDialogCleanly)
{
    auto leg = ProcessTest::MakeLeg("ESZ6");
    SciterDlg dlg("Ticket.htm", leg, SciterDlg::kFramed, 0, 0, {});
    WhenOpen([&](SciterDlg&) { loop.Quit(); });
    EXPECT_EQ(dlg.DoModal(owner), SciterDlg::kCancel);
    EXPECT_EQ(windows.Windows(), std::vector<Ui::WindowId>{owner});
    EXPECT_EQ(Visual::ModalDialogRegistry::Instance().FindDialogWindow(leg.get()), 0u);
    EXPECT_TRUE(windows.IsEnabled(owner));
}

TEST_F(SciterDlgTest, ADialogDestroyedWithItsOwnerLeavesNoEntryInTheRegistry)
{
    auto& registry = Visual::ModalDialogRegistry::Instance();
    auto leg = ProcessTest::MakeLeg("ESZ6");
    const auto blotter = windows.Create({.title = "Blotter", .rect = Ui::Rect::FromSize(0, 0, 600, 400)});
    SciterDlg first("Ticket.htm", leg, SciterDlg::kFramed, 0, 0, {});
    WhenOpen([&](SciterDlg&) { windows.Destroy(blotter); });
    EXPECT_EQ(first.DoModal(blotter), SciterDlg::kCancel);
    EXPECT_EQ(registry.FindDialogWindow(leg.get()), 0u);

    // The next dialog of the object is the one a finished process closes.
    SciterDlg second("Ticket.htm", leg, SciterDlg::kFramed, 0, 0, {});
    Ui::WindowId registered = 0, secondId = 0;
    Run(second, [&](SciterDlg& d) {
        secondId = d.GetHwnd();
        registered = registry.FindDialogWindow(leg.get());
        windows.RequestClose(registered);
    });
    EXPECT_EQ(registered, secondId);
    EXPECT_EQ(registry.FindDialogWindow(leg.get()), 0u);
    EXPECT_TRUE(windows.IsEnabled(owner));
}

TEST_F(SciterDlgTest, TheFirstEndingDecidesTheResult)
{
    // Keys and commands that reach the dialog before its close is processed
    // change nothing: what the user chose first stands.
    WriteForm("Pick.htm", R"(<html><body><button id="ok" name="OK" role="default-button">OK</button>
<script>function pick() { view.CloseForm(5); }</script></body></html>)");
    struct Case {
        const char* name;
        std::function<void(SciterDlg&)> act;
        int result;
    };
    const Case cases[] = {
        {"Enter, Escape",
         [](SciterDlg& d) {
             Doc(d).KeyDown(13);
             Doc(d).KeyDown(27);
         },
         SciterDlg::kOK},
        {"Escape, Enter",
         [](SciterDlg& d) {
             Doc(d).KeyDown(27);
             Doc(d).KeyDown(13);
         },
         SciterDlg::kCancel},
        {"Escape, CloseForm",
         [](SciterDlg& d) {
             Doc(d).KeyDown(27);
             d.GetView()->CallFunction("pick", {});
         },
         SciterDlg::kCancel},
        {"CloseForm, cancel command",
         [&](SciterDlg& d) {
             d.GetView()->CallFunction("pick", {});
             windows.Send(d.GetHwnd(), {Ui::Msg::Command, 2});
         },
         SciterDlg::kOK},
        {"Enter, Enter, Enter",
         [](SciterDlg& d) {
             for (int i = 0; i < 3; ++i)
                 Doc(d).KeyDown(13);
         },
         SciterDlg::kOK},
    };
    for (const Case& c : cases) {
        SciterDlg dlg("Pick.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
        EXPECT_EQ(Run(dlg, c.act), c.result) << c.name;
    }
}

TEST_F(SciterDlgTest, ShutdownWithTwoNestedDialogsEndsBothCleanly)
{
    auto& registry = Visual::ModalDialogRegistry::Instance();
    auto outerLeg = ProcessTest::MakeLeg("ESZ6");
    auto innerLeg = ProcessTest::MakeLeg("NQZ6");
    SciterDlg outer("Ticket.htm", outerLeg, SciterDlg::kFramed, 0, 0, {});
    int innerResult = 0;
    const int outerResult = Run(outer, [&](SciterDlg& o) {
        SciterDlg inner("Ticket.htm", innerLeg, SciterDlg::kFramed, 0, 0, {});
        WhenOpen([&](SciterDlg&) { loop.Shutdown(); });
        innerResult = inner.DoModal(o.GetHwnd());
    });
    EXPECT_EQ(innerResult, SciterDlg::kCancel);
    EXPECT_EQ(outerResult, SciterDlg::kCancel);
    EXPECT_EQ(windows.Windows(), std::vector<Ui::WindowId>{owner});
    EXPECT_EQ(registry.FindDialogWindow(outerLeg.get()), 0u);
    EXPECT_EQ(registry.FindDialogWindow(innerLeg.get()), 0u);
    EXPECT_TRUE(windows.IsEnabled(owner));
}

TEST_F(SciterDlgTest, AFormThatClosesOrReloadsItselfWhileLoadingEndsSafely)
{
    WriteForm("Auto.htm", "<html><body><p>x</p><script>view.CloseForm(7); view.CloseForm(8);</script></body></html>");
    SciterDlg closing("Auto.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    EXPECT_EQ(closing.DoModal(owner), SciterDlg::kOK);
    EXPECT_EQ(closing.GetCloseValue().AsInt(), 7);

    // Reloads asked for again and again, then a close: the last one wins.
    WriteForm("Again.htm", R"(<html><body><p id="p">x</p><script>
function again() { view.Reload(); view.Reload(); view.Reload(); }</script></body></html>)");
    SciterDlg reloading("Again.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    int reloads = 0;
    std::function<void()> step;
    step = [&] {
        auto* d = dynamic_cast<SciterDlg*>(Visual::SciterWnd::FromWindow(windows.Active()));
        if (!d)
            return (void)loop.Post(step);
        if (reloads++ < 5) {
            d->GetView()->CallFunction("again", {});
            return (void)loop.Post(step);
        }
        windows.RequestClose(d->GetHwnd());
        windows.RequestClose(d->GetHwnd());
    };
    loop.Post(step);
    EXPECT_EQ(reloading.DoModal(owner), SciterDlg::kCancel);
    Drain();
    EXPECT_EQ(windows.Windows(), std::vector<Ui::WindowId>{owner});
}

TEST_F(SciterDlgTest, AWindowClosedWhileItsScriptWaitsForADialogFinishesThatScriptSafely)
{
    // A form whose script opens a dialog (as a process's form action does);
    // while the dialog is open, a packet's work closes the calling window.
    using Self = std::remove_pointer_t<decltype(this)>;
    class Caller final : public Visual::SciterWnd {
    public:
        Caller(Self& t) : SciterWnd(nullptr, "Caller.htm", nullptr), test(t) {}
        std::vector<std::string> ViewMethodNames() const override
        {
            auto names = SciterWnd::ViewMethodNames();
            names.push_back("Ask");
            return names;
        }
        Self& test;

    protected:
        bool HandleViewMethod(const std::string& name, const std::vector<Html::Value>& args,
                              Html::Value& result) override
        {
            if (name != "Ask")
                return SciterWnd::HandleViewMethod(name, args, result);
            SciterDlg dlg("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
            const auto me = GetHwnd();
            test.WhenOpen([this, me](SciterDlg& d) {
                test.windows.Destroy(me);
                // More work follows before the dialog ends.
                test.loop.Post(
                    [this, id = d.GetHwnd()] { test.loop.Post([this, id] { test.windows.RequestClose(id); }); });
            });
            result = Html::Value(dlg.DoModal(test.owner));
            return true;
        }
    };
    WriteForm("Caller.htm", R"(<html><body><p id="p">Orders</p><script>
function ask() { var r = view.Ask(); var p = document.querySelector('#p'); return r * 10 + (p ? 1 : 0); }
</script></body></html>)");
    Caller caller(*this);
    const auto id = caller.CreateFrame(0, 0, 0, Ui::Rect::FromSize(0, 0, 300, 200));
    Html::View* view = caller.GetView();
    EXPECT_EQ(view->CallFunction("ask", {}).value_or(Html::Value()).AsInt(), SciterDlg::kCancel * 10 + 1);
    EXPECT_FALSE(windows.Exists(id));
    Drain();
}

}  // namespace
