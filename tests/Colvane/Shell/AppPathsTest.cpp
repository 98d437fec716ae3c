// The data, log and database paths.
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Colvane/Shell/AppPaths.h"
#include "tests/Colvane/Support/ChildProcess.h"

namespace {

using Colvane::AppPaths;
using namespace ColvaneTest;

AppPaths PathsWith(std::string datapath, std::string xdg, std::string home = "/nonexistent-home")
{
    AppPaths::Environment env;
    env.datapathOption = [datapath] { return datapath; };
    env.xdgDataHome = std::move(xdg);
    env.home = std::move(home);
    return AppPaths(env);
}

TEST(AppPaths, TitleAndSeparators)
{
    Colvane::InitAppNames();
    EXPECT_EQ(Colvane::GetAppTitle(), "Colvane 2.7.53");
    EXPECT_EQ(Colvane::FormatAppTitle("X", 1, 0, 12), "X 1.0.12");
    EXPECT_EQ(Colvane::ToGenericPathString("C:\\Trading\\Q"), "C:/Trading/Q");
}

TEST(AppPaths, DefaultFolderIsMadeUnderXdgDataHome)
{
    TempDir xdg;
    AppPaths paths = PathsWith("", xdg.Str());
    const std::string folder = (xdg / "ORVE" / "Colvane").generic_string();
    EXPECT_EQ(paths.GetDataPath(), folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(paths.GetDatabasePath(), folder + "/qv.sqlite");
    EXPECT_FALSE(fs::exists(folder + "/qv.sqlite"));
    EXPECT_EQ(paths.GetLogFolder(), folder + "/Log");
    EXPECT_TRUE(fs::is_directory(folder + "/Log"));

    // Cached: a removed folder is not made again.
    fs::remove_all(xdg / "ORVE");
    EXPECT_EQ(paths.GetDataPath(), folder);
    EXPECT_EQ(paths.GetLogFolder(), folder + "/Log");
    EXPECT_FALSE(fs::exists(xdg / "ORVE"));
}

TEST(AppPaths, HomeIsTheFallback)
{
    TempDir home;
    AppPaths paths = PathsWith("", "", home.Str());
    EXPECT_EQ(paths.GetDataPath(), (home / ".local/share/ORVE/Colvane").generic_string());
    EXPECT_TRUE(fs::is_directory(home / ".local/share/ORVE/Colvane"));
}

TEST(AppPaths, DatapathIsUsedAsTypedAndOnlyLogIsMade)
{
    TempDir xdg;
    TempDir data;
    const fs::path cwd = fs::current_path();
    fs::current_path(data.Path());
    AppPaths relative = PathsWith("data", xdg.Str());
    EXPECT_EQ(relative.GetDataPath(), "data");
    EXPECT_EQ(relative.GetDatabasePath(), "data/qv.sqlite");
    EXPECT_THROW(relative.GetLogFolder(), std::runtime_error);  // "data" itself is not made
    fs::create_directory("data");
    EXPECT_EQ(relative.GetLogFolder(), "data/Log");  // not cached after the failure: tried again
    EXPECT_TRUE(fs::is_directory(data / "data" / "Log"));
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(xdg / "ORVE"));
}

TEST(AppPaths, DatapathThatIsNotUtf8IsRefused)
{
    AppPaths paths = PathsWith("caf\xe9", "/tmp");
    try {
        paths.GetDataPath();
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid char filename argument");
    }
    EXPECT_EQ(PathsWith("caf\xc3\xa9", "/tmp").GetDataPath(), "caf\xc3\xa9");
}

TEST(AppPaths, FormsComeFromBesideTheExecutableNeverTheCurrentFolder)
{
    TempDir install;
    fs::create_directories(install / "bin" / "Forms");
    EXPECT_EQ(Colvane::FormsFolderFor((install / "bin" / "colvane").string()),
              (install / "bin" / "Forms").generic_string());
    TempDir elsewhere;
    const fs::path cwd = fs::current_path();
    fs::create_directories(elsewhere / "Forms");
    fs::current_path(elsewhere.Path());
    EXPECT_EQ(Colvane::FormsFolderFor((install / "colvane").string()), "");
    fs::current_path(cwd);
}

}  // namespace
