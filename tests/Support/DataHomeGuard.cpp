// Linked into every test program: under ctest each test entry runs with HOME
// and XDG_DATA_HOME pointed at a folder of its own in the build tree
// (COLVANE_TEST_HOME), so that a test that forgets to give the program a data
// folder cannot open a developer's or a trader's real database. This guard
// empties that folder when the program starts and fails the run when a test
// left a database in it: such a test would write into the user's data folder
// when run by hand.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class DataHomeGuard final : public ::testing::Environment {
public:
    void SetUp() override
    {
        const fs::path home = Home();
        if (home.empty())
            return;
        std::error_code ec;
        fs::remove_all(home, ec);
        fs::create_directories(home, ec);
    }

    void TearDown() override
    {
        const fs::path home = Home();
        if (home.empty())
            return;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(home, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.ends_with(".sqlite"))
                ADD_FAILURE() << "a test wrote a database into the user's data folder: " << it->path()
                              << " (give the program a data folder of the test's own)";
        }
    }

private:
    // The entry's own home, only when ctest set it up and HOME points at it:
    // never anything outside the build tree.
    static fs::path Home()
    {
        const char* guarded = std::getenv("COLVANE_TEST_HOME");
        const char* home = std::getenv("HOME");
        if (!guarded || !*guarded || !home || std::string(guarded) != home)
            return {};
        return guarded;
    }
};

::testing::Environment* const guard = ::testing::AddGlobalTestEnvironment(new DataHomeGuard);

}  // namespace
