// The main toolbar on its real form: placement, title, its commands, the
// layout restored once (a damaged one logged and skipped), automatic saving
// and the end of its loop.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Colvane/Docking/MainToolbar.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Shell/Settings.h"
#include "DockFixture.h"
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

TEST_F(Toolbar, FirstStartCentresTheStripOnTheWorkArea)
{
    Open();
    // The form asks for 1560 x 90; the strip is 50 less high.
    EXPECT_EQ(Rect(), (Ui::Rect{180, 500, 1740, 540}));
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
        {100, 30, {100, 30, 1660, 70}},
        {3000, 2000, {360, 1040, 1920, 1080}},  // a monitor that is gone
        {-400, -10, {0, 0, 1560, 40}},  // lands on (0, 0): that means centred
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        settings->MainFrameX = c.x;
        settings->MainFrameY = c.y;
        Open();
        const Ui::Rect expected =
            (c.expected.left == 0 && c.expected.top == 0) ? Ui::Rect{180, 500, 1740, 540} : c.expected;
        EXPECT_EQ(Rect(), expected);
        windows.Destroy(toolbar->GetHwnd());
        toolbar.reset();
    }
}

TEST_F(Toolbar, CommandsWithoutTheirViewAreDisabled)
{
    Open();
    auto* view = toolbar->GetView();
    for (const auto& command : Visual::MainToolbar::Commands()) {
        SCOPED_TRACE(command.id);
        const auto button = view->Root().Select(std::string("#") + command.id);
        ASSERT_TRUE(button);
        EXPECT_EQ(button.HasState(Platform::Html::State::Disabled), !Visual::MainToolbar::IsAvailable(command));
    }
    // Saving the layout is there from the start.
    EXPECT_FALSE(view->Root().Select("#saveLayout").HasState(Platform::Html::State::Disabled));
}

TEST_F(Toolbar, TheSaveLayoutCommandStoresPositionAndPanes)
{
    Open();
    toolbar->DockHost().ShowPane(kNoteForm, Note("one"));
    toolbar->GetView()->GetDocument().Click(toolbar->GetView()->Root().Select("#saveLayout"));
    EXPECT_EQ(Query("select count(*) from Pane"), "1\n");
    EXPECT_EQ(Query("select MainFrameX, MainFrameY from Settings"), "180|500\n");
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
}

TEST_F(Toolbar, AutomaticSavingRunsOnItsTimer)
{
    Open();
    toolbar->SetAutoSaveLayout(true);
    windows.Send(toolbar->GetHwnd(), {Ui::Msg::Timer, Visual::MainToolbar::kAutoSaveTimer});
    EXPECT_EQ(Query("select MainFrameX, MainFrameY from Settings"), "180|500\n");
    toolbar->SetAutoSaveLayout(false);
    EXPECT_FALSE(toolbar->IsAutoSaving());
}

TEST_F(Toolbar, TheLoopEndsWhenTheWindowCloses)
{
    toolbar = std::make_unique<Visual::MainToolbar>();
    loop.Post([&] { windows.RequestClose(toolbar->GetHwnd()); });
    EXPECT_EQ(Visual::RunMainWindow(*toolbar), 0);
    EXPECT_EQ(Visual::GetUI(), nullptr);
    EXPECT_FALSE(toolbar->PostToUiThread([] { ADD_FAILURE() << "ran after close"; }));
    Drain();
}

}  // namespace
}  // namespace DockTest
