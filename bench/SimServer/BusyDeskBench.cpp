// The simserver program with a busy desk: --demo with --run-strategies 1000
// and one session of the trader logged in, polling every 100 ms as the
// program does. Reported: the seconds from its start to its listening, and
// its share of one core (its processor time over the wall time) over ten
// seconds once its strategies run, and the packets a second its session
// takes. COLVANE_SIMSERVER_BEFORE may name another simserver program: it runs
// beside this build's, polled and measured over the same seconds, for a
// before and after under one machine state.
//
// Measured (Release, 8 cores shared with other builds, load 4-7, 5 runs
// side by side, about 19,000 packets a second each): the step's packets
// made in the memory of those already sent, the running strategies taken
// again only when they change and the reported numbers written on the
// stack: 0.16-0.20 of a core against 0.19-0.24 before (17 %, 18 %, 4 %,
// 16 %, 17 % less by pair); glibc's slow path (_int_malloc) went from 21 %
// of SimServer's samples to 2-3 %.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Rpc/Init.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include "SimServer/Pki/TestPki.h"
#include "bench/Common/Interleaved.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A port free when asked, below the range the system hands out.
int FreePort()
{
    static std::mt19937 random{std::random_device{}()};
    return std::uniform_int_distribution<int>(20000, 30000)(random);
}

// The program running with its output in a file; killed on destruction.
class Program {
public:
    Program(const std::string& path, std::vector<std::string> args, fs::path output) : output_(std::move(output))
    {
        args.insert(args.begin(), path);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = output_.string();
        started_ = Clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Program()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    // Waits for a line that starts with the text; what follows it on the
    // line, and the seconds since the start, or nothing within the limit.
    std::optional<std::pair<std::string, double>> WaitFor(const std::string& text, std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            const std::string all = "\n" + ReadAll(output_);
            if (const auto at = all.find("\n" + text); at != std::string::npos) {
                const auto eol = all.find('\n', at + 1);
                if (eol != std::string::npos)
                    return std::pair{all.substr(at + 1 + text.size(), eol - at - 1 - text.size()),
                                     std::chrono::duration<double>(Clock::now() - started_).count()};
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    // User and system processor time so far, in seconds.
    double CpuSeconds() const
    {
        const std::string stat = ReadAll("/proc/" + std::to_string(pid_) + "/stat");
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i == 14 || i == 15)
                ticks += std::stod(field);
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    pid_t pid_ = -1;
    Clock::time_point started_;
    fs::path output_;
};

// One program with its busy desk and the trader's session, logged in once
// its strategies run.
struct Busy {
    TestPki::TempDir dir;
    Program server;
    double listenS = -1;
    double running = 0;
    std::unique_ptr<Remote::RcfClient<Remote::ISession>> proxy;
    std::size_t packets = 0;
    std::map<std::string, double> kinds;  // packets by id (13 by id and kind)

    explicit Busy(const std::string& path)
        : server(path,
                 {"--demo", dir.Path().string(), "--list-port", std::to_string(FreePort()), "--run-strategies",
                  Bench::Smoke() ? "50" : "1000"},
                 dir.Path() / "out.txt")
    {
        const auto listening = server.WaitFor("listening on ", 60s);
        const auto started = server.WaitFor("strategies running: ", 120s);
        if (!listening || !started)
            throw std::runtime_error("simserver did not start: " + path);
        listenS = listening->second;
        running = std::stod(started->first);
        proxy = std::make_unique<Remote::RcfClient<Remote::ISession>>(
            RCF::TcpEndpoint("127.0.0.1", std::stoi(listening->first)));
        RCF::ClientStub& stub = proxy->getClientStub();
        stub.setConnectTimeoutMs(10000);
        stub.setRemoteCallTimeoutMs(30000);
        stub.instantiateTransport();
        stub.getTransport().setMaxIncomingMessageLength(104857600);
        stub.setCertificate(std::make_shared<RCF::PemCertificate>((dir.Path() / "demo" / "trader.pem").string(), ""));
        stub.setTransportProtocol(RCF::Tp_Ssl);
        stub.setEnableCompression(true);
        stub.setDefaultCallingSemantics(RCF::Oneway);
        proxy->Login(RCF::Twoway, "trader", 20753, 20445, {});
    }

    void Poll()
    {
        for (const auto& p : proxy->PumpNDO(RCF::Twoway)) {
            ++packets;
            std::string kind = std::to_string(p->GetPacketId());
            if (auto u = std::dynamic_pointer_cast<Remote::StrategyUpdateResponse>(p))
                kind += "k" + std::to_string(u->UpdateKind);
            kinds[kind] += 1;
        }
    }
};

// The programs polled side by side every 100 ms for the length given; each
// one's share of a core over it.
std::vector<double> Shares(std::vector<Busy*> all, Clock::duration length)
{
    std::vector<double> cpu0;
    for (Busy* b : all) {
        b->packets = 0;
        b->kinds.clear();
        cpu0.push_back(b->server.CpuSeconds());
    }
    const auto wall0 = Clock::now();
    while (Clock::now() < wall0 + length) {
        const auto next = Clock::now() + 100ms;
        for (Busy* b : all)
            b->Poll();
        std::this_thread::sleep_until(next);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    std::vector<double> shares;
    for (std::size_t k = 0; k < all.size(); ++k) {
        shares.push_back((all[k]->server.CpuSeconds() - cpu0[k]) / wall);
        all[k]->packets = static_cast<std::size_t>(static_cast<double>(all[k]->packets) / wall);
        for (auto& [kind, n] : all[k]->kinds)
            n /= wall;
    }
    return shares;
}

void BM_BusyDeskShareOfACore(benchmark::State& state)
{
    RCF::RcfInit init;
    Remote::RegisterPacketTypes();
    const char* before = std::getenv("COLVANE_SIMSERVER_BEFORE");
    const std::chrono::seconds window = Bench::Smoke() ? 1s : 10s;
    for (auto _ : state) {
        Busy now(SIMSERVER_PROGRAM);
        std::unique_ptr<Busy> then;
        if (before && *before)
            then = std::make_unique<Busy>(before);
        std::vector<Busy*> all{&now};
        if (then)
            all.push_back(then.get());
        Shares(all, 2s);  // the login's packets and the first steps
        const std::vector<double> shares = Shares(all, window);
        state.counters["listen_s"] = now.listenS;
        state.counters["running"] = now.running;
        state.counters["core_share"] = shares[0];
        state.counters["packets_per_s"] = static_cast<double>(now.packets);
        for (const auto& [kind, n] : now.kinds)
            state.counters["p" + kind] = n;
        if (then) {
            state.counters["before_listen_s"] = then->listenS;
            state.counters["before_running"] = then->running;
            state.counters["before_core_share"] = shares[1];
            state.counters["before_packets_per_s"] = static_cast<double>(then->packets);
        }
    }
}
BENCHMARK(BM_BusyDeskShareOfACore)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
