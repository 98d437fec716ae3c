#include "Colvane/Shell/AppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "Colvane/AppIdentity.h"
#include "Colvane/Shell/CommandLine.h"
#include "CoreObjLib/QVExcept.h"

// Set by the build: the source tree's forms and the build tree they serve.
#ifndef COLVANE_SOURCE_FORMS_DIR
#define COLVANE_SOURCE_FORMS_DIR ""
#endif
#ifndef COLVANE_BUILD_DIR
#define COLVANE_BUILD_DIR ""
#endif

namespace fs = std::filesystem;

namespace Colvane {

namespace {

std::string& AppTitle()
{
    static std::string title;
    return title;
}

bool IsValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        if (extra > 0 && i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Creates one folder level; an existing folder is no error.
void CreateFolder(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return;
    if (!fs::create_directory(folder, ec) && ec)
        throw std::runtime_error(fmt::format("Can't create folder '{}': {}", folder.generic_string(), ec.message()));
}

}  // namespace

std::string FormatAppTitle(const std::string& programName, int major, int minor, int build)
{
    return fmt::format("{} {}.{}.{}", programName, major, minor, build);
}

const std::string& GetAppTitle()
{
    return AppTitle();
}

void InitAppNames()
{
    AppTitle() = FormatAppTitle(kProgramName, kVersionMajor, kVersionMinor, kVersionBuild);
}

std::string ToGenericPathString(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

AppPaths::AppPaths(Environment environment) : env_(std::move(environment))
{}

const std::string& AppPaths::GetDataPath()
{
    if (!dataPath_.empty())
        return dataPath_;
    std::string option = env_.datapathOption ? env_.datapathOption() : std::string();
    fs::path folder;
    if (!option.empty()) {
        if (!IsValidUtf8(option))
            throw std::invalid_argument("invalid char filename argument");
        folder = option;
    } else {
        fs::path base;
        if (!env_.xdgDataHome.empty())
            base = env_.xdgDataHome;
        else if (!env_.home.empty())
            base = fs::path(env_.home) / ".local" / "share";
        else
            QV_THROW("Can't find the user's data folder: neither XDG_DATA_HOME nor HOME is set");
        std::error_code ec;
        folder = base / kMakerName / kProgramName;
        if (!fs::is_directory(folder, ec)) {
            fs::create_directories(base);  // the base is usually there already
            CreateFolder(base / kMakerName);
            CreateFolder(folder);
        }
    }
    dataPath_ = ToGenericPathString(folder.generic_string());
    return dataPath_;
}

const std::string& AppPaths::GetLogFolder()
{
    if (!logFolder_.empty())
        return logFolder_;
    const fs::path folder = fs::path(GetDataPath()) / "Log";
    CreateFolder(folder);
    logFolder_ = ToGenericPathString(folder.generic_string());
    return logFolder_;
}

std::string AppPaths::GetDatabasePath()
{
    return ToGenericPathString((fs::path(GetDataPath()) / kDatabaseFileName).generic_string());
}

AppPaths& GetAppPaths()
{
    static AppPaths paths([] {
        AppPaths::Environment env;
        env.datapathOption = [] { return GetCommandLineOptions().GetDataPathOption(); };
        if (const char* xdg = std::getenv("XDG_DATA_HOME"))
            env.xdgDataHome = xdg;
        if (const char* home = std::getenv("HOME"))
            env.home = home;
        return env;
    }());
    return paths;
}

std::string FormsFolderFor(const std::string& executablePath)
{
    std::error_code ec;
    const fs::path beside = fs::path(executablePath).parent_path() / "Forms";
    if (fs::is_directory(beside, ec))
        return beside.generic_string();
    // An executable of the build tree uses the forms of its source tree.
    const std::string buildDir = COLVANE_BUILD_DIR;
    const fs::path source = COLVANE_SOURCE_FORMS_DIR;
    const std::string exe = fs::path(executablePath).lexically_normal().generic_string();
    if (!buildDir.empty() && exe.rfind(buildDir + "/", 0) == 0 && fs::is_directory(source, ec))
        return source.generic_string();
    return {};
}

const std::string& GetFormsFolder()
{
    static const std::string folder = [] {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : FormsFolderFor(self.string());
    }();
    return folder;
}

}  // namespace Colvane
