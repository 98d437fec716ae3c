// The program as a trader starts it: options, the data folder, the log file,
// the database, the exit codes.
#include <regex>
#include <string>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Colvane/Persistent/ColvaneDbContext.h"
#include "tests/Colvane/Support/ChildProcess.h"

namespace {

using namespace ColvaneTest;
using ::testing::HasSubstr;
using ::testing::Not;

// The version the program writes for its own tables.
const std::string kVersion = std::to_string(Colvane::Persistent::ColvaneDbContext::kSchemaVersion);

// No file manager or browser is started from the tests: PATH leads nowhere
// and there is no graphical session. A run that starts lives until its main
// window closes: once the display's address is shown it is stopped as a
// terminal stops it. A start that must fail is left to end by itself: a stop
// sent while it fails could end it by the signal, not by its own exit code.
class Program : public ::testing::Test {
protected:
    ChildResult Run(const std::vector<std::string>& args, int stopSignal = SIGTERM)
    {
        return RunChild(COLVANE_EXE, args,
                        ChildOptions{.envChanges = {{"XDG_DATA_HOME", home.Str()},
                                                    {"PATH", (home / "no-bin").string()},
                                                    {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""}},
                                     .terminateWhenErrHas = stopSignal ? "Colvane is shown at " : "",
                                     .terminateSignal = stopSignal});
    }
    ChildResult RunFailing(const std::vector<std::string>& args) { return Run(args, 0); }
    std::string Log(const fs::path& dataFolder) { return ReadFile(dataFolder / "Log" / "colvane.log"); }
    fs::path DefaultFolder() { return home / "ORVE" / "Colvane"; }

    TempDir home;
    TempDir data;
};

TEST_F(Program, HelpPrintsTheOptionsAndStartsNothing)
{
    for (const auto& args : {std::vector<std::string>{"--help"}, {"--help", "--showlogfile"}}) {
        const ChildResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_THAT(r.out, HasSubstr("Allowed options"));
        EXPECT_THAT(r.out, HasSubstr("--datapath arg"));
        EXPECT_THAT(r.out, HasSubstr("show log file location"));
        EXPECT_FALSE(fs::exists(home / "ORVE"));
    }
}

TEST_F(Program, ShowLogFileMakesTheLogFolderAndWritesNoLog)
{
    const ChildResult r = Run({"--showlogfile"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(fs::is_directory(DefaultFolder() / "Log"));
    EXPECT_FALSE(fs::exists(DefaultFolder() / "Log" / "colvane.log"));
    EXPECT_THAT(r.out, HasSubstr((DefaultFolder() / "Log").generic_string()));
    EXPECT_FALSE(fs::exists(DefaultFolder() / "qv.sqlite"));
}

TEST_F(Program, NormalRunLogsStartAndStopInTheDataFolder)
{
    const ChildResult r = Run({"--datapath", data.Str()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(data / "qv.sqlite"));
    const std::string log = Log(data.Path());
    EXPECT_THAT(log, HasSubstr("App: 'Colvane 2.7.53',"));
    EXPECT_THAT(log, HasSubstr("Database successfully created, ver=" + kVersion));
    // The splash comes up before the log file exists: its first step goes to stderr.
    EXPECT_THAT(r.err, HasSubstr("Splash shown: 'Wait while application load its data...'"));
    // The page's whole address is the last line written, the masked one is only logged.
    const std::size_t shown = r.err.rfind("Colvane is shown at http://127.0.0.1:");
    ASSERT_NE(shown, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n', shown), r.err.size() - 1) << r.err;
    EXPECT_THAT(r.err.substr(0, shown), Not(HasSubstr("http://")));
    EXPECT_THAT(log, HasSubstr("/<token>/ (the address with its token is on standard error)"));
    // Start-up in its documented order; the stop saves the layout first.
    const std::regex order(R"(App: [\s\S]*Database successfully created[\s\S]*System started[\s\S]*Splash closed)"
                           R"([\s\S]*Layout saved[\s\S]*System stopped)");
    EXPECT_TRUE(std::regex_search(log, order)) << log;
    // Every line in the program's layout.
    const std::regex line(R"(^\[\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}\.\d{3}\] \[[TDIWEC]\] .*\r$)");
    const std::size_t started = log.rfind('\n', log.find("System started")) + 1;
    const std::string startedLine = log.substr(started, log.find('\n', started) - started);
    EXPECT_TRUE(std::regex_match(startedLine, line)) << startedLine;
    EXPECT_TRUE(std::regex_match(log.substr(0, log.find("\n\t")), std::regex(R"(^\[[^\]]+\] \[I\] App: .*)")));
    const std::string lastLine = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_EQ(lastLine.substr(lastLine.find("] [")), "] [I] System stopped\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((data / "Log" / "colvane.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(DefaultFolder()));  // the default folder is left alone

    // A second run appends to the same log.
    ASSERT_EQ(Run({"--datapath", data.Str()}).exitCode, 0);
    const std::string again = Log(data.Path());
    EXPECT_EQ(again.substr(0, log.size()), log);
    EXPECT_THAT(again.substr(log.size()), HasSubstr("Database ok. ver=" + kVersion));
    // The stored settings were read at the start: the layout is saved over them.
    EXPECT_THAT(again.substr(log.size()), HasSubstr("Layout saved"));
    EXPECT_THAT(again.substr(log.size()), Not(HasSubstr("[E] ")));
}

// Ctrl+C in the terminal ends the program as closing its main window does.
TEST_F(Program, InterruptClosesTheMainWindowCleanly)
{
    const ChildResult r = Run({"--datapath", data.Str()}, SIGINT);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = Log(data.Path());
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(Layout saved[^\n]*\n[\s\S]*System stopped\r\n$)"))) << log;
}

TEST_F(Program, WithoutDatapathTheXdgFolderIsUsed)
{
    const ChildResult r = Run({});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(DefaultFolder() / "qv.sqlite"));
    EXPECT_THAT(Log(DefaultFolder()), HasSubstr("System started"));
}

// A command line that cannot be used is reported and the program goes on
// with the default data folder.
TEST_F(Program, BadCommandLinesAreReportedAndIgnored)
{
    struct Case {
        std::vector<std::string> args;
        std::string reported;
    };
    const Case cases[] = {
        {{"--bogus"}, "unrecognised option '--bogus'"},
        {{"--datapath"}, "the required argument for option '--datapath' is missing"},
        {{data.Str()}, "unexpected argument '" + data.Str() + "'"},
        {{"--showlogfile=yes"}, "option '--showlogfile' does not take any arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        fs::remove_all(DefaultFolder());
        const ChildResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_THAT(r.err, HasSubstr(c.reported));
        EXPECT_THAT(Log(DefaultFolder()), HasSubstr("[E] Command line: " + c.reported));
        EXPECT_THAT(Log(DefaultFolder()), HasSubstr("System started"));
        EXPECT_FALSE(fs::exists(data / "qv.sqlite"));
    }
}

TEST_F(Program, RepeatedDatapathKeepsTheFirst)
{
    TempDir other;
    const ChildResult r = Run({"--datapath", data.Str(), "--datapath", other.Str()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr("option '--datapath' cannot be specified more than once"));
    EXPECT_TRUE(fs::exists(data / "qv.sqlite"));
    EXPECT_FALSE(fs::exists(other / "qv.sqlite"));
}

// A data folder that cannot hold the log ends the start with a message on
// stderr and exit code 1, before the display opens or its address is shown.
TEST_F(Program, UnusableDataFolderEndsWithOne)
{
    std::ofstream(data / "file") << "x";
    struct Case {
        std::string datapath;
        const char* message;
    };
    const Case cases[] = {
        {(data / "missing" / "deeper").string(), "No such file or directory"},
        {(data / "file").string(), "Not a directory"},
        {"/proc", "Can't create folder '/proc/Log'"},
        {"bad\xff", "invalid char filename argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datapath);
        const ChildResult r = RunFailing({"--datapath", c.datapath});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_THAT(r.err, Not(HasSubstr("Splash shown")));
        EXPECT_THAT(r.err, Not(HasSubstr("http://")));
        EXPECT_FALSE(fs::exists(DefaultFolder()));
    }
}

TEST_F(Program, LogFileThatCannotBeOpenedEndsWithOne)
{
    fs::create_directories(data / "Log" / "colvane.log");  // a folder where the file should be
    const ChildResult r = RunFailing({"--datapath", data.Str()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("Colvane 2.7.53: Can't start logger - file blocked."));
    EXPECT_THAT(r.err, Not(HasSubstr("Splash shown")));
    EXPECT_THAT(r.err, Not(HasSubstr("http://")));
    EXPECT_FALSE(fs::exists(data / "qv.sqlite"));
}

TEST_F(Program, DamagedDatabaseIsSetAsideAndANewOneMade)
{
    std::ofstream(data / "qv.sqlite") << std::string(4096, 'x');
    const ChildResult r = Run({"--datapath", data.Str()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(data / "qv.sqlite.malformed.0"), std::string(4096, 'x'));
    const std::string log = Log(data.Path());
    EXPECT_THAT(
        log,
        HasSubstr("[E] Can't open database '" + (data / "qv.sqlite").generic_string() + "'. Old database renamed to"));
    EXPECT_THAT(log, HasSubstr("System started"));
}

TEST_F(Program, DatabaseThatCannotBeMadeEndsWithOneAfterLoggingWhy)
{
    fs::create_directories(data / "qv.sqlite");  // a folder where the file should be
    const ChildResult r = RunFailing({"--datapath", data.Str()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_GE(r.elapsed, std::chrono::milliseconds(2000));
    const std::string log = Log(data.Path());
    EXPECT_THAT(log, HasSubstr("[E] "));
    EXPECT_THAT(log, Not(HasSubstr("System started")));
    EXPECT_THAT(log, HasSubstr("Can't open database"));
}

}  // namespace
