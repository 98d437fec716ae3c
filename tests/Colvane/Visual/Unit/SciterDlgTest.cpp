// Modal dialogs and popups: placement, keys, buttons, results, the registry
// and the nested loop.
#include <gtest/gtest.h>

#include "Colvane/Visual/ModalDialogRegistry.h"
#include "Colvane/Visual/SciterDlg.h"
#include "CoreObjLib/Process/ProcessClasses.h"
#include "Platform/Html/Document.h"
#include "VisualFixture.h"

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

TEST_F(SciterDlgTest, TheDefaultButtonHasTheFocusOfAFramedDialog)
{
    SciterDlg dlg("Ticket.htm", nullptr, SciterDlg::kFramed, 0, 0, {});
    std::string focused;
    Run(dlg, [&](SciterDlg& d) {
        // The focus is set by a message that follows the opening.
        loop.Post([&, &d] {
            focused = Doc(d).Focus() ? Doc(d).Focus().Attribute("id") : "";
            windows.RequestClose(d.GetHwnd());
        });
    });
    EXPECT_EQ(focused, "ok");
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

}  // namespace
