// The main toolbar on its real form: placement, title, its commands, the
// layout restored once (a damaged one logged and skipped), automatic saving,
// the layout saved at the end of its loop, the log viewer and the forms'
// script on its panes.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <thread>

#include <spdlog/logger.h>

#include <gtest/gtest.h>

#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/LoggerViewer/LogSink.h"
#include "Colvane/Script/PaneHostAdapter.h"
#include "Colvane/Script/ZODade.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Settings/Settings.h"
#include "tests/Colvane/Docking/DockFixture.h"
#include "Platform/Html/Element.h"

namespace DockTest {
namespace {

class Toolbar : public DockFixture {
protected:
    Toolbar()
    {
        const std::filesystem::path source = std::getenv("COLVANE_SOURCE_DIR");
        for (const char* form : {"MainToolbar/Toolbar.htm", "Common/colvane.css"}) {
            std::ifstream in(source / "Forms" / form);
            std::stringstream text;
            text << in.rdbuf();
            WriteForm(form, text.str());
        }
        settings->MainFrameX = 0;
        settings->MainFrameY = 0;
        settings->LayoutXML = "";
        settings->AutoSaveLayout = false;
    }
    ~Toolbar() override
    {
        if (toolbar && toolbar->GetHwnd())
            windows.Destroy(toolbar->GetHwnd());
        toolbar.reset();
    }
    void Open()
    {
        toolbar = std::make_unique<Visual::MainToolbar>();
        ASSERT_TRUE(toolbar->Create());
    }
    Ui::Rect Rect() { return *windows.GetRect(toolbar->GetHwnd()); }

    std::shared_ptr<Core::Settings> settings = Core::Settings::GetInstance();
    std::unique_ptr<Visual::MainToolbar> toolbar;
};

TEST_F(Toolbar, FirstStartPlacesTheStripAlongTheTopOfTheWorkArea)
{
    Open();
    // Full width; the form asks for 90 high, the strip is 50 less, inside a
    // frame with a title bar (1 + 26 + 1 high).
    EXPECT_EQ(Rect(), (Ui::Rect{0, 0, 1920, 68}));
    EXPECT_EQ(windows.Title(toolbar->GetHwnd()), Colvane::GetAppTitle());
    EXPECT_EQ(Visual::GetUI(), toolbar.get());
    EXPECT_NE(toolbar->DockHost().GetDockingControl(), nullptr);
}

TEST_F(Toolbar, AStoredPositionIsKeptOnTheScreen)
{
    struct Case {
        int x, y;
        Ui::Rect expected;
    };
    const Case cases[] = {
        {100, 30, {100, 30, 1862, 98}},
        {3000, 2000, {158, 1012, 1920, 1080}},  // a monitor that is gone
        {-400, -10, {0, 0, 1920, 68}},  // lands on (0, 0): that means along the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        settings->MainFrameX = c.x;
        settings->MainFrameY = c.y;
        Open();
        EXPECT_EQ(Rect(), c.expected);
        windows.Destroy(toolbar->GetHwnd());
        toolbar.reset();
    }
}

TEST_F(Toolbar, AStripFirstShownOnAScreenNarrowerThanItselfSpansTheScreenWhenItGrows)
{
    // The page said its size before the main window showed: 1280 wide,
    // less than the strip's 1762 in one row.
    const Ui::Monitor was = Ui::Screen::Instance().Primary();
    const Ui::Rect narrow{0, 0, 1280, 720}, wide{0, 0, 1920, 1080};
    Ui::Screen::Instance().SetMonitors({Ui::Monitor{narrow, narrow, true}});
    Open();
    EXPECT_EQ(Rect().left, 0);
    EXPECT_EQ(Rect().Width(), 1280);
    // The page grows: the strip spans it, in one row again.
    Ui::Screen::Instance().SetMonitors({Ui::Monitor{wide, wide, true}});
    windows.Send(toolbar->GetHwnd(), {Ui::Msg::DisplayChange, 1920, 1080});
    EXPECT_EQ(Rect(), (Ui::Rect{0, 0, 1920, 68}));
    Ui::Screen::Instance().SetMonitors({was});
}

TEST_F(Toolbar, CommandsWithoutTheirViewAreDisabled)
{
    // The views this build has: the session, its schedule, console and
    // messages, the instrument desk, the option desk, the accounts, the
    // orders and trades, the history, the calculator, the price chart, the
    // market-making obligations, the option chart, the strategy monitor, the
    // execution strategies, the log, the settings and saving the layout. The other trading views come
    // with their classes.
    const std::set<std::string> enabled = {"connect",     "disconnect",  "instrumentDesk",  "optionDesk",
                                           "accounts",    "orders",      "history",         "calculator",
                                           "schedule",    "console",     "messages",        "log",
                                           "settings",    "saveLayout",  "priceChart",      "guaranty",
                                           "optionChart", "seriesChart", "strategyMonitor", "execStrategies"};
    Open();
    auto* view = toolbar->GetView();
    const auto buttons = view->Root().SelectAll("button");
    ASSERT_EQ(buttons.size(), 20u);
    for (const auto& button : buttons) {
        const std::string id = button.Attribute("id");
        SCOPED_TRACE(id);
        // Disconnecting follows the connection as well (the session's tests).
        if (id != "disconnect") {
            EXPECT_EQ(button.HasState(Platform::Html::State::Disabled), !enabled.contains(id));
        }
        // A command without its view is not shown either.
        EXPECT_EQ(button.GetAttribute("hidden").has_value(), !enabled.contains(id) && id != "disconnect");
    }
}

TEST_F(Toolbar, TheSaveLayoutCommandStoresPositionAndPanes)
{
    Open();
    toolbar->DockHost().ShowPane(kNoteForm, Note("one"));
    toolbar->GetView()->GetDocument().Click(toolbar->GetView()->Root().Select("#saveLayout"));
    EXPECT_EQ(Query("select count(*) from Pane"), "1\n");
    EXPECT_EQ(Query("select MainFrameX, MainFrameY from Settings"), "0|0\n");
    // Said on the strip: saved, or not (the store refuses the settings).
    const auto note = toolbar->GetView()->Root().Select("#note");
    EXPECT_EQ(note.Text(), "Layout saved");
    EXPECT_FALSE(note.GetAttribute("hidden"));
    {
        PersistTest::RawDb raw(db.path);
        raw.Exec("CREATE TRIGGER fail_settings BEFORE UPDATE ON Settings "
                 "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    }
    toolbar->DockHost().ShowPane(kNoteForm, Note("two"));
    toolbar->GetView()->GetDocument().Click(toolbar->GetView()->Root().Select("#saveLayout"));
    EXPECT_EQ(note.Text(), "Layout not saved: the previous layout is kept");
    EXPECT_EQ(note.GetAttribute("class").value_or(""), "note error");
    Query("DROP TRIGGER fail_settings");
}

TEST_F(Toolbar, AGoodLayoutIsRestoredOncePerProcess)
{
    Open();
    // A pane without an object: the restore keeps its window and attaches it
    // again (panes with objects come from the store at the start).
    toolbar->DockHost().ShowPane(kPlainForm, nullptr);
    toolbar->GetView()->GetDocument().Click(toolbar->GetView()->Root().Select("#saveLayout"));
    ASSERT_FALSE(settings->LayoutXML.Get().empty());
    toolbar->DockHost().ShowPane(kPlainForm, nullptr);
    ASSERT_EQ(toolbar->DockHost().GetDockingControl()->PaneCount(), 2);

    toolbar->RestoreLayout();  // the start: the saved layout replaces what is open
    EXPECT_EQ(toolbar->DockHost().GetDockingControl()->PaneCount(), 1);

    // A pane opened before a later login stays open.
    toolbar->DockHost().ShowPane(kPlainForm, nullptr);
    toolbar->RestoreLayout();
    EXPECT_EQ(toolbar->DockHost().GetDockingControl()->PaneCount(), 2);
}

TEST_F(Toolbar, TheLayoutIsRestoredOnceAndADamagedOneIsSkipped)
{
    StorePane(2, kPlainForm);
    settings->LayoutXML = "<DockingLayout version=\"1\"><Panes>";
    settings->AutoSaveLayout = true;
    Open();
    toolbar->RestoreLayout();
    EXPECT_EQ(toolbar->DockHost().Panes().size(), 1u);  // the stored pane is kept
    EXPECT_EQ(toolbar->DockHost().GetDockingControl()->PaneCount(), 0);
    EXPECT_TRUE(toolbar->IsAutoSaving());

    // Later connections do not restore again.
    toolbar->DockHost().ShowPane(kPlainForm, nullptr);
    toolbar->RestoreLayout();
    EXPECT_EQ(toolbar->DockHost().GetDockingControl()->PaneCount(), 1);

    // Neither the timer nor closing writes over the layout it could not read.
    windows.Send(toolbar->GetHwnd(), {Ui::Msg::Timer, Visual::MainToolbar::kAutoSaveTimer});
    windows.RequestClose(toolbar->GetHwnd());
    Drain();
    EXPECT_EQ(Query("select PaneID from Pane"), "2\n");
}

TEST_F(Toolbar, AutomaticSavingRunsOnItsTimer)
{
    Open();
    toolbar->SetAutoSaveLayout(true);
    windows.Send(toolbar->GetHwnd(), {Ui::Msg::Timer, Visual::MainToolbar::kAutoSaveTimer});
    EXPECT_EQ(Query("select MainFrameX, MainFrameY from Settings"), "0|0\n");
    toolbar->SetAutoSaveLayout(false);
    EXPECT_FALSE(toolbar->IsAutoSaving());
}

TEST_F(Toolbar, ClosingTheWindowSavesTheLayoutAndEndsTheLoop)
{
    toolbar = std::make_unique<Visual::MainToolbar>();
    loop.Post([&] {
        toolbar->DockHost().ShowPane(kNoteForm, Note("one"));
        windows.RequestClose(toolbar->GetHwnd());
    });
    EXPECT_EQ(Visual::RunMainWindow(*toolbar), 0);
    EXPECT_EQ(Visual::GetUI(), nullptr);
    EXPECT_EQ(Query("select count(*), ObjectClass from Pane"), "1|DockNote\n");
    EXPECT_EQ(Query("select MainFrameX, MainFrameY from Settings"), "0|0\n");
    EXPECT_FALSE(toolbar->PostToUiThread([] { ADD_FAILURE() << "ran after close"; }));
    Drain();
}

// The log viewer attached through the main window gets the lines logged
// before it opened, then every new line on the UI thread; once the window
// has closed nothing is posted any more.
TEST_F(Toolbar, TheLogViewerGetsTheRingThenLiveLines)
{
    struct Viewer : Visual::ILoggerViewer {
        std::vector<std::string> lines;
        void AddLogMessage(const Visual::LogLine& line) override { lines.push_back(line.Text); }
    };
    auto sink = std::make_shared<Visual::lv_sink>();
    Visual::SetLogSink(sink);
    spdlog::logger log("toolbar-test", sink);
    log.info("before the window");
    Open();
    log.info("before the viewer");
    auto viewer = std::make_shared<Viewer>();
    // From another thread the attach is posted: the ring is replayed on the UI thread.
    std::thread([&] { toolbar->SetLogViewer(viewer); }).join();
    EXPECT_TRUE(viewer->lines.empty());
    Drain();
    EXPECT_EQ(viewer->lines, (std::vector<std::string>{"before the window", "before the viewer"}));
    std::thread([&] { log.info("live"); }).join();
    EXPECT_EQ(viewer->lines.size(), 2u);
    Drain();
    EXPECT_EQ(viewer->lines.back(), "live");

    windows.Send(toolbar->GetHwnd(), {Ui::Msg::Close});
    log.info("after the close");
    Drain();
    EXPECT_EQ(viewer->lines.back(), "live");
    toolbar.reset();
    log.info("after the window");
    Visual::SetLogSink(nullptr);
}

// The forms' script ("ZODade") reaches the main window's real panes.
TEST_F(Toolbar, FormScriptsFindAndCloseThePanes)
{
    Script::ZODade::DefineClass(engine.GetMachine());
    Open();
    {
        Script::ScopedMainWindowServices services(toolbar->DockHost(),
                                                  [this] { return static_cast<std::int32_t>(toolbar->GetHwnd()); });
        EXPECT_EQ(Script::GetScriptServices().mainWindow(), static_cast<std::int32_t>(toolbar->GetHwnd()));
        toolbar->DockHost().ShowPane(kNoteForm, Note("one"));
        toolbar->DockHost().ShowPane(kNoteForm, Note("two"));
        toolbar->DockHost().ShowPane(kPlainForm, nullptr);
        Platform::Html::View& view = *toolbar->GetView();
        EXPECT_EQ(view.Eval("ZODade.GetPanesCaptions('DockNote').join('|')").ToString(), "Note one|Note two");
        view.Eval("ZODade.SelectPane('Note one')");
        view.Eval("ZODade.ClosePane('Note one')");
        EXPECT_EQ(view.Eval("ZODade.GetPanesCaptions('DockNote').join('|')").ToString(), "Note two");
        view.Eval("ZODade.CloseAllPanes('')");
        ASSERT_EQ(toolbar->DockHost().Panes().size(), 1u);  // the pane without an object stays
        EXPECT_EQ(toolbar->DockHost().Panes().begin()->second->GetTitle(), "Plain");
    }
    EXPECT_EQ(Script::GetScriptServices().panes, nullptr);
    EXPECT_FALSE(Script::GetScriptServices().mainWindow);
}

}  // namespace
}  // namespace DockTest
