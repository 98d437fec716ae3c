#include <gtest/gtest.h>

#include "CoreObjLib/SystemInfo.h"

using namespace Core;

TEST(SystemInfo, OsDescription)
{
    struct Case {
        OsFacts facts;
        const char* text;
    };
    const Case cases[] = {
        {{"Debian GNU/Linux 12 (bookworm)", "Linux", "6.1.0-18-amd64", "x86_64"},
         "Debian GNU/Linux 12 (bookworm) (build 6.1.0-18-amd64), 64-bit"},
        {{"", "Linux", "5.10", "i686"}, "Linux (build 5.10), 32-bit"},
        {{"Alpine", "Linux", "6.6", "mips"}, "Alpine (build 6.6)"},
        {{"", "", "", ""}, "[Unknown linux version]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildOSDescription(c.facts), c.text);
}

TEST(SystemInfo, OsReleaseName)
{
    EXPECT_EQ(ParseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(ParseOsReleaseName("NAME=Fedora\n"), "Fedora");
    EXPECT_EQ(ParseOsReleaseName(""), "");
}

TEST(SystemInfo, HardwareAndDisplay)
{
    EXPECT_EQ(BuildHardwareDescription({8, 2400, 16ull << 30}), "CPU: 8 x 2400.0 ~MHz,RAM: 16384 Mb");
    EXPECT_EQ(BuildHardwareDescription({2, 2095.5, (16ull << 30) - 1}), "CPU: 2 x 2095.5 ~MHz,RAM: 16383 Mb");
    EXPECT_EQ(BuildDisplayDescription(1920, 1080), "1920 x 1080");
    EXPECT_EQ(ParseCpuMHz("processor\t: 0\ncpu MHz\t\t: 2096.017\n"), 2096.017);
    EXPECT_EQ(ParseCpuMHz("processor : 0\nBogoMIPS : 50.00\n"), 0.0);
}

TEST(SystemInfo, StartupLineLayout)
{
    SetDisplaySizeProvider([] { return std::pair{3840, 1080}; });
    const std::string line = BuildStartupLine("Colvane");
    SetDisplaySizeProvider(nullptr);
    EXPECT_EQ(line.rfind("App: 'Colvane',", 0), 0u);
    EXPECT_NE(line.find("\n\t\t\t\t\t\tOS: "), std::string::npos);
    EXPECT_NE(line.find(",HW: CPU: "), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 21), ",Display: 3840 x 1080");
    EXPECT_EQ(std::string(VersionRecord::CommitHash).size(), 40u);
}
