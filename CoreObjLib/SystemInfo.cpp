#include "CoreObjLib/SystemInfo.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

#include <fmt/format.h>

#include "CoreObjLib/TextUtils.h"

namespace Core {
namespace {

std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::function<std::pair<int, int>()>& DisplayProvider()
{
    static std::function<std::pair<int, int>()> provider;
    return provider;
}

}  // namespace

std::string ParseOsReleaseName(const std::string& osRelease)
{
    std::string pretty, name;
    std::istringstream in(osRelease);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        Trim(key);
        Trim(value);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (key == "PRETTY_NAME")
            pretty = value;
        else if (key == "NAME")
            name = value;
    }
    return pretty.empty() ? name : pretty;
}

std::string BuildOSDescription(const OsFacts& f)
{
    if (f.prettyName.empty() && f.sysname.empty())
        return "[Unknown linux version]";
    std::string s = f.prettyName.empty() ? f.sysname : f.prettyName;
    if (!f.release.empty())
        s += fmt::format(" (build {})", f.release);
    const std::string& m = f.machine;
    if (m == "x86_64" || m == "aarch64" || m == "ppc64le" || m == "s390x" || m == "riscv64")
        s += ", 64-bit";
    else if (m == "i386" || m == "i486" || m == "i586" || m == "i686" || m == "armv7l")
        s += ", 32-bit";
    return s;
}

std::string BuildHardwareDescription(const HardwareFacts& f)
{
    return fmt::format("CPU: {} x {} ~MHz,RAM: {} Mb", f.processors, FormatDouble(f.mhz), f.memoryBytes >> 20);
}

std::string BuildDisplayDescription(int width, int height)
{
    return fmt::format("{} x {}", width, height);
}

double ParseCpuMHz(const std::string& cpuinfo)
{
    std::istringstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu MHz", 0) != 0)
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        try {
            return std::stod(line.substr(colon + 1));
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

OsFacts ReadOsFacts()
{
    OsFacts f;
    std::string rel = ReadFile("/etc/os-release");
    if (rel.empty())
        rel = ReadFile("/usr/lib/os-release");
    f.prettyName = ParseOsReleaseName(rel);
    struct utsname u {};
    if (::uname(&u) == 0) {
        f.sysname = u.sysname;
        f.release = u.release;
        f.machine = u.machine;
    }
    return f;
}

std::string GetOSDescription()
{
    return BuildOSDescription(ReadOsFacts());
}

std::uint64_t GetTotalPhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

double GetCpuMHz()
{
    return ParseCpuMHz(ReadFile("/proc/cpuinfo"));
}

unsigned GetProcessorCount()
{
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

std::string GetHardwareDescription()
{
    return BuildHardwareDescription({GetProcessorCount(), GetCpuMHz(), GetTotalPhysicalMemory()});
}

void SetDisplaySizeProvider(std::function<std::pair<int, int>()> provider)
{
    DisplayProvider() = std::move(provider);
}

std::string GetDisplayDescription()
{
    const auto& p = DisplayProvider();
    const auto [w, h] = p ? p() : std::pair<int, int>{1920, 1080};
    return BuildDisplayDescription(w, h);
}

std::string BuildStartupLine(const std::string& appName)
{
    return fmt::format("App: '{}',{},{},{}\n\t\t\t\t\t\tOS: {},HW: {},Display: {}", appName, VersionRecord::CommitHash,
                       VersionRecord::Branch, VersionRecord::CommitDate, GetOSDescription(), GetHardwareDescription(),
                       GetDisplayDescription());
}

}  // namespace Core
