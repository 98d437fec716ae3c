// Processes reaching the user through the program's windows: the form
// action's reopen loop, message boxes, closing the right dialog, views.
#include <gtest/gtest.h>

#include <filesystem>

#include "Colvane/Visual/ComFailure.h"
#include "Colvane/Visual/ModalDialogRegistry.h"
#include "Colvane/Visual/SciterDlg.h"
#include "Colvane/Visual/WindowUiHost.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "tests/CoreObjLib/Process/ProcessClasses.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Automation/ComError.h"
#include "Platform/Html/Document.h"
#include "tests/Colvane/Visual/Unit/VisualFixture.h"

namespace {

using namespace VisualTest;
using Visual::SciterDlg;

// Records its runs; fails while told so.
class CountingPrc final : public Core::BizObjImpl<CountingPrc, Core::IProcess> {
public:
    int runs = 0;
    int failures = 0;  // the first runs that fail
    std::vector<std::string> lines;
    Core::IBizObjPtr target;
    std::string action;

    bool Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages) override
    {
        ++runs;
        messages.insert(messages.end(), lines.begin(), lines.end());
        return runs > failures;
    }
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall&) override { return target; }
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override { return Core::MakeVisualAction(action); }
};

class WindowUiHostTest : public VisualFixture {
protected:
    WindowUiHostTest()
    {
        ProcessTest::UseProcessClasses();
        TestSupport::LoadFrameworkMetainfo();
        TestSupport::Use<CountingPrc>("VisualTestCountingPrc");
        Visual::SetUiHost(&host);
        const auto common = std::filesystem::path(std::getenv("COLVANE_SOURCE_DIR")) / "Forms" / "Common";
        std::filesystem::copy(common, dir.Path() / "Common", std::filesystem::copy_options::recursive);
        WriteForm("Legs/Leg.htm", R"(<html><head><title>Leg</title></head><body>
<input id="ticker" type="text"><button name="OK" role="default-button">OK</button>
<button name="CANCEL" role="cancel-button">Cancel</button>
<script>
$('#ticker').addEventListener('input', function () {
    view.GetBizObj(self).SetAttrValue('Ticker', $('#ticker').value);
});
</script></body></html>)");
        main = windows.Create({.title = "Colvane", .rect = Ui::Rect::FromSize(0, 0, 1920, 1040)});
        windows.Activate(main);
        UseDriver();
    }
    ~WindowUiHostTest() override
    {
        loop.KillTimer(driver);
        Visual::SetUiHost(nullptr);
    }

    std::shared_ptr<CountingPrc> Process(const std::string& action, Core::IBizObjPtr target)
    {
        auto p = ProcessTest::MakeProcess<CountingPrc, ProcessTest::Leg>("Save leg");
        p->action = action;
        p->target = std::move(target);
        return p;
    }

    // The user: each step acts on the next dialog that opens, in order.
    struct Step {
        std::string form;
        std::function<void(SciterDlg&)> act;
    };
    void UseDriver()
    {
        driver = loop.SetTimer(
            std::chrono::milliseconds(1),
            [this] {
                auto* dlg = dynamic_cast<SciterDlg*>(Visual::SciterWnd::FromWindow(windows.Active()));
                if (!dlg || dlg->GetHwnd() == lastDialog || steps.empty())
                    return;
                lastDialog = dlg->GetHwnd();
                seen.push_back(dlg->GetFormFileName());
                Step step = std::move(steps.front());
                steps.erase(steps.begin());
                if (step.form != dlg->GetFormFileName())
                    ADD_FAILURE() << "expected " << step.form << ", saw " << dlg->GetFormFileName();
                step.act(*dlg);
            },
            true);
    }
    static Html::Document& Doc(SciterDlg& d) { return d.GetView()->GetDocument(); }
    static std::vector<std::string> Lines(SciterDlg& d)
    {
        std::vector<std::string> lines;
        for (auto& el : Doc(d).SelectAll(".mb-title, .mb-line"))
            lines.push_back(el.Text());
        return lines;
    }

    Visual::WindowUiHost host;
    Ui::WindowId main = 0;
    Platform::Ui::TimerId driver = 0;
    Ui::WindowId lastDialog = 0;
    std::vector<Step> steps;
    std::vector<std::string> seen;
};

TEST_F(WindowUiHostTest, TheFormReopensAfterViolatedRestrictionsUntilTheRunSucceeds)
{
    auto leg = ProcessTest::MakeLeg("");
    auto process = Process("ShowFormAction", leg);
    auto action = std::static_pointer_cast<Visual::ShowFormAction>(process->GetVisualAction());
    action->Form = "Legs/Leg.htm";
    std::vector<std::string> errorLines;
    steps = {
        {"Legs/Leg.htm", [](SciterDlg& d) { PressEnter(Doc(d)); }},  // OK with no ticker
        {"Common/MsgBoxError.htm",
         [&](SciterDlg& d) {
             errorLines = Lines(d);
             PressEnter(Doc(d));
         }},
        {"Legs/Leg.htm",
         [](SciterDlg& d) {
             auto ticker = Doc(d).Select("#ticker");
             Doc(d).SetFocus(ticker);
             Doc(d).UserInput(ticker, Html::Value("ESZ6"));
             PressEnter(Doc(d));
         }},
    };
    Core::ProcessCall call("Leg", {}, leg, static_cast<std::int32_t>(main));
    EXPECT_TRUE(call.Execute(process));
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(leg->Ticker.Get(), "ESZ6");
    EXPECT_EQ(process->runs, 1);
    ASSERT_EQ(errorLines.size(), 2u);
    EXPECT_EQ(errorLines[0], "The following restrictions violated:");
    EXPECT_NE(errorLines[1].find("Ticker"), std::string::npos);
    EXPECT_TRUE(windows.IsEnabled(main));
    EXPECT_EQ(windows.Windows(), std::vector<Ui::WindowId>{main});
}

TEST_F(WindowUiHostTest, CancelEndsTheRunAndAFailedRunReopensTheForm)
{
    auto leg = ProcessTest::MakeLeg("ESZ6");
    auto process = Process("ShowFormAction", leg);
    process->failures = 1;
    std::static_pointer_cast<Visual::ShowFormAction>(process->GetVisualAction())->Form = "Legs/Leg.htm";
    steps = {
        {"Legs/Leg.htm", [](SciterDlg& d) { Doc(d).Click(Doc(d).Select("[name=OK]")); }},
        {"Legs/Leg.htm", [](SciterDlg& d) { Doc(d).KeyDown(27); }},
    };
    Core::ProcessCall call("Leg", {}, leg, static_cast<std::int32_t>(main));
    call.Execute(process);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(process->runs, 1);
}

TEST_F(WindowUiHostTest, ProcessMessagesAppearInTheOkOrErrorBoxOverOurActiveWindow)
{
    struct Case {
        int failures;
        std::string form;
        std::string title;
    };
    for (const Case& c : {Case{0, "Common/MsgBoxOK.htm", "Save leg"},
                          Case{1, "Common/MsgBoxError.htm", "The process ended with errors:"}}) {
        auto leg = ProcessTest::MakeLeg("ESZ6");
        auto process = Process("NoAction", leg);
        process->failures = c.failures;
        process->lines = {"Order 17 placed", "Order 18 placed"};
        std::static_pointer_cast<Visual::NoAction>(process->GetVisualAction())->ShowResult = true;
        std::vector<std::string> lines;
        Ui::WindowId boxOwner = 0;
        steps = {{c.form, [&](SciterDlg& d) {
                      lines = Lines(d);
                      boxOwner = windows.Owner(d.GetHwnd());
                      Doc(d).Click(Doc(d).Select("[name=OK]"));
                  }}};
        // The call names no window (a packet's work): the box is owned by our active window.
        Core::ProcessCall call("Leg", {}, leg, 0);
        call.Execute(process);
        EXPECT_TRUE(steps.empty()) << c.form;
        EXPECT_EQ(lines, (std::vector<std::string>{c.title, "Order 17 placed", "Order 18 placed"}));
        EXPECT_EQ(boxOwner, main);
        EXPECT_FALSE(Platform::Ui::Screen::Instance().IsWaitCursor());
    }
}

TEST_F(WindowUiHostTest, AQuestionIsAnsweredYesOrNo)
{
    steps = {{"Common/MsgBoxQuestion.htm", [](SciterDlg& d) { Doc(d).Click(Doc(d).Select("[name=OK]")); }},
             {"Common/MsgBoxQuestion.htm", [](SciterDlg& d) { Doc(d).KeyDown(27); }}};
    EXPECT_TRUE(Visual::AskQuestion(static_cast<std::int32_t>(main), "Cancel all orders?", {"ESZ6: 3 orders"}));
    EXPECT_FALSE(Visual::AskQuestion(static_cast<std::int32_t>(main), "Cancel all orders?", {"ESZ6: 3 orders"}));
}

TEST_F(WindowUiHostTest, CloseFormActionClosesTheDialogOfItsObjectElseTheCallingWindow)
{
    auto shown = ProcessTest::MakeLeg("ESZ6");
    auto other = ProcessTest::MakeLeg("NQZ6");
    auto closeShown = Process("CloseFormAction", shown);
    auto closeOther = Process("CloseFormAction", other);
    const auto caller = windows.Create({.title = "Orders", .owner = main});
    bool shownOpenAfterOther = false;
    bool callerOpenBeforeLoop = false;
    steps = {{"Legs/Leg.htm", [&](SciterDlg& d) {
                  Core::ProcessCall("Leg", {}, other, static_cast<std::int32_t>(caller)).Execute(closeOther);
                  callerOpenBeforeLoop = windows.Exists(caller);  // closing is posted
                  loop.RunPending();
                  shownOpenAfterOther = windows.Exists(d.GetHwnd());
                  Core::ProcessCall("Leg", {}, shown, static_cast<std::int32_t>(caller)).Execute(closeShown);
              }}};
    EXPECT_EQ(host.ShowModalForm("Legs/Leg.htm", shown, "Leg", 0, 0, static_cast<std::int32_t>(main)),
              SciterDlg::kCancel);
    EXPECT_TRUE(callerOpenBeforeLoop);
    EXPECT_TRUE(shownOpenAfterOther);
    EXPECT_FALSE(windows.Exists(caller));
    EXPECT_EQ(closeShown->runs, 1);
}

TEST_F(WindowUiHostTest, AViewWithoutDockingPanesIsAClearLoggedAndShownError)
{
    auto leg = ProcessTest::MakeLeg("ESZ6");
    auto process = Process("ShowViewAction", leg);
    std::static_pointer_cast<Visual::ShowViewAction>(process->GetVisualAction())->Form = "Legs/Leg.htm";
    LogCapture log;
    std::vector<std::string> lines;
    steps = {{"Common/MsgBoxError.htm", [&](SciterDlg& d) {
                  lines = Lines(d);
                  Doc(d).Click(Doc(d).Select("[name=OK]"));
              }}};
    Core::ProcessCall("Leg", {}, leg, 0).Execute(process);
    EXPECT_NE(log.Text().find("Can't show 'Legs/Leg.htm' in a pane: the docking panes are not available"),
              std::string::npos);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"The process ended with errors:",
                                        "Can't show 'Legs/Leg.htm' in a pane: the docking panes are not "
                                        "available"}));

    struct Panes final : Visual::IViewHost {
        void ShowPane(const std::string& form, const Core::IBizObjPtr& obj) override { shown.emplace_back(form, obj); }
        std::vector<std::pair<std::string, Core::IBizObjPtr>> shown;
    } panes;
    host.SetViewHost(&panes);
    Core::ProcessCall("Leg", {}, leg, 0).Execute(process);
    ASSERT_EQ(panes.shown.size(), 1u);
    EXPECT_EQ(panes.shown[0].second, leg);
    EXPECT_EQ(process->runs, 0);
}

TEST_F(WindowUiHostTest, TheComFailureHelperThrowsWithTheSystemText)
{
    EXPECT_NO_THROW(Core::ThrowIfFailed(0, __FILE__, __LINE__));
    EXPECT_QV_THROW(Core::ThrowIfFailed(Platform::Automation::Result::Fail, "DockPaneHostWnd", 257),
                    "COM:" + Platform::Automation::ComError::SystemText(Platform::Automation::Result::Fail));
}

TEST_F(WindowUiHostTest, MessageLinesAreTextNeverMarkupAlsoByTheThousand)
{
    auto leg = ProcessTest::MakeLeg("ESZ6");
    auto process = Process("NoAction", leg);
    process->failures = 1;
    process->lines = {"<b>Rejected</b> & <script>view.CloseForm(1)</script>", "<img src=x onerror=alert(1)>"};
    for (int i = 0; i < 3000; ++i)
        process->lines.push_back("Order " + std::to_string(i) + " <i>rejected</i>");
    std::static_pointer_cast<Visual::NoAction>(process->GetVisualAction())->ShowResult = true;
    std::vector<std::string> lines;
    std::size_t markup = 0;
    steps = {{"Common/MsgBoxError.htm", [&](SciterDlg& d) {
                  lines = Lines(d);
                  markup = Doc(d).SelectAll(".mb-line b, .mb-line script, .mb-line img, .mb-line i").size();
                  PressEnter(Doc(d));
              }}};
    Core::ProcessCall("Leg", {}, leg, static_cast<std::int32_t>(main)).Execute(process);
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(lines.size(), 3003u);
    EXPECT_EQ(lines[1], "<b>Rejected</b> & <script>view.CloseForm(1)</script>");
    EXPECT_EQ(lines[2], "<img src=x onerror=alert(1)>");
    EXPECT_EQ(lines.back(), "Order 2999 <i>rejected</i>");
    EXPECT_EQ(markup, 0u);
}

TEST_F(WindowUiHostTest, TheReopenLoopEndsWhenTheUiLoopIsQuit)
{
    // OK pressed, then the program is shut down before the close: the failing
    // run would reopen the form; the reopened form ends at once with cancel.
    auto leg = ProcessTest::MakeLeg("ESZ6");
    auto process = Process("ShowFormAction", leg);
    process->failures = 1000;
    std::static_pointer_cast<Visual::ShowFormAction>(process->GetVisualAction())->Form = "Legs/Leg.htm";
    steps = {{"Legs/Leg.htm", [&](SciterDlg& d) {
                  PressEnter(Doc(d));
                  loop.Quit();
              }}};
    Core::ProcessCall call("Leg", {}, leg, static_cast<std::int32_t>(main));
    call.Execute(process);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(process->runs, 1);
    EXPECT_EQ(windows.Windows(), std::vector<Ui::WindowId>{main});
    EXPECT_TRUE(windows.IsEnabled(main));
}

}  // namespace
