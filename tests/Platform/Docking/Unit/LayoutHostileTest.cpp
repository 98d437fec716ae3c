// Layouts that users and damaged files make: whatever arrangement the
// control reaches, the text it writes must read back at the next start, and
// a text it accepts must not turn into one it cannot read.
#include "Platform/Docking/DockingControl.h"
#include "Platform/Docking/Layout.h"
#include "Platform/Automation/ComError.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/WindowStyle.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Platform;
using Docking::DockingControl;
using Docking::DropTarget;
using Docking::Side;

namespace {

struct Hostile : ::testing::Test {
    Ui::UiLoop loop;
    Ui::WindowManager windows{loop};
    Ui::WindowId main = windows.Create({.title = "Main", .rect = Ui::Rect::FromSize(700, 0, 550, 40)});
    Ui::WindowId host = windows.Create({.title = "", .rect = {}, .owner = main, .style = Ui::Style::Child});

    void SetUp() override { Ui::Screen::Instance().Reset(); }
    void TearDown() override { Ui::Screen::Instance().Reset(); }

    // The text of one control loaded by the control of the next run.
    void ExpectReadsBack(const DockingControl& c)
    {
        const std::string text = c.SaveLayout();
        DockingControl next(windows, host);
        try {
            next.LoadLayout(text);
        } catch (const Docking::LayoutError& e) {
            ADD_FAILURE() << "its own layout refused: " << e.Description();
            return;
        }
        EXPECT_EQ(next.SaveLayout(), text);
    }
};

struct Gesture {
    const char* name;
    std::function<void(DockingControl&)> make;
};

const Gesture kGestures[] = {
    // Each pane split off beside the previous one, turning every time: every
    // drop nests the arrangement one level deeper.
    {"nested far deeper than the reader's limit",
     [](DockingControl& c) {
         c.CreatePane(1, 200, 120, Side::Left);
         for (int id = 2; id <= Docking::kMaxNesting + 10; ++id) {
             try {
                 c.CreatePane(id, 200, 120, id % 2 ? Side::Right : Side::Bottom, id - 1);
             } catch (const Automation::ComError&) {
                 EXPECT_FALSE(c.HasPane(id));  // refused: no item without a place
             }
         }
     }},
    {"moved into deeper nesting",
     [](DockingControl& c) {
         c.CreatePane(1, 200, 120, Side::Left);
         for (int id = 2; id <= Docking::kMaxNesting + 10; ++id) {
             try {
                 c.CreatePane(id, 200, 120, Side::Top);
             } catch (const Automation::ComError&) {
                 continue;  // the side is as deep as a layout may be
             }
             try {
                 c.MovePane(
                     id, {.kind = DropTarget::Kind::Pane, .side = id % 2 ? Side::Right : Side::Bottom, .pane = id - 1});
             } catch (const Automation::ComError&) {
                 EXPECT_TRUE(c.GetLayout().docked.Contains(id));  // still where it was created
             }
         }
     }},
    // The page's limits for a floating frame are the desktop's, wider than a pane may be.
    {"floated wider than a pane may be",
     [](DockingControl& c) {
         c.CreatePane(1, 200, 120, Side::Left);
         try {
             c.MovePane(1, {.kind = DropTarget::Kind::Float, .rect = Ui::Rect::FromSize(0, 0, 32768, 32768)});
         } catch (const Automation::ComError&) {}
     }},
};

class GestureReadsBack : public Hostile, public ::testing::WithParamInterface<Gesture> {};

TEST_P(GestureReadsBack, TheSavedTextLoadsAtTheNextStart)
{
    DockingControl c(windows, host);
    GetParam().make(c);
    ExpectReadsBack(c);
}

INSTANTIATE_TEST_SUITE_P(Gestures, GestureReadsBack, ::testing::ValuesIn(kGestures), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST_F(Hostile, AnAcceptedTextStaysReadableOnceSavedAgain)
{
    // A floating frame far wider than a pane: either refused now, or saved in a
    // form the next start reads.
    const std::string text = "<DockingLayout version=\"1\"><Panes>"
                             "<Pane id=\"1\" caption=\"\" width=\"100\" height=\"100\" minWidth=\"0\" minHeight=\"0\" "
                             "maxWidth=\"32000\" maxHeight=\"32000\" closed=\"0\"/></Panes>"
                             "<Docked><Client size=\"0\"/></Docked>"
                             "<Floating left=\"-900000\" top=\"0\" right=\"900000\" bottom=\"500\">"
                             "<Tabs size=\"0\" selected=\"1\"><Item id=\"1\"/></Tabs></Floating></DockingLayout>";
    DockingControl c(windows, host);
    try {
        c.LoadLayout(text);
    } catch (const Docking::LayoutError&) {
        return;
    }
    ExpectReadsBack(c);
}

}  // namespace
