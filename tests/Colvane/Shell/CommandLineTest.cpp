// The option table: what each command line gives and what it reports.
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Colvane/Shell/CommandLine.h"

namespace {

using Colvane::CommandLineOptions;

struct Parsed {
    bool help = false;
    bool showLogFile = false;
    std::string datapath;
    std::vector<std::string> errors;
};

Parsed Parse(std::vector<std::string> args)
{
    std::vector<const char*> argv{"colvane"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    CommandLineOptions options(static_cast<int>(argv.size()), argv.data());
    std::ostringstream out;
    Parsed p;
    p.help = options.HelpRequested(out);
    p.showLogFile = options.ShowLogFileRequested();
    p.datapath = options.GetDataPathOption();
    p.errors = options.GetErrors();
    return p;
}

TEST(CommandLine, OptionTable)
{
    struct Case {
        std::vector<std::string> args;
        bool help;
        bool showLogFile;
        std::string datapath;
        std::string error;  // the one reported, empty for none
    };
    const Case cases[] = {
        {{}, false, false, "", ""},
        {{"--help"}, true, false, "", ""},
        {{"--help", "--showlogfile"}, true, true, "", ""},
        {{"--showlogfile"}, false, true, "", ""},
        {{"--datapath", "data"}, false, false, "data", ""},
        {{"--datapath=/srv/q", "--showlogfile"}, false, true, "/srv/q", ""},
        {{"--datapath", ""}, false, false, "", ""},
        // Syntax errors: nothing is taken.
        {{"--bogus", "--help"}, false, false, "", "unrecognised option '--bogus'"},
        {{"--datapath"}, false, false, "", "the required argument for option '--datapath' is missing"},
        {{"--showlogfile=1", "--datapath", "x"},
         false,
         false,
         "",
         "option '--showlogfile' does not take any arguments"},
        // Found while storing: what came before stays.
        {{"--datapath", "a", "--datapath", "b"},
         false,
         false,
         "a",
         "option '--datapath' cannot be specified more than once"},
        // A word that is no option is reported; the options still count.
        {{"somewhere", "--datapath", "d"}, false, false, "d", "unexpected argument 'somewhere'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.help, c.help);
        EXPECT_EQ(p.showLogFile, c.showLogFile);
        EXPECT_EQ(p.datapath, c.datapath);
        if (c.error.empty())
            EXPECT_TRUE(p.errors.empty()) << p.errors.front();
        else
            EXPECT_THAT(p.errors, ::testing::ElementsAre(c.error));
    }
}

TEST(CommandLine, HelpTextAndSingleParse)
{
    const char* argv[] = {"colvane", "--help"};
    CommandLineOptions options(2, argv);
    std::ostringstream out;
    ASSERT_TRUE(options.HelpRequested(out));
    EXPECT_EQ(out.str(), options.Describe() + "\n");
    EXPECT_THAT(out.str(), ::testing::StartsWith("Allowed options:\n"));
    EXPECT_THAT(out.str(), ::testing::HasSubstr("  --datapath arg"));
    EXPECT_THAT(out.str(), ::testing::HasSubstr("db and log path"));
    EXPECT_THAT(out.str(), ::testing::HasSubstr("\nEnvironment:\n"));
    EXPECT_THAT(out.str(), ::testing::HasSubstr("  COLVANE_SERVER_LIST_URL "));

    const char* bad[] = {"colvane", "--nope"};
    CommandLineOptions failed(2, bad);
    failed.ParseCommandLine();
    failed.ParseCommandLine();  // never parsed again
    EXPECT_EQ(failed.GetErrors().size(), 1u);
}

}  // namespace
