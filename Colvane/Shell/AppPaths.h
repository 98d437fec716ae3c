#pragma once
// The program's identity texts and its places on disk: the data folder, the
// log folder inside it, the database file and the forms folder. Every path
// uses "/" as its separator.
#include <functional>
#include <string>

namespace Colvane {

inline constexpr const char* kLogFileName = "colvane.log";
inline constexpr const char* kDatabaseFileName = "qv.sqlite";

// "Colvane 2.7.53" from the program's name and version numbers.
std::string FormatAppTitle(const std::string& programName, int major, int minor, int build);
// The application title; empty until InitAppNames.
const std::string& GetAppTitle();
// Sets the maker's and program's names and the application title.
void InitAppNames();

// The path with every "\\" replaced by "/".
std::string ToGenericPathString(std::string path);

// Where the program keeps its files. The folders are computed on first use
// and kept; a failure throws and leaves nothing cached, so a later call tries
// again.
class AppPaths {
public:
    struct Environment {
        std::function<std::string()> datapathOption;  // the "datapath" option, read on first use
        std::string xdgDataHome;  // $XDG_DATA_HOME, may be empty
        std::string home;  // $HOME, may be empty
    };

    explicit AppPaths(Environment environment);

    // The "datapath" option when given and not empty: used as typed, neither
    // made absolute nor created (it must be valid UTF-8). Else
    // $XDG_DATA_HOME (or ~/.local/share) joined with "ORVE/Colvane", both
    // levels created when missing.
    const std::string& GetDataPath();
    // The data folder when already found, else empty: nothing is computed
    // or created.
    const std::string& KnownDataPath() const { return dataPath_; }
    // The data folder joined with "Log", created when missing (one level).
    const std::string& GetLogFolder();
    // The data folder joined with "qv.sqlite"; nothing is created.
    std::string GetDatabasePath();

private:
    Environment env_;
    std::string dataPath_;
    std::string logFolder_;
};

// The program's own paths, from its command line and environment.
AppPaths& GetAppPaths();
inline const std::string& GetDataPath()
{
    return GetAppPaths().GetDataPath();
}
inline const std::string& GetLogFolder()
{
    return GetAppPaths().GetLogFolder();
}
inline std::string GetDatabasePath()
{
    return GetAppPaths().GetDatabasePath();
}

// The forms folder of the installed program: "Forms" next to the executable,
// else "Forms" of the source tree the executable was built from; never the
// current directory. Empty when neither exists.
std::string FormsFolderFor(const std::string& executablePath);
const std::string& GetFormsFolder();

}  // namespace Colvane
