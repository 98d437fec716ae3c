#include "Platform/Display/Launch.h"

#include "Fixture.h"
#include "Platform/Display/Display.h"

#include <gmock/gmock.h>

#include <cstdlib>

using namespace DisplayTest;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(DisplayLaunch, OpensAnAppWindowWithItsOwnProfile)
{
    const auto args = Display::BrowserCommand({true, "/data/browser", "chromium"}, "http://127.0.0.1:5/t/");
    EXPECT_EQ(args.front(), "chromium");
    EXPECT_THAT(args, Contains("--app=http://127.0.0.1:5/t/"));
    EXPECT_THAT(args, Contains("--user-data-dir=/data/browser"));
    EXPECT_THAT(args, Contains("--disable-background-networking"));
}

TEST_F(DesktopFixture, WithoutABrowserTheAddressIsShownAndTheLogKeepsNoToken)
{
    Show(MainForm());
    Display::Display display(loop, windows, engine);
    display.Start();
    std::vector<std::string> log;
    ::testing::internal::CaptureStderr();
    const auto shown = Display::ShowDisplay(display, {false, "/nonexistent", "chromium"},
                                            [&](const std::string& l) { log.push_back(l); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, Display::Shown::Address);
    EXPECT_THAT(err, HasSubstr(display.Url()));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr(std::to_string(display.Port())));
    EXPECT_THAT(log[0], Not(HasSubstr(display.Token())));
}
