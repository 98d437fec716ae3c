// Start-up of the program, on a fresh data folder and on one that holds a
// database already: the wall time from the spawn to "System started" in its
// log, and to its display serving the page (an HTTP request for the address
// it prints). The program then keeps running with its main window, so each
// run ends it with SIGTERM (the way a user's close ends it) and waits.
// Each run is paired with one of "colvane --help" (loading the program and
// its libraries, its static initialisers, the command line, the exit): the
// counters give both times and the start's time as a multiple of it, which
// holds better than either time when the machine's speed drifts.
//
// The child's standard error is a pseudo-terminal, on which the program
// echoes its log; the figures are read from there.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "tests/Support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(60);

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One run of the program with its standard error on a pseudo-terminal.
class Child {
public:
    explicit Child(const std::string& dataFolder)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        const std::string slave = ::ptsname(master_);
        std::string exe = COLVANE_EXE;
        std::string a1 = "--datapath", a2 = dataFolder, a3 = "--no-browser";
        char* argv[] = {exe.data(), a1.data(), a2.data(), a3.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, slave.c_str(), O_RDWR | O_NOCTTY, 0);
        // Without a graphical session the program prints its address.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        start_ = Clock::now();
        if (::posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Child()
    {
        End();
        if (master_ >= 0)
            ::close(master_);
    }

    bool Running() const { return pid_ > 0; }
    Clock::time_point Start() const { return start_; }

    // Reads the child's output until it holds text; the milliseconds since
    // the spawn when it did, none when the child ended or took too long.
    std::optional<double> WaitFor(const std::string& text)
    {
        while (Clock::now() - start_ < kPatience) {
            if (const auto at = output_.find(text); at != std::string::npos)
                return MsSince(start_);
            if (!Read(200))
                return std::nullopt;
        }
        return std::nullopt;
    }

    // The rest of the line that follows text in the output.
    std::string LineAfter(const std::string& text) const
    {
        const auto at = output_.find(text);
        if (at == std::string::npos)
            return {};
        const auto from = at + text.size();
        const auto end = output_.find_first_of("\r\n", from);
        return output_.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }

    // SIGTERM, then SIGKILL after 20 s; the output is drained meanwhile so
    // that the child never blocks writing its log.
    void End()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        const auto until = Clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            Read(20);
        }
        pid_ = -1;
    }

private:
    // False when the output ended (the child closed it).
    bool Read(int timeoutMs)
    {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return true;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            return false;
        output_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    Clock::time_point start_;
    std::string output_;
};

// The wall time of "colvane --help" to its exit, in ms; none when it did
// not run.
std::optional<double> HelpMs()
{
    std::string exe = COLVANE_EXE;
    std::string a1 = "--help";
    char* argv[] = {exe.data(), a1.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const bool spawned = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (!spawned || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return MsSince(start);
}

// Requests the page at url ("http://127.0.0.1:<port>/<path>") and reads the
// reply's head; true for a "200" reply.
bool GetPage(const std::string& url)
{
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0)
        return false;
    const auto slash = url.find('/', prefix.size());
    if (slash == std::string::npos)
        return false;
    const int port = std::atoi(url.substr(prefix.size(), slash - prefix.size()).c_str());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request = "GET " + url.substr(slash) +
            " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            std::string reply;
            char buf[4096];
            ssize_t n = 0;
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
                reply.append(buf, static_cast<std::size_t>(n));
            ok = reply.rfind("HTTP/1.1 200", 0) == 0;
        }
    }
    ::close(fd);
    return ok;
}

// One run: the time to "System started" and to the page served, in ms.
bool MeasureRun(const fs::path& data, double& startedMs, double& servedMs, std::string& why)
{
    Child child(data.string());
    if (!child.Running()) {
        why = "colvane did not start";
        return false;
    }
    const auto started = child.WaitFor("System started");
    if (!started) {
        why = "no \"System started\"";
        return false;
    }
    const std::string marker = "Colvane is shown at ";
    if (!child.WaitFor(marker) || !child.WaitFor("\n")) {
        why = "no display address";
        return false;
    }
    if (!GetPage(child.LineAfter(marker))) {
        why = "the page was not served";
        return false;
    }
    servedMs = MsSince(child.Start());
    startedMs = *started;
    return true;
}

void Run(benchmark::State& state, bool fresh)
{
    const TestSupport::TempDir folder("colvane-bench");
    const fs::path& root = folder.Path();
    double started = 0, served = 0, sumStarted = 0, sumHelp = 0;
    std::string why;
    if (!fresh && !MeasureRun(root, started, served, why))
        state.SkipWithError(why.c_str());
    for (auto _ : state) {
        if (fresh) {
            fs::remove_all(root);
            fs::create_directory(root);
        }
        if (!MeasureRun(root, started, served, why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.SetIterationTime(served / 1e3);
        sumStarted += started;
        state.PauseTiming();
        const std::optional<double> help = HelpMs();
        state.ResumeTiming();
        if (!help) {
            state.SkipWithError("colvane --help failed");
            break;
        }
        sumHelp += *help;
    }
    if (state.iterations() > 0 && sumHelp > 0) {
        const auto runs = static_cast<double>(state.iterations());
        state.counters["system_started_ms"] = sumStarted / runs;
        state.counters["help_ms"] = sumHelp / runs;
        state.counters["started_over_help"] = sumStarted / sumHelp;
    }
}

// Manual time: to the page served.
void BM_StartFreshDataFolder(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_StartFreshDataFolder)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_StartExistingDataFolder(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_StartExistingDataFolder)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
