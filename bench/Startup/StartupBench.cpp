// Wall time of a whole run of the program up to "System started" and its
// stop, on a fresh data folder and on one that holds a database already.
// Until the main window exists a run ends right after start-up, so the
// process's wall time is the start-up time plus the (short) shutdown.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "tests/Support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int RunProgram(const std::string& dataFolder)
{
    std::string exe = COLVANE_EXE;
    std::string option = "--datapath";
    std::string folder = dataFolder;
    char* argv[] = {exe.data(), option.data(), folder.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) == 0)
        ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_StartFreshDataFolder(benchmark::State& state)
{
    const TestSupport::TempDir folder("colvane-bench");
    const fs::path& root = folder.Path();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root / "data");
        fs::create_directory(root / "data");
        state.ResumeTiming();
        if (RunProgram((root / "data").string()) != 0)
            state.SkipWithError("colvane failed");
    }
}
BENCHMARK(BM_StartFreshDataFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartExistingDataFolder(benchmark::State& state)
{
    const TestSupport::TempDir folder("colvane-bench");
    const fs::path& root = folder.Path();
    if (RunProgram(root.string()) != 0)
        state.SkipWithError("colvane failed");
    for (auto _ : state)
        if (RunProgram(root.string()) != 0)
            state.SkipWithError("colvane failed");
}
BENCHMARK(BM_StartExistingDataFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
