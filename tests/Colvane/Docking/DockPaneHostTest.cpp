// The docking host over the docking control: stored panes, opening, finding,
// closing, attaching, the layout load with its sweep of closed items, and the
// caption hit that maximises a pane.
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "tests/Colvane/Docking/DockFixture.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Docking/Layout.h"

namespace DockTest {
namespace {

using Visual::Pane;

class DockHost : public DockFixture {};

TEST_F(DockHost, PaneIdsCountOnFromTheStoredPanes)
{
    StorePane(3, kPlainForm);
    StorePane(7, kPlainForm);
    StorePane(7, kNoteForm);  // a second record with the same id: the first loaded stays
    StartHost();
    ASSERT_EQ(host->Panes().size(), 2u);
    EXPECT_EQ(host->Panes().at(7)->Form.Get(), kPlainForm);
    EXPECT_EQ(host->Panes().at(3)->GetWindow(), nullptr);  // windows come when the control attaches
    EXPECT_EQ(host->NextPaneId(), 8);
    EXPECT_EQ(host->NextPaneId(), 9);

    // Closing the newest pane does not give its id again.
    host->ShowPane(kPlainForm, nullptr);
    EXPECT_EQ(host->Panes().count(10), 1u);
    host->ClosePaneById(10);
    EXPECT_EQ(host->NextPaneId(), 11);
}

TEST_F(DockHost, PaneIdsDoNotOverflowPastTheLargestStoredId)
{
    StorePane(1, kPlainForm);
    StorePane(std::numeric_limits<int>::max(), kPlainForm);
    StartHost();
    EXPECT_EQ(host->NextPaneId(), 2);
}

TEST_F(DockHost, FirstPaneIdIsOne)
{
    StartHost();
    EXPECT_EQ(host->NextPaneId(), 1);
}

TEST_F(DockHost, ShowPaneDocksTabbedWithItsKindElseBesideTheLargestPane)
{
    StartHost();
    auto& control = Control();
    ASSERT_TRUE(control.FillsArea());
    // Alone, the first pane fills the docked area.
    host->ShowPane(kNoteForm, Note("one"));
    EXPECT_TRUE(control.GetLayout().floating.empty());
    ASSERT_EQ(control.Groups().size(), 1u);
    EXPECT_EQ(control.Groups()[0].rect, control.DockArea());
    // Another form: beside it (the area is wide: to the right), sharing the area.
    host->ShowPane(kPlainForm, nullptr);
    ASSERT_EQ(control.Groups().size(), 2u);
    EXPECT_EQ(control.Groups()[0].rect.left, control.DockArea().left);
    EXPECT_EQ(control.Groups()[1].rect.right, control.DockArea().right);
    EXPECT_EQ(control.Groups()[1].rect.top, control.DockArea().top);
    // The same form again: a tab of the first pane's group.
    host->ShowPane(kNoteForm, Note("two"));
    ASSERT_EQ(control.Groups().size(), 2u);
    EXPECT_EQ(control.Groups()[0].panes, (std::vector<int>{1, 3}));
    EXPECT_EQ(control.Groups()[0].selected, 3);
    EXPECT_TRUE(control.GetLayout().floating.empty());
}

// A new pane goes where both it and the largest pane keep their forms'
// widths: beside it, else below it while both keep a useful height, else
// into its tabs. Below, the pane above keeps its form's height and the new
// one takes the rest; short of room, the two share the height by their
// forms' heights: a short form keeps a modest strip.
TEST_F(DockHost, ANewPaneDocksWhereItAndItsNeighbourKeepTheirFormsWidths)
{
    struct Case {
        const char* what;
        int screenWidth, screenHeight;
        int firstForm, secondForm;  // the forms' widths
        enum { Right, Below, Tabbed } where;
        int secondHeight = 200;  // the new form's height
        int firstHeight = 200;
    };
    for (const Case& c :
         {Case{"both fit side by side", 1920, 1080, 900, 800, Case::Right},
          Case{"too wide together, high enough", 1280, 720, 900, 800, Case::Below},
          Case{"below, a tall form takes the rest", 1920, 1080, 900, 1200, Case::Below, 640},
          Case{"short of room: shared by the forms' heights", 1280, 720, 900, 1200, Case::Below, 560, 180},
          Case{"a tall first form keeps its height", 1280, 1000, 900, 1200, Case::Below, 300, 500},
          Case{"too wide together and too low", 1280, 400, 900, 800, Case::Tabbed}}) {
        SCOPED_TRACE(c.what);
        host.reset();
        Visual::ReleaseRetiredViews();
        Ui::Screen::Instance().SetMonitors(
            {{{0, 0, c.screenWidth, c.screenHeight}, {0, 0, c.screenWidth, c.screenHeight}, true}});
        WriteForm("Test/First.htm",
                  "<html><head><title>First</title></head><body width=\"" + std::to_string(c.firstForm) +
                      "\" height=\"" + std::to_string(c.firstHeight) + "\">first</body></html>");
        WriteForm("Test/Second.htm",
                  "<html><head><title>Second</title></head><body width=\"" + std::to_string(c.secondForm) +
                      "\" height=\"" + std::to_string(c.secondHeight) + "\">second</body></html>");
        StartHost();
        auto& control = Control();
        const Ui::Rect area = control.DockArea();
        host->ShowPane("Test/First.htm", nullptr);
        host->ShowPane("Test/Second.htm", nullptr);
        const auto groups = control.Groups();
        if (c.where == Case::Tabbed) {
            ASSERT_EQ(groups.size(), 1u) << area.Width() << "x" << area.Height();
            EXPECT_EQ(groups[0].panes.size(), 2u);
            EXPECT_EQ(groups[0].rect, area);
            continue;
        }
        ASSERT_EQ(groups.size(), 2u) << area.Width() << "x" << area.Height();
        const auto& first = groups[0].panes == std::vector<int>{1} ? groups[0] : groups[1];
        const auto& second = &first == &groups[0] ? groups[1] : groups[0];
        if (c.where == Case::Right) {
            EXPECT_LT(first.rect.left, second.rect.left);
            EXPECT_EQ(second.rect.right, area.right);
            EXPECT_GE(second.rect.Width(), c.secondForm);
            EXPECT_GE(first.rect.Width(), c.firstForm);
            EXPECT_EQ(second.rect.Height(), area.Height());
        } else {
            EXPECT_LT(first.rect.top, second.rect.top);
            EXPECT_EQ(second.rect.Width(), area.Width());
            EXPECT_EQ(second.rect.bottom, area.bottom);
            // Each form's height with its caption; the new pane gets the room
            // left over, or short of room they share it by those heights.
            const int room = area.Height() - Docking::Metrics::Splitter;
            const int a = c.firstHeight + Docking::Metrics::Caption, b = c.secondHeight + Docking::Metrics::Caption;
            const int expected = a + b <= room ? a : room * a / (a + b);
            EXPECT_NEAR(first.rect.Height(), expected, 4);
            EXPECT_NEAR(second.rect.Height(), room - expected, 4);
        }
    }
}

// A third pane below the others, short of room: the whole column shares the
// height by the forms' heights, not only the pane it went below; a stored
// arrangement comes back with the user's own sizes.
TEST_F(DockHost, AColumnSharesItsHeightByTheFormsHeightsAndAStoredLayoutKeepsTheUsersSizes)
{
    Ui::Screen::Instance().SetMonitors({{{0, 0, 1280, 1000}, {0, 0, 1280, 1000}, true}});
    WriteForm("Test/Short.htm",
              "<html><head><title>Short</title></head><body width=\"900\" height=\"178\">s</body></html>");
    WriteForm("Test/Desk.htm",
              "<html><head><title>Desk</title></head><body width=\"1100\" height=\"378\">d</body></html>");
    WriteForm("Test/Board.htm",
              "<html><head><title>Board</title></head><body width=\"1880\" height=\"578\">b</body></html>");
    StartHost();
    auto& control = Control();
    host->ShowPane("Test/Short.htm", nullptr);
    host->ShowPane("Test/Desk.htm", nullptr);
    // Room for both: the short one keeps its form's height.
    EXPECT_NEAR(control.ClientRect(1).Height(), 178, 1);
    host->ShowPane("Test/Board.htm", nullptr);
    const auto groups = control.Groups();
    ASSERT_EQ(groups.size(), 3u);
    std::map<int, Ui::Rect> rect;
    for (const auto& g : groups)
        rect[g.selected] = g.rect;
    // Asked for (with captions): 200, 400 and 600 of what the splitters leave.
    const int room = control.DockArea().Height() - 2 * Docking::Metrics::Splitter;
    EXPECT_LT(rect[1].top, rect[2].top);
    EXPECT_LT(rect[2].top, rect[3].top);
    EXPECT_NEAR(rect[1].Height(), room * 200 / 1200, 4);
    EXPECT_NEAR(rect[2].Height(), room * 400 / 1200, 4);
    EXPECT_NEAR(rect[3].Height(), room * 600 / 1200, 4);

    // The user gives the short pane more; saved and loaded, it keeps it.
    const auto split = control.Splitters().at(0);
    ASSERT_TRUE(control.MoveSplitter(split.uid, split.index, 100));
    const int mine = control.ClientRect(1).Height();
    const std::string text = host->GetLayoutText();
    host->LoadLayout(text);
    EXPECT_EQ(control.ClientRect(1).Height(), mine);
}

// A control that keeps a free centre floats new panes, as below.
TEST_F(DockHost, ShowPaneFloatsTheFormJustBelowTheMainWindow)
{
    StartHost();
    Control().SetFillArea(false);
    host->ShowPane(kNoteForm, Note("alpha"));
    ASSERT_EQ(host->Panes().size(), 1u);
    const auto& pane = host->Panes().at(1);
    ASSERT_NE(pane->GetWindow(), nullptr);
    EXPECT_EQ(pane->Form.Get(), kNoteForm);
    EXPECT_EQ(pane->PaneID.Get(), 1);

    auto& control = Control();
    ASSERT_TRUE(control.HasPane(1));
    EXPECT_EQ(control.Pane(1).caption, "Note alpha");
    EXPECT_EQ(control.Pane(1).window, pane->GetWindow()->GetHwnd());
    ASSERT_EQ(control.GetLayout().floating.size(), 1u);
    // 300 wide, centred on the mouse's x, 2 pixels below the main window (bottom 40).
    EXPECT_EQ(control.GetLayout().floating[0].rect, (Ui::Rect{550, 42, 850, 242}));

    // The pane's caption follows the form's title.
    std::static_pointer_cast<DockNote>(pane->GetDataObject())->Text = "beta";
    EXPECT_EQ(control.Pane(1).caption, "Note beta");
}

TEST_F(DockHost, ShowPaneBelowTheMouseWhenTheMainWindowIsAbove)
{
    Ui::Screen::Instance().SetCursorPos({400, 500});
    StartHost();
    Control().SetFillArea(false);
    host->ShowPane(kPlainForm, nullptr);
    EXPECT_EQ(Control().GetLayout().floating.at(0).rect, (Ui::Rect{280, 500, 520, 660}));
}

TEST_F(DockHost, ASingletonShownAgainSelectsItsPane)
{
    StartHost();
    auto board = DockBoard::GetInstance();
    host->ShowPane(kPlainForm, board);
    host->ShowPane(kNoteForm, board);
    EXPECT_EQ(host->Panes().size(), 1u);
    host->ShowPane(kNoteForm, Note("x"));
    EXPECT_EQ(host->Panes().count(2), 1u);  // the repeated singleton consumed no id

    // Ordinary objects get a pane each time.
    host->ShowPane(kNoteForm, Note("x"));
    EXPECT_EQ(host->Panes().size(), 3u);
}

TEST_F(DockHost, PanesAreFoundClosedAndSelectedByTitle)
{
    StartHost();
    Control().SetFillArea(false);
    host->ShowPane(kNoteForm, Note("one"));  // 1
    host->ShowPane(kNoteForm, Note("two"));  // 2
    host->ShowPane(kPlainForm, nullptr);  // 3: no object
    host->ShowPane(kPlainForm, DockBoard::GetInstance());  // 4
    auto& control = Control();

    std::vector<std::string> titles{"kept"};
    host->GetPanesCaptions("DockNote", titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"kept", "Note one", "Note two"}));
    const auto objects = host->GetPaneObjects();
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[2], nullptr);
    EXPECT_EQ(objects[3], DockBoard::GetInstance());

    // Tabbed together, selecting by title brings a pane to the front.
    control.MovePane(2, {.kind = Docking::DropTarget::Kind::Pane, .pane = 1, .tab = true});
    host->SelectPane("Note one");
    EXPECT_EQ(control.GetLayout().floating.at(0).root.selected, 1);
    host->SelectPane("Note two");
    EXPECT_EQ(control.GetLayout().floating.at(0).root.selected, 2);

    // Unknown titles change nothing.
    host->SelectPane("Note three");
    host->ClosePane("Note three");
    EXPECT_EQ(host->Panes().size(), 4u);

    const Ui::WindowId window = host->Panes().at(1)->GetWindow()->GetHwnd();
    host->ClosePane("Note one");
    EXPECT_EQ(host->Panes().count(1), 0u);
    EXPECT_FALSE(control.HasPane(1));
    EXPECT_FALSE(windows.Exists(window));

    // Every pane showing an object of the class; an empty class: any object.
    host->ShowPane(kNoteForm, Note("three"));
    host->CloseAllPanes("DockNote");
    EXPECT_EQ(host->Panes().size(), 2u);
    host->CloseAllPanes("");
    ASSERT_EQ(host->Panes().size(), 1u);
    EXPECT_EQ(host->Panes().count(3), 1u);  // the pane without object stays
    EXPECT_EQ(control.PaneCount(), 1);
}

TEST_F(DockHost, ThePaneTheUserClosesLeavesTheTable)
{
    StartHost();
    host->ShowPane(kNoteForm, Note("one"));
    const Ui::WindowId window = host->Panes().at(1)->GetWindow()->GetHwnd();
    Control().ClosePane(1);
    EXPECT_TRUE(host->Panes().empty());
    EXPECT_FALSE(Control().HasPane(1));
    EXPECT_FALSE(windows.Exists(window));
    host->ClosePaneById(1);  // logged, nothing else
    EXPECT_EQ(Control().PaneCount(), 0);
}

TEST_F(DockHost, AppendsNothingAndClosesNothingBeforeThePanesAreAttached)
{
    StorePane(1, kNoteForm, "DockNote", "");
    StartHost();
    host->CloseAllPanes("");
    EXPECT_EQ(host->Panes().size(), 1u);
    std::vector<std::string> titles;
    host->GetPanesCaptions("DockNote", titles);
    EXPECT_TRUE(titles.empty());
}

// A layout of the control on its own: items 1 to 4 and 6, with 1 and 3 closed.
std::string LayoutWithClosedItems(Ui::WindowManager& windows)
{
    const Ui::WindowId scratchHost = windows.Create({.title = "scratch"});
    std::string text;
    {
        Docking::DockingControl scratch(windows, scratchHost);
        for (int id : {1, 2, 3, 4, 6})
            scratch.CreatePane(id, 200, 120, Docking::Side::Left);
        scratch.ClosePane(1);
        scratch.ClosePane(3);
        text = scratch.SaveLayout();
    }
    windows.Destroy(scratchHost);
    return text;
}

TEST_F(DockHost, LoadLayoutAttachesTheStoredPanesAndSweepsClosedItems)
{
    const std::string layout = LayoutWithClosedItems(windows);
    StorePane(2, kNoteForm, "DockNote", "");
    StorePane(4, kPlainForm);
    StorePane(5, kPlainForm);  // not in the layout: kept without a window
    StartHost();
    host->LoadLayout(layout);

    auto& control = Control();
    EXPECT_EQ(control.PaneCount(), 2);
    EXPECT_TRUE(control.HasPane(2));
    EXPECT_TRUE(control.HasPane(4));
    EXPECT_FALSE(control.HasPane(6));  // no record: removed
    for (int id : {2, 4}) {
        const auto& pane = host->Panes().at(id);
        ASSERT_NE(pane->GetWindow(), nullptr) << id;
        EXPECT_EQ(control.Pane(id).window, pane->GetWindow()->GetHwnd());
    }
    // An object of a class named with no stored text is made new.
    EXPECT_TRUE(std::dynamic_pointer_cast<DockNote>(host->Panes().at(2)->GetDataObject()));
    EXPECT_EQ(control.Pane(2).caption, host->Panes().at(2)->GetTitle());
    EXPECT_EQ(host->Panes().at(5)->GetWindow(), nullptr);
}

TEST_F(DockHost, AnEmptyLayoutChangesNothing)
{
    StartHost();
    host->ShowPane(kNoteForm, Note("one"));
    const std::string before = Control().SaveLayout();
    host->LoadLayout("");
    EXPECT_EQ(Control().SaveLayout(), before);
    EXPECT_NE(host->Panes().at(1)->GetWindow(), nullptr);
}

TEST_F(DockHost, ADamagedLayoutIsRefusedAndTheStoredPanesStay)
{
    StorePane(2, kPlainForm);
    StartHost();
    for (const char* text :
         {"<DockingLayout version=\"1\"><Panes>", "not a layout", "<DockingLayout version=\"99\"/>"}) {
        SCOPED_TRACE(text);
        try {
            host->LoadLayout(text);
            ADD_FAILURE() << "accepted";
        } catch (const Core::QVExcept& e) {
            EXPECT_EQ(TestSupport::MessageOf(e).rfind("COM:", 0), 0u) << e.message;
        }
        EXPECT_EQ(host->Panes().size(), 1u);
        EXPECT_EQ(Control().PaneCount(), 0);
    }
    EXPECT_EQ(Query("select count(*) from Pane"), "1\n");
}

TEST_F(DockHost, ARestoreThatFailsLeavesThePaneWithoutWindow)
{
    // A stored object that is gone, and a class nobody knows.
    StorePane(2, kPlainForm, "ServerInfo", "0123456789abcdef01234567");
    StorePane(4, kPlainForm, "NoSuchClass", "<Object/>");
    // An object nested deeper than the reader's stack allows: skipped at
    // every start instead of ending the program.
    std::string deep = "<Object>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    StorePane(5, kNoteForm, "DockNote", deep);
    StartHost();
    auto& control = Control();
    control.CreatePane(2, 200, 120, Docking::Side::Left);
    control.CreatePane(4, 200, 120, Docking::Side::Left);
    control.CreatePane(5, 200, 120, Docking::Side::Left);
    host->LoadLayout(control.SaveLayout());
    EXPECT_EQ(host->Panes().at(2)->GetWindow(), nullptr);
    EXPECT_EQ(host->Panes().at(4)->GetWindow(), nullptr);
    EXPECT_EQ(host->Panes().at(5)->GetWindow(), nullptr);
    EXPECT_EQ(control.PaneCount(), 3);
}

TEST_F(DockHost, ACaptionClickNearTheRightEndTogglesMaximising)
{
    StartHost();
    host->ShowPane(kNoteForm, Note("one"));
    host->ShowPane(kPlainForm, nullptr);
    auto& control = Control();
    control.MovePane(1, {.kind = Docking::DropTarget::Kind::Side, .side = Docking::Side::Left});
    const auto before = control.GetLayout();
    const auto& pane = host->Panes().at(1);
    auto rect = [&] { return *windows.GetRect(pane->GetWindow()->GetHwnd()); };

    // Inside the client area, or 40 pixels from the right edge: nothing.
    control.CaptionHit(1, {rect().right - 39, rect().top + 5});
    control.CaptionHit(1, {rect().right - 40, rect().top - 5});
    EXPECT_FALSE(pane->IsMaximized());
    EXPECT_EQ(control.GetLayout(), before);

    control.CaptionHit(1, {rect().right - 39, rect().top - 5});
    EXPECT_TRUE(pane->IsMaximized());
    ASSERT_EQ(control.FrameOf(1) != 0, true);
    EXPECT_EQ(control.GetLayout().floating.back().rect, Ui::Screen::Instance().WorkArea());

    control.CaptionHit(1, {rect().right - 1, rect().top - 1});
    EXPECT_FALSE(pane->IsMaximized());
    EXPECT_EQ(control.GetLayout(), before);
}

TEST_F(DockHost, ShowViewOpensAPaneThroughTheViewHost)
{
    StartHost();
    Visual::WindowUiHost uiHost;
    uiHost.SetViewHost(host.get());
    uiHost.ShowView(kNoteForm, Note("view"));
    ASSERT_EQ(host->Panes().size(), 1u);
    EXPECT_EQ(Control().Pane(1).caption, "Note view");
}

// A pane opened from another docked pane splits the source's group instead
// of tabbing over it: beside it while both keep the least widths their forms
// name (and the source is high enough for the new form), else below it while
// both keep a useful height and the source is as wide as the new form needs,
// else in the largest other group. The source
// stays in view in every case, and the new pane takes the keys.
TEST_F(DockHost, APaneOpenedFromAnotherDocksBesideItNeverOverIt)
{
    struct Case {
        const char* what;
        int screenWidth, screenHeight;
        int sourceLeast, openedLeast, openedLeastHeight;
        bool withNeighbour;  // another group to the source's right first
        enum { Beside, Below, Elsewhere } where;
    };
    for (const Case& c : {
             Case{"room for both widths", 1920, 1080, 600, 900, 0, false, Case::Beside},
             Case{"too narrow for both, high enough", 1280, 900, 600, 900, 0, false, Case::Below},
             Case{"a form that needs more height than the row", 1920, 500, 400, 600, 480, true, Case::Elsewhere},
             Case{"a tall form beside a short one", 1920, 1080, 400, 600, 700, false, Case::Beside},
             Case{"a tall form that fits neither way goes elsewhere", 1100, 700, 400, 900, 600, true, Case::Elsewhere},
             Case{"a form wider than its source goes elsewhere, not below it", 1920, 1080, 400, 1700, 0, true,
                  Case::Elsewhere},
         }) {
        SCOPED_TRACE(c.what);
        host.reset();
        Visual::ReleaseRetiredViews();
        Ui::Screen::Instance().SetMonitors(
            {{{0, 0, c.screenWidth, c.screenHeight}, {0, 0, c.screenWidth, c.screenHeight}, true}});
        auto form = [&](const char* name, int width, int least, int leastHeight) {
            WriteForm(std::string("Test/") + name + ".htm",
                      std::string("<html><head><title>") + name + "</title></head><body width=\"" +
                          std::to_string(width) + "\" height=\"300\" minwidth=\"" + std::to_string(least) +
                          "\" minheight=\"" + std::to_string(leastHeight) + "\">" + name + "</body></html>");
        };
        form("Source", 1100, c.sourceLeast, 0);
        form("Opened", 1800, c.openedLeast, c.openedLeastHeight);
        form("Neighbour", 300, 0, 0);
        StartHost();
        auto& control = Control();
        host->ShowPane("Test/Source.htm", nullptr);
        const int source = 1;
        if (c.withNeighbour)
            host->ShowPane("Test/Neighbour.htm", nullptr);
        const auto sourceWindow = host->FindPaneById(source)->GetWindow()->GetHwnd();
        host->ShowPaneFrom("Test/Opened.htm", nullptr, std::int64_t(sourceWindow));
        const int opened = c.withNeighbour ? 3 : 2;
        ASSERT_TRUE(control.HasPane(opened));
        const Ui::Rect src = control.ClientRect(source), got = control.ClientRect(opened);
        // Never over the source: both show.
        EXPECT_FALSE(src.Empty());
        EXPECT_FALSE(got.Empty());
        EXPECT_FALSE(control.FrameOf(opened));
        EXPECT_EQ(windows.Active(), host->FindPaneById(opened)->GetWindow()->GetHwnd());
        if (c.where == Case::Beside) {
            EXPECT_EQ(got.top, src.top);
            EXPECT_GT(got.left, src.right);
            EXPECT_GE(src.Width(), c.sourceLeast);
            EXPECT_GE(got.Width(), c.openedLeast);
        } else if (c.where == Case::Below) {
            EXPECT_EQ(got.left, src.left);
            EXPECT_GT(got.top, src.bottom);
            EXPECT_GE(src.Width(), c.sourceLeast);
        } else {
            // With the other group, beside or below it or among its tabs;
            // the source keeps a group of its own. A form wider than the
            // source is never put in the source's column under it.
            if (c.openedLeast > src.Width()) {
                EXPECT_FALSE(got.left == src.left && got.top > src.bottom);
            }
            for (const auto& g : control.Groups()) {
                if (std::find(g.panes.begin(), g.panes.end(), source) != g.panes.end()) {
                    EXPECT_EQ(g.panes, std::vector<int>{source});
                }
            }
        }
    }
}

// A pane opened from a maximised pane does not go under it: the layout
// comes back and the new pane docks beside its source, both in view.
TEST_F(DockHost, APaneOpenedFromAMaximisedPaneShowsBesideIt)
{
    Ui::Screen::Instance().SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}});
    StartHost();
    auto& control = Control();
    host->ShowPane(kNoteForm, Note("desk"));
    host->ShowPane(kPlainForm, nullptr);
    const auto& source = host->Panes().at(1);
    source->ToggleMaximized();
    ASSERT_TRUE(source->IsMaximized());
    host->ShowPaneFrom(kPlainForm, nullptr, std::int64_t(source->GetWindow()->GetHwnd()));
    ASSERT_TRUE(control.HasPane(3));
    EXPECT_FALSE(source->IsMaximized());
    EXPECT_FALSE(control.FrameOf(1));
    EXPECT_FALSE(control.FrameOf(3));
    const Ui::Rect src = control.ClientRect(1), got = control.ClientRect(3);
    EXPECT_FALSE(src.Empty());
    EXPECT_FALSE(got.Empty());
    EXPECT_TRUE(got.left > src.right || got.top > src.bottom) << got.left << "," << got.top;
    EXPECT_EQ(windows.Active(), host->FindPaneById(3)->GetWindow()->GetHwnd());
}

// A pane knows the object of the pane it was opened from while that pane is
// open; once that pane is closed it gives none (a selector of a closed desk
// adds nothing anywhere).
TEST_F(DockHost, TheOpenerIsKnownWhileItsPaneIsOpen)
{
    StartHost();
    auto desk = Note("desk");
    host->ShowPane(kNoteForm, desk);
    const auto deskWindow = host->FindPaneById(1)->GetWindow()->GetHwnd();
    host->ShowPaneFrom(kPlainForm, nullptr, std::int64_t(deskWindow));
    host->ShowPane(kPlainForm, nullptr);  // from the main window: no opener
    auto opened = host->FindPaneById(2);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->GetOpenerId(), 1);
    EXPECT_EQ(opened->GetOpenerObject(), desk);
    EXPECT_EQ(host->FindPaneById(3)->GetOpenerObject(), nullptr);
    host->ClosePaneById(1);
    EXPECT_EQ(opened->GetOpenerObject(), nullptr);
}

// The first layout: the main pane across the top left, the side pane a
// narrower column to its right, the pane below a band under both.
TEST_F(DockHost, TheFirstLayoutPutsTheSidePaneBesideAndTheThirdBelowBoth)
{
    Ui::Screen::Instance().SetMonitors({{{0, 0, 1280, 720}, {0, 0, 1280, 720}, true}});
    WriteForm("Test/Third.htm",
              "<html><head><title>Third</title></head><body width=\"1100\" height=\"560\">third</body></html>");
    StartHost();
    auto& control = Control();
    host->ShowPane(kNoteForm, Note("desk"));
    host->ShowPane(kPlainForm, nullptr);
    host->ShowPane("Test/Third.htm", nullptr);
    host->ArrangeFirstLayout(1, 2, 3);
    const Ui::Rect area = control.DockArea();
    const Ui::Rect main = control.ClientRect(1), side = control.ClientRect(2), below = control.ClientRect(3);
    EXPECT_LT(main.right, side.left);
    EXPECT_EQ(main.top, side.top);
    EXPECT_GT(main.Width(), 2 * side.Width());
    EXPECT_GT(below.top, main.bottom);
    EXPECT_GT(below.top, side.bottom);
    EXPECT_GE(below.Width(), area.Width() - 2 * Docking::Metrics::FrameBorder - 2);
    EXPECT_GT(main.Height(), below.Height());
    EXPECT_TRUE(control.GetLayout().floating.empty());
}

}  // namespace
}  // namespace DockTest
