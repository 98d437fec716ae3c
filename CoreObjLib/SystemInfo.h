#pragma once
// Descriptions of the build, the operating system, the hardware and the
// display, written once at start-up.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace Core {

struct VersionRecord {
    static const char* const CommitHash;  // 40 lower-case hex digits
    static const char* const Branch;
    static const char* const CommitDate;  // "Thu Dec 10 09:15:02 2026 +0100"
};

// What the operating system reports, gathered from /etc/os-release and uname.
struct OsFacts {
    std::string prettyName;  // PRETTY_NAME of os-release, may be empty
    std::string sysname;  // uname: "Linux"
    std::string release;  // uname: kernel release
    std::string machine;  // uname: "x86_64", "i686", "aarch64", ...
};

struct HardwareFacts {
    unsigned processors = 0;
    double mhz = 0;
    std::uint64_t memoryBytes = 0;
};

// Pure builders over gathered facts.
std::string BuildOSDescription(const OsFacts& facts);
std::string BuildHardwareDescription(const HardwareFacts& facts);
std::string BuildDisplayDescription(int width, int height);
// The clock figure from the text of /proc/cpuinfo ("cpu MHz : 2400.000"); 0 when absent.
double ParseCpuMHz(const std::string& cpuinfo);
// PRETTY_NAME (else NAME) from the text of os-release; quotes removed.
std::string ParseOsReleaseName(const std::string& osRelease);

OsFacts ReadOsFacts();
std::string GetOSDescription();
std::string GetHardwareDescription();
std::string GetDisplayDescription();
// The virtual screen size comes from the UI layer; 1920 x 1080 until it is set.
void SetDisplaySizeProvider(std::function<std::pair<int, int>()> provider);
std::uint64_t GetTotalPhysicalMemory();
double GetCpuMHz();
unsigned GetProcessorCount();

// The start-up line: "App: '{}',{},{},{}\n\t\t\t\t\t\tOS: {},HW: {},Display: {}".
std::string BuildStartupLine(const std::string& appName);

}  // namespace Core
