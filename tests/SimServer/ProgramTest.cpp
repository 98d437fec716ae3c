// The simserver program as a child process: its command line, the files it
// makes, and how it behaves at the descriptor limit (checked through /proc).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "Platform/Rpc/Init.h"
#include "SimServer/Pki/TestPki.h"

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

std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// simserver with arguments, its output (stdout and stderr) in a file, and at
// most noFile descriptors when given. Killed and reaped on destruction.
class Program {
public:
    // `environment` holds "NAME=value" entries that replace or add to ours.
    Program(const std::vector<std::string>& args, fs::path output, rlim_t noFile = 0,
            const std::vector<std::string>& environment = {})
        : output_(std::move(output))
    {
        std::vector<std::string> all{SIMSERVER_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(environment.begin(), environment.end(),
                             [&](const std::string& x) { return x.starts_with(name); }))
                env.push_back(entry);
        }
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string out = output_.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (noFile > 0) {
                rlimit limit{noFile, noFile};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Program()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Pid() const { return pid_; }
    std::string Output() const { return ReadAll(output_); }

    // The port it listens on, once it says so; 0 when it did not in time.
    int WaitUntilListening(std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end && !exited_) {
            // The line "listening on <port>" (not the log's line that says so).
            std::string text(1, '\n');
            text += Output();
            const auto at = text.find("\nlistening on ");
            if (at != std::string::npos && text.find('\n', at + 1) != std::string::npos)
                return std::stoi(text.substr(at + 14));
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }

    // Its exit code once it ended within the limit; -1 otherwise.
    int Wait(std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    std::size_t OpenDescriptors() const
    {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd"))
            ++n;
        return n;
    }

    // What each open descriptor refers to, a line each.
    std::string DescribeDescriptors() const
    {
        std::string lines;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec))
            lines += e.path().filename().string() + " -> " + fs::read_symlink(e.path(), ec).string() + "\n";
        return lines;
    }

    // User plus system CPU time so far.
    std::chrono::milliseconds CpuTime() const
    {
        std::string stat = ReadAll("/proc/" + std::to_string(pid_) + "/stat");
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
                stime = std::stol(field);
        }
        return std::chrono::milliseconds((utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK));
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    fs::path output_;
};

int RawConnect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A port free at the time of asking, below the range the system hands out to
// connections and to listeners on port 0: the other tests' connections cannot
// take it before the server binds it (a port 0 answer could be, on a busy
// machine).
int FreePort()
{
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    static std::mt19937 random{std::random_device{}()};
    const int low = 20000;
    const int high = ephemeralLow - 1;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int wanted = high - low >= 1000 ? std::uniform_int_distribution<int>(low, high)(random) : 0;
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(wanted));
        socklen_t size = sizeof addr;
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0;
        ::close(fd);
        if (bound)
            return ntohs(addr.sin_port);
    }
    return 0;
}

// Whether the first certificate of a PEM file was signed by the one of caFile.
bool IssuedBy(const fs::path& file, const fs::path& caFile)
{
    auto read = [](const fs::path& path) {
        X509* cert = nullptr;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
            std::fclose(f);
        }
        return cert;
    };
    X509* cert = read(file);
    X509* ca = read(caFile);
    bool ok = false;
    if (cert && ca) {
        EVP_PKEY* key = X509_get_pubkey(ca);
        ok = key && X509_verify(cert, key) == 1;
        EVP_PKEY_free(key);
    }
    X509_free(cert);
    X509_free(ca);
    return ok;
}

TEST(SimServerProgram, TwoDemoServersOnOneDataFolderShareOneSetOfCertificates)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TestPki::TempDir dir;
        Program first({"--demo", dir.Path().string(), "--list-port", std::to_string(FreePort())},
                      dir.Path() / "first.txt");
        Program second({"--demo", dir.Path().string(), "--list-port", std::to_string(FreePort())},
                       dir.Path() / "second.txt");
        ASSERT_GT(first.WaitUntilListening(60s), 0) << first.Output();
        ASSERT_GT(second.WaitUntilListening(60s), 0) << second.Output();
        const fs::path demo = dir.Path() / "demo";
        EXPECT_TRUE(IssuedBy(demo / "server.pem", demo / "ca.pem"));
        EXPECT_TRUE(IssuedBy(demo / "trader.pem", demo / "ca.pem"));
        for (const char* file : {"server.pem", "trader.pem"})
            EXPECT_EQ(fs::status(demo / file).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write)
                << file;
        EXPECT_EQ(ReadAll(demo / "ca.pem").find("PRIVATE KEY"), std::string::npos);
        EXPECT_FALSE(fs::exists(demo / ".making"));
    }
}

// A demo server stopped while it remakes the set (here by a file it cannot
// replace) leaves no set that looks whole: the next one makes them all again,
// each issued by the CA it serves.
TEST(SimServerProgram, ADemoSetLeftHalfRemadeIsMadeAgainWhole)
{
    TestPki::TempDir dir;
    const fs::path demo = dir.Path() / "demo";
    {
        Program first({"--demo", dir.Path().string(), "--list-port", std::to_string(FreePort())},
                      dir.Path() / "first.txt");
        ASSERT_GT(first.WaitUntilListening(60s), 0) << first.Output();
    }
    // The trader's certificate lost, and in place of the manager's what stops
    // the remaking after the server's and the trader's new certificates have
    // been moved in.
    const std::string manager = ReadAll(demo / "manager.pem");
    fs::remove(demo / "trader.pem");
    fs::remove(demo / "manager.pem");
    fs::create_directories(demo / "manager.pem" / "in the way");
    {
        Program stopped({"--demo", dir.Path().string(), "--list-port", std::to_string(FreePort())},
                        dir.Path() / "stopped.txt");
        ASSERT_EQ(stopped.Wait(60s), 1) << stopped.Output();
    }
    fs::remove_all(demo / "manager.pem");
    std::ofstream(demo / "manager.pem") << manager;

    Program again({"--demo", dir.Path().string(), "--list-port", std::to_string(FreePort())}, dir.Path() / "again.txt");
    ASSERT_GT(again.WaitUntilListening(60s), 0) << again.Output();
    for (const char* file : {"server.pem", "trader.pem", "manager.pem"})
        EXPECT_TRUE(IssuedBy(demo / file, demo / "ca.pem")) << file;
}

// Logs in to the program on loopback with a demo certificate.
std::unique_ptr<Remote::RcfClient<Remote::ISession>> DemoLogin(int port, const fs::path& pem, const std::string& user,
                                                               std::set<std::string>& rights)
{
    Remote::RegisterPacketTypes();
    auto proxy = std::make_unique<Remote::RcfClient<Remote::ISession>>(RCF::TcpEndpoint("127.0.0.1", port));
    RCF::ClientStub& stub = proxy->getClientStub();
    stub.setConnectTimeoutMs(10000);
    stub.setRemoteCallTimeoutMs(10000);
    stub.setCertificate(std::make_shared<RCF::PemCertificate>(pem.string(), ""));
    stub.setTransportProtocol(RCF::Tp_Ssl);
    stub.setDefaultCallingSemantics(RCF::Oneway);
    auto r = proxy->Login(RCF::Twoway, user, 20753, 20445, {});
    EXPECT_EQ(r.Result, Remote::LoginResultEnum::Success) << user;
    rights = r.Rights;
    return proxy;
}

TEST(SimServerProgram, TheDemoServesTraderAndManagerAMovingMarketAndTheTime)
{
    TestPki::TempDir dir;
    Program server(
        {"--demo", dir.Path().string(), "--list-port", std::to_string(FreePort()), "--tick-ms", "20", "--seed", "5"},
        dir.Path() / "out.txt");
    const int port = server.WaitUntilListening(60s);
    ASSERT_GT(port, 0) << server.Output();
    RCF::RcfInit init;
    std::set<std::string> rights;
    auto trader = DemoLogin(port, dir.Path() / "demo" / "trader.pem", "trader", rights);
    EXPECT_EQ(rights, (std::set<std::string>{"admin"}));
    auto manager = DemoLogin(port, dir.Path() / "demo" / "manager.pem", "manager", rights);
    EXPECT_EQ(rights, (std::set<std::string>{"admin", "accountMgr"}));

    // The market and the accounts at login, before the welcome and the
    // schedule.
    std::vector<int> ids;
    std::string futures;
    Remote::PositionData held;
    for (const auto& p : manager->PumpNDO(RCF::Twoway)) {
        ids.push_back(p->GetPacketId());
        if (auto lists = std::dynamic_pointer_cast<Remote::DefaultInstrumentResponse>(p))
            futures = lists->Lists.at(0).at(0);
        if (auto account = std::dynamic_pointer_cast<Remote::AddAccountResponse>(p);
            account && account->Account.Number == "SIM-01")
            held = account->Positions.at(0);
    }
    // SIM-01's packet 22 is followed by the statuses of its strategies that
    // are not new (13: the running limit, the stopped ones).
    const auto statuses = std::find(ids.begin(), ids.end(), 13);
    ASSERT_NE(statuses, ids.end());
    EXPECT_EQ(*(statuses - 1), 22);
    EXPECT_GE(std::count(ids.begin(), ids.end(), 13), 2);
    ids.erase(std::remove(ids.begin(), ids.end(), 13), ids.end());
    // The time comes each second: on a slow machine another may come
    // anywhere in the login's answer after the first.
    ASSERT_FALSE(ids.empty());
    ids.erase(std::remove(ids.begin() + 1, ids.end(), 0), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{0, 37, 36, 3, 4, 35, 22, 8, 22, 8, 28, 21, 33, 2}));

    // The trader closes SIM-01's first position (long the index futures,
    // price step 10) 5 % below its open price, which the market meets: both
    // users see the order filled and the position flat.
    ASSERT_GT(held.Shares.ToDouble(), 0);
    const std::int64_t step = 10 * Remote::Decimal::kScale;
    trader->PumpNDO(RCF::Twoway);
    trader->PlaceOrder("SIM-01", held.Ticker,
                       Remote::Decimal::FromCount(held.OpenPrice.Count() * 95 / 100 / step * step),
                       Remote::Decimal::FromCount(-held.Shares.Count()), "close", "");
    for (auto* session : {trader.get(), manager.get()}) {
        // Of this order and this position only: the clock may fill a resting
        // order meanwhile.
        std::vector<int> statuses;
        double shares = -1;
        Core::Uuid placed;
        for (const auto& p : session->PumpNDO(RCF::Twoway)) {
            if (auto order = std::dynamic_pointer_cast<Remote::AddOrderResponse>(p);
                order && order->Order.Comment == "close")
                placed = order->Order.OrderId;
            if (auto status = std::dynamic_pointer_cast<Remote::UpdateOrderResponse>(p);
                status && status->OrderId == placed)
                statuses.push_back(status->Status);
            if (auto position = std::dynamic_pointer_cast<Remote::PositionResponse>(p);
                position && position->Position.Ticker == held.Ticker)
                shares = position->Position.Shares.ToDouble();
        }
        ASSERT_GE(statuses.size(), 2u);
        EXPECT_EQ(statuses.front(), Exchange::OrderStatusType::Pending);
        EXPECT_EQ(statuses.back(), Exchange::OrderStatusType::Filled);
        EXPECT_EQ(shares, 0);
    }

    // Quotes move on the program's own clock, and the time comes each second.
    manager->ManageQuoteFeed(futures, 9, true);
    std::set<std::int64_t> bids;
    int times = 0;
    const auto start = Clock::now();
    while ((bids.size() < 3 || times < 1) && Clock::now() - start < 20s) {
        std::this_thread::sleep_for(100ms);
        for (const auto& p : manager->PumpNDO(RCF::Twoway)) {
            times += p->GetPacketId() == 0;
            if (auto feed = std::dynamic_pointer_cast<Remote::FeedResponse>(p)) {
                for (const auto& e : feed->Subscriptions) {
                    EXPECT_EQ(e.RequestId, 9);
                    if (e.Tick.Mask & Exchange::Tick::BidBit)
                        bids.insert(e.Tick.Bid.Count());
                }
            }
        }
    }
    EXPECT_GE(bids.size(), 3u);
    EXPECT_GE(times, 1);
}

TEST(SimServerProgram, SigUsr1HoldsTheAnswerOfTheNextPollForTheTimeGiven)
{
    TestPki::TempDir dir;
    Program server({"--demo", dir.Path().string(), "--list-port", std::to_string(FreePort()), "--hold-poll-ms", "1500"},
                   dir.Path() / "out.txt");
    const int port = server.WaitUntilListening(60s);
    ASSERT_GT(port, 0) << server.Output();
    RCF::RcfInit init;
    std::set<std::string> rights;
    auto trader = DemoLogin(port, dir.Path() / "demo" / "trader.pem", "trader", rights);
    trader->PumpNDO(RCF::Twoway);
    const auto timed = [&] {
        const auto start = Clock::now();
        trader->PumpNDO(RCF::Twoway);
        return Clock::now() - start;
    };
    ASSERT_EQ(::kill(server.Pid(), SIGUSR1), 0);
    // The signal is taken on the server's own thread: one of the next polls
    // is held, answered within the call time-out, and the session goes on.
    bool held = false;
    for (const auto start = Clock::now(); !held && Clock::now() - start < 20s;)
        held = timed() >= 1400ms;
    EXPECT_TRUE(held) << server.Output();
    EXPECT_LT(timed(), 1000ms);
}

TEST(SimServerProgram, TakesTheClientPassPhraseFromAFileNotTheCommandLine)
{
    TestPki::TempDir dir;
    const fs::path certs = dir.Path() / "certs";
    const fs::path phraseFile = dir.Path() / "phrase.txt";
    std::ofstream(phraseFile) << "open sesame\n";
    Program server({"--make-certs", certs.string(), "--client-password-file", phraseFile.string(), "--user", "alice",
                    "--port", "0"},
                   dir.Path() / "out.txt");
    ASSERT_GT(server.WaitUntilListening(60s), 0) << server.Output();
    EXPECT_EQ(ReadAll("/proc/" + std::to_string(server.Pid()) + "/cmdline").find("open sesame"), std::string::npos);
    EXPECT_NE(ReadAll(certs / "alice.pem").find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos);
    FILE* f = std::fopen((certs / "alice.pem").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char phrase[] = "open sesame";
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, phrase);
    std::fclose(f);
    EXPECT_NE(key, nullptr);
    EVP_PKEY_free(key);

    Program missing(
        {"--make-certs", certs.string(), "--client-password-file", (dir.Path() / "none").string(), "--user", "alice"},
        dir.Path() / "out2.txt");
    EXPECT_EQ(missing.Wait(30s), 2) << missing.Output();
}

TEST(SimServerProgram, RefusesBadPortsAndUserNamesThatAreNotFileNames)
{
    TestPki::TempDir dir;
    const std::string certs = (dir.Path() / "certs").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--make-certs", certs, "--user", "alice", "--port", "70000"},
        {"--make-certs", certs, "--user", "alice", "--port=-1"},
        {"--make-certs", certs, "--user", "alice", "--port", "65536"},
        {"--make-certs", certs, "--user", "../evil"},
        {"--make-certs", certs, "--user", "alice", "--user", "a/b:admin"},
        {"--make-certs", certs, "--user", ".hidden"},
        {"--make-certs", certs, "--user", "alice", "--port", "12abc"},
        {"--make-certs", certs, "--user", "alice", "--max-connections", "-1"},
        {"--make-certs", certs, "--user", "alice", "--tick-ms", "0"},
        {"--make-certs", certs, "--user", "alice", "--tick-ms", "60001"},
        {"--make-certs", certs, "--user", "alice", "--instruments=-1"},
        {"--make-certs", certs, "--user", "alice", "--instruments", "200001"},
        {"--make-certs", certs, "--user", "alice", "--hold-poll-ms", "0"},
        // The names of the server's own files.
        {"--make-certs", certs, "--user", "server"},
        {"--make-certs", certs, "--user", "ca"},
    };
    for (const auto& args : cases) {
        Program p(args, dir.Path() / "out.txt");
        EXPECT_EQ(p.Wait(30s), 2) << args.back() << ": " << p.Output();
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "evil.pem"));
    EXPECT_FALSE(fs::exists(certs));  // refused before anything was made
}

TEST(SimServerProgram, EveryUserKeepsTheCertificateMadeForIt)
{
    // Names that look like the files made on the way must not lose one.
    TestPki::TempDir dir;
    const fs::path certs = dir.Path() / "certs";
    Program server(
        {"--make-certs", certs.string(), "--user", "client-3", "--user", "bob", "--user", "server-1", "--port", "0"},
        dir.Path() / "out.txt");
    ASSERT_GT(server.WaitUntilListening(60s), 0) << server.Output();
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(certs))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"bob.pem", "ca.pem", "client-3.pem", "server-1.pem", "server.pem"}));
    for (const char* user : {"client-3", "bob", "server-1"}) {
        const std::string text = ReadAll(certs / (std::string(user) + ".pem"));
        EXPECT_EQ(CountOf(text, "BEGIN CERTIFICATE"), 2u) << user;  // its own and the CA's
        EXPECT_EQ(CountOf(text, "PRIVATE KEY-----"), 2u) << user;
    }
    EXPECT_EQ(ReadAll(certs / "ca.pem").find("PRIVATE KEY"), std::string::npos);
}

TEST(SimServerProgram, AtTheDescriptorLimitItNeitherSpinsNorLeaks)
{
    TestPki::TempDir dir;
    const fs::path certs = dir.Path() / "certs";
    // Out of descriptors, the undefined-behaviour checker cannot open the pipe
    // it probes memory with, and reports a polymorphic call whose type it has
    // not cached as a bad one; it must not end the server there (any other
    // report fails the test below).
    const char* checker = std::getenv("UBSAN_OPTIONS");
    Program server({"--make-certs", certs.string(), "--user", "alice", "--port", "0"}, dir.Path() / "out.txt", 64,
                   {"UBSAN_OPTIONS=" + std::string(checker ? checker : "") + ":halt_on_error=0"});
    const int port = server.WaitUntilListening(60s);
    ASSERT_GT(port, 0) << server.Output();

    // The keys it made are its owner's alone.
    for (const char* file : {"server.pem", "alice.pem"})
        EXPECT_EQ(fs::status(certs / file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << file;

    // One connection that ends in the handshake first: the sanitizers check
    // an object's dynamic type the first time through a pipe of their own,
    // which they could not open at the limit.
    ::close(RawConnect(port));
    std::this_thread::sleep_for(300ms);
    const std::size_t baseline = server.OpenDescriptors();
    const std::string before = server.DescribeDescriptors();
    // More silent connections than it has descriptors for.
    std::vector<int> silent;
    for (int i = 0; i < 100; ++i) {
        const int fd = RawConnect(port);
        ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
        silent.push_back(fd);
    }
    // It reaches its limit and, once it has served what it accepted, goes
    // quiet: a loop that retried accepting at once would keep a core busy.
    // (On a loaded machine the handshakes it began can take a while.)
    for (int i = 0; i < 600 && CountOf(server.Output(), "cannot accept connections") == 0; ++i)
        std::this_thread::sleep_for(50ms);
    bool quiet = false;
    for (int i = 0; i < 20 && !quiet; ++i) {
        const auto cpuBefore = server.CpuTime();
        std::this_thread::sleep_for(1s);
        quiet = server.CpuTime() - cpuBefore < 300ms;
    }
    EXPECT_TRUE(quiet) << "the accept loop spins";
    // Said once each time it runs out (handshakes that time out free some).
    const std::string said = server.Output();
    EXPECT_GE(CountOf(said, "cannot accept connections"), 1u) << said;
    EXPECT_LE(CountOf(said, "cannot accept connections"), CountOf(said, "accepting connections on port") + 1) << said;

    for (int fd : silent)
        ::close(fd);
    // It closes each once it accepts it. The ones still queued behind its
    // limit come through one after another, so the count can touch the
    // baseline between two of them: it must stay there for a second.
    for (int i = 0, steady = 0; i < 3000 && steady < 50; ++i) {
        steady = server.OpenDescriptors() <= baseline ? steady + 1 : 0;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LE(server.OpenDescriptors(), baseline) << "before:\n"
                                                  << before << "after:\n"
                                                  << server.DescribeDescriptors() << server.Output();

    // A real client is served again.
    RCF::RcfInit init;
    Remote::RcfClient<Remote::ISession> proxy(RCF::TcpEndpoint("127.0.0.1", port));
    RCF::ClientStub& stub = proxy.getClientStub();
    stub.setConnectTimeoutMs(10000);
    stub.setRemoteCallTimeoutMs(10000);
    stub.setCertificate(std::make_shared<RCF::PemCertificate>((certs / "alice.pem").string(), ""));
    stub.setTransportProtocol(RCF::Tp_Ssl);
    try {
        EXPECT_EQ(proxy.Login(RCF::Twoway, "alice", 20753, 20445, {}).Result, Remote::LoginResultEnum::Success);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << server.Output();
    }
    stub.disconnect();

    ::kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(30s), 0) << server.Output();
    // No sanitizer report but that one: a bad member call or member access
    // whose object's memory the checker could not read (out of descriptors,
    // it cannot read the process's memory map).
    std::vector<std::string> lines;
    std::istringstream output(server.Output());
    for (std::string line; std::getline(output, line);)
        lines.push_back(line);
    std::string report;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool unreadable = (lines[i].find("runtime error: member call on address") != std::string::npos ||
                                 lines[i].find("runtime error: member access within address") != std::string::npos) &&
            i + 2 < lines.size() && lines[i + 1].find("invalid vptr") != std::string::npos &&
            lines[i + 2].find("<memory cannot be printed>") != std::string::npos;
        if (unreadable)
            i += 2;
        else if (lines[i].find("runtime error") != std::string::npos || lines[i].find("Sanitizer") != std::string::npos)
            report += lines[i] + "\n";
    }
    EXPECT_EQ(report, "");
}

}  // namespace
