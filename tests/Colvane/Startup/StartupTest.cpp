#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "Colvane/Startup.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/PersistentCore.h"

namespace fs = std::filesystem;

namespace {
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("colvane-startup-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};
}  // namespace

TEST(Startup, DataFolderDefaultsUnderXdgDataHome)
{
    TempDir tmp;
    EXPECT_EQ(Colvane::ResolveDataFolder("given/folder"), "given/folder");  // taken as it stands
    ::setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);
    const std::string folder = Colvane::ResolveDataFolder("");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(folder, (tmp.path / "ORVE" / "Colvane").generic_string());
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(Startup, InitialisesClassesMetadataAndDatabase)
{
    TempDir tmp;
    ASSERT_TRUE(Colvane::InitApplication(tmp.path.string()));
    EXPECT_TRUE(fs::exists(tmp.path / "qv.sqlite"));
    EXPECT_NE(Core::Persistent::PersistentCore::Contexts().FindContext(Core::Persistent::kDbContextName), nullptr);
    auto* deletePrc = Core::Meta::BizObjFactory::Instance().FindClassInfo("DeletePrc", false);
    ASSERT_NE(deletePrc, nullptr);
    EXPECT_EQ(deletePrc->GetStrings().GetString("Title"), "Delete this objects?");
    Colvane::ShutdownApplication();
}
