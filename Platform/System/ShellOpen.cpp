#include "Platform/System/ShellOpen.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstring>
#include <thread>

extern char** environ;

namespace Platform::System {

namespace {

constexpr const char* kOpener = "xdg-open";

// Starts the opener with the path as its one argument; its error output goes
// to errorFd when one is given. 0 or the errno of the failed start.
int StartOpener(const std::string& path, int errorFd, pid_t& pid)
{
    std::string program = kOpener;
    // A relative path that starts with "-" would read as an option.
    std::string argument = path.starts_with('-') ? "./" + path : path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (errorFd >= 0)
        ::posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return rc;
}

void ReapInBackground(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
}

// The text written to fd from its start, without trailing blanks.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[1024];
    for (off_t at = 0; text.size() < 4096;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

}  // namespace

OpenOutcome OpenInShellChecked(const std::string& path)
{
    // The error output goes to an anonymous file rather than a pipe: the
    // application the opener starts may inherit it and write long after.
    const int errorFd = ::memfd_create("opener-errors", MFD_CLOEXEC);
    struct CloseFd {
        int fd;
        ~CloseFd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closeFd{errorFd};
    pid_t pid = 0;
    if (const int rc = StartOpener(path, errorFd, pid); rc != 0)
        return {false, std::string("Can't start ") + kOpener + ": " + std::strerror(rc)};
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid)
            break;
        if (errno != EINTR)
            return {false, std::string(kOpener) + ": " + std::strerror(errno)};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {true, {}};
    std::string error = errorFd >= 0 ? ReadAll(errorFd) : std::string();
    if (error.empty())
        error = WIFEXITED(status) ? std::string(kOpener) + " ended with code " + std::to_string(WEXITSTATUS(status))
                                  : std::string(kOpener) + " was stopped by signal " + std::to_string(WTERMSIG(status));
    return {false, error};
}

bool OpenInShell(const std::string& path, bool wait)
{
    pid_t pid = 0;
    if (StartOpener(path, -1, pid) != 0)
        return false;
    if (!wait) {
        ReapInBackground(pid);
        return true;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace Platform::System
