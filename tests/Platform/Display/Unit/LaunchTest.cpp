#include "Platform/Display/Launch.h"

#include "tests/Platform/Display/Unit/Fixture.h"
#include "Platform/Display/Display.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

using namespace DisplayTest;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(DisplayLaunch, OpensAnAppWindowWithItsOwnProfile)
{
    const auto args = Display::BrowserCommand({true, "/data/browser", "chromium"}, "/data/browser/launch/launch.html");
    EXPECT_EQ(args.front(), "chromium");
    EXPECT_THAT(args, Contains("--app=file:///data/browser/launch/launch.html"));
    EXPECT_THAT(args, Contains("--user-data-dir=/data/browser"));
    EXPECT_THAT(args, Contains("--disable-background-networking"));
}

TEST(DisplayLaunch, TheTokenReachesTheBrowserOnlyThroughAPageOfTheUsersOwn)
{
    const auto folder = std::filesystem::temp_directory_path() / ("colvane-launch-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const std::string url = "http://127.0.0.1:5/0123456789abcdef0123456789abcdef/";
    // A link left where the page goes is replaced, not followed.
    std::filesystem::create_directories(folder);
    const auto elsewhere = folder.string() + "-elsewhere";
    std::filesystem::remove(elsewhere);
    std::filesystem::create_symlink(elsewhere, folder / "launch.html");
    const auto page = Display::WriteLaunchPage(folder, url);
    ASSERT_TRUE(page);
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    struct stat st {};
    ASSERT_EQ(::lstat(page->c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream in(*page);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(html, HasSubstr("url=" + url + "\""));
    for (const std::string& arg : Display::BrowserCommand({true, folder, "chromium"}, *page))
        EXPECT_THAT(arg, Not(HasSubstr("0123456789abcdef"))) << arg;
    std::filesystem::remove_all(folder);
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
