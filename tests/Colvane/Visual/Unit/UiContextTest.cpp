// Placement inside the virtual screen, over one monitor or several.
#include <gtest/gtest.h>

#include <climits>

#include "Colvane/Visual/UiContext.h"
#include "Platform/Ui/Screen.h"

namespace {

namespace Ui = Platform::Ui;

class KeepInsideVirtualScreenTest : public ::testing::Test {
protected:
    KeepInsideVirtualScreenTest()
    {
        // Two monitors side by side, the second one to the left and higher.
        Ui::Screen::Instance().SetMonitors({
            {Ui::Rect::FromSize(0, 0, 1920, 1080), Ui::Rect::FromSize(0, 0, 1920, 1040), true},
            {Ui::Rect::FromSize(-1280, -200, 1280, 1024), Ui::Rect::FromSize(-1280, -200, 1280, 1024), false},
        });
    }
    ~KeepInsideVirtualScreenTest() override { Ui::Screen::Instance().Reset(); }
};

TEST_F(KeepInsideVirtualScreenTest, MovesTheCornerSoThatTheWindowFits)
{
    // The virtual screen: left -1280, top -200, right 1920, bottom 1080.
    struct Case {
        int left, top, width, height;
        int expectedLeft, expectedTop;
    };
    const Case cases[] = {
        {100, 50, 400, 300, 100, 50},
        {-1200, -150, 400, 300, -1200, -150},  // on the second monitor
        {1620, 900, 400, 300, 1520, 780},  // 100 too far right, 120 too low
        {-5000, -5000, 400, 300, -1280, -200},
        {0, 0, 0, 0, 0, 0},
        {2000, 1100, 0, 0, 1920, 1080},
        {10, 10, -50, -50, 10, 10},  // a negative size fits anywhere it starts
        {0, 0, 4000, 2000, 1920 - 4000, 1080 - 2000},  // larger: right and bottom edges on the screen's
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1920 - INT_MAX, 1080 - INT_MAX},
        {INT_MIN, INT_MIN, 100, 100, -1280, -200},
        {INT_MAX - 10, 0, 100, 100, 1820, 0},
    };
    for (const Case& c : cases) {
        int left = c.left, top = c.top;
        Visual::KeepInsideVirtualScreen(left, top, c.width, c.height);
        EXPECT_EQ(left, c.expectedLeft) << c.left << "," << c.top << " " << c.width << "x" << c.height;
        EXPECT_EQ(top, c.expectedTop) << c.left << "," << c.top << " " << c.width << "x" << c.height;
    }
}

}  // namespace
