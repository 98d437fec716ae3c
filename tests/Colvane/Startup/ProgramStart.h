#pragma once
// The program's own start, made once per test process as the program makes
// it once per run: its command line on a data folder of the process, its
// logger and its initialisation (classes, metadata, the server's clock, the
// database). Shut down when the process's tests end.
#include <string>

#include <gtest/gtest.h>

#include "Colvane/Shell/CommandLine.h"
#include "Colvane/Shell/Logger.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Support/ChildProcess.h"

namespace ColvaneTest {

class ProgramStart final : public ::testing::Environment {
public:
    // True when the program started (at the first call); the tests that
    // need it assert it.
    static bool Started()
    {
        static const bool started = [] {
            ::testing::AddGlobalTestEnvironment(new ProgramStart);
            Colvane::InstallStartupLogger();
            const std::string folder = Data().Str();
            const char* argv[] = {"colvane", "--datapath", folder.c_str(), "--no-browser"};
            Colvane::SetProgramArguments(4, argv);
            Colvane::GetCommandLineOptions().ParseCommandLine();
            return Colvane::InitApplication();
        }();
        return started;
    }

    static TempDir& Data()
    {
        static TempDir data;
        return data;
    }

    void TearDown() override
    {
        Colvane::ShutdownApplication();
        Colvane::ShutdownLogger();
    }
};

}  // namespace ColvaneTest
