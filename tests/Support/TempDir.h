#pragma once
// A fresh folder under the system's temporary folder for a test or a
// benchmark, removed with everything in it when the object goes. Header-only,
// so that tests, test hosts and benchmarks take it without a library.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace TestSupport {

// Makes a fresh folder "<prefix>-XXXXXX" (mode 0700, a name nobody else has)
// under the system's temporary folder and returns its path.
inline std::filesystem::path MakeTempFolder(std::string_view prefix = "colvane-test")
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("can't make a temporary folder " + pattern);
    return pattern;
}

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "colvane-test") : path_(MakeTempFolder(prefix)) {}
    // Removes the folder even when a test took its own rights away.
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }
    std::string Str() const { return path_.string(); }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // The path of a file in the folder, as text.
    std::string File(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace TestSupport
