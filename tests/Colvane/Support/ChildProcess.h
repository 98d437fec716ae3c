#pragma once
// Runs a program as a child process with its own environment, waits for it
// (bounded) and gives back its exit code, stdout and stderr. A program that
// runs until it is told to stop (the desktop program) is sent SIGTERM once
// its stderr shows a given text.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/Support/TempDir.h"

extern char** environ;

namespace ColvaneTest {

namespace fs = std::filesystem;

// A fresh folder, removed afterwards.
using TestSupport::TempDir;

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct ChildResult {
    int exitCode = -1;  // -1: killed or did not end in time
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

// The environment of this process with the given variables replaced (an
// empty value removes the variable).
inline std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty())
            env.push_back(name + "=" + value);
    return env;
}

struct ChildOptions {
    std::map<std::string, std::string> envChanges;
    std::chrono::seconds limit{60};
    // Non-empty: the signal is sent once stderr holds this text.
    std::string terminateWhenErrHas;
    int terminateSignal = SIGTERM;
};

inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                            const ChildOptions& options)
{
    const auto& envChanges = options.envChanges;
    const auto limit = options.limit;
    TempDir io;
    const std::string outPath = (io / "out").string();
    const std::string errPath = (io / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = EnvironmentWith(envChanges);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("can't start " + program);

    ChildResult result;
    int status = 0;
    bool terminated = options.terminateWhenErrHas.empty();
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (!terminated && ReadFile(errPath).find(options.terminateWhenErrHas) != std::string::npos) {
            ::kill(pid, options.terminateSignal);
            terminated = true;
        }
        if (std::chrono::steady_clock::now() - started > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& envChanges = {},
                            std::chrono::seconds limit = std::chrono::seconds(60))
{
    return RunChild(program, args, ChildOptions{envChanges, limit, {}, SIGTERM});
}

}  // namespace ColvaneTest
