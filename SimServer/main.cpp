// simserver: runs SimServer on loopback for manual runs and the demo.
//   simserver --cert server.pem --ca ca.pem [--port 0] [--password-file FILE]
//             [--user alice:admin,accountMgr]... [--accept-any]
//   simserver --make-certs DIR [--client-password-file FILE] --user alice ... [--port N]
//             makes DIR/ca.pem, DIR/server.pem and DIR/<user>.pem for every
//             user (certificate, key encrypted with the client pass phrase,
//             CA certificate: what the login form's certificate file wants),
//             then serves with them. Pass phrases are read from the first
//             line of a file, never taken on the command line, where every
//             user of the machine could read them. User names there are file names: letters,
//             digits and "._@-", starting with a letter or digit, other than
//             "ca" and "server". Key files
//             are readable by their owner only.
//   simserver --demo DATADIR [--list-port 21080]
//             the demo: throw-away certificates in DATADIR/demo (made once;
//             DATADIR/demo/trader.pem and DATADIR/demo/manager.pem, no pass
//             phrase), the users "trader" (right admin) and "manager" (rights
//             admin, accountMgr), a free loopback port, and the server list on
//             http://127.0.0.1:<list-port>/requestsrv, where Colvane's default
//             settings look for it. [--run-strategies N] starts N more
//             strategies of the one-instrument kinds on SIM-01 (a busy desk)
//             once the server listens, and prints "strategies running: <n>".
// Every mode runs the simulated market ([--seed N] [--tick-ms 100] [--bar-minute-ms 60000]
// [--instruments N] [--margin-delay-ms 300] [--guaranty-clear-ms 12000] [--log-steps]; --no-market leaves it out)
// with its book (the accounts
// SIM-01 and SIM-02 of the users trader and manager, orders and matching)
// and sends the time every second.
// SIGUSR1 holds the answer of the next poll back for --hold-poll-ms (15000): a
// server that stops answering for a while, without losing the connection.
// Prints "listening on <port>" and runs until SIGINT or SIGTERM.
#include <boost/program_options.hpp>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "Platform/Rpc/Init.h"
#include <boost/date_time/posix_time/posix_time.hpp>

#include "Protocol/Packets/Packets.h"
#include "SimServer/ListServer.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/ScriptCommands.h"
#include "SimServer/SimServer.h"

namespace po = boost::program_options;

namespace {

// A user name that can name a file in the certificate folder and nothing else
// (nor the server's own files there).
bool IsPlainUserName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || !std::isalnum(static_cast<unsigned char>(name[0])))
        return false;
    if (name == "ca" || name == "server")
        return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' || ch == '@' || ch == '-';
    });
}

// The first line of a file, without its line end.
std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || (!std::getline(in, line) && !in.eof()))
        throw std::runtime_error("cannot read " + path);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// An exclusive lock on a file, held while the object lives.
class DemoLock {
public:
    explicit DemoLock(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(fd_);
                throw std::runtime_error("cannot lock " + path.string() + ": " + std::strerror(error));
            }
        }
    }
    ~DemoLock() { ::close(fd_); }
    DemoLock(const DemoLock&) = delete;
    DemoLock& operator=(const DemoLock&) = delete;

private:
    int fd_;
};

}  // namespace

int main(int argc, char** argv)
{
    // The market's steps allocate the packets that the sessions' threads
    // free, and the book keeps every order of the day. With the heap's usual
    // margin each such order soon finds the top of the heap too small, and
    // the allocator then merges every small chunk freed since the last time
    // before growing it: a busy desk spent a tenth of its time there. The
    // heap grows in larger steps instead (address space, not memory, until
    // used).
    mallopt(M_TOP_PAD, 64 << 20);
    SimServer::Options options;
    std::vector<std::string> users;
    bool verbose = false;
    std::string certDir;
    std::string demoDir;
    int listPort = 21080;
    std::string clientPassword;
    std::string serverPasswordFile;
    std::string clientPasswordFile;
    // Signed: a negative count must be refused, not wrapped round to no cap.
    long long maxConnections = static_cast<long long>(options.MaxConnections);
    SimServer::Market::MarketOptions market;
    long long tickMs = market.Tick.count();
    long long barMinuteMs = market.BarMinute.count();
    long long instruments = 0;
    long long marginDelayMs = 300;
    long long guarantyClearMs = SimServer::Book::BookOptions{}.GuarantyClearAfter.count();
    bool noMarket = false;
    bool scriptStdin = false;
    long long holdPollMs = 15000;
    long long runStrategies = 0;
    po::options_description desc("simserver options");
    desc.add_options()("help,h", "show this help")(
        "address", po::value(&options.Address)->default_value(options.Address), "address to listen on")(
        "port", po::value(&options.Port)->default_value(0), "port to listen on, 1 to 65535 (0: a free one)")(
        "max-connections", po::value(&maxConnections)->default_value(maxConnections),
        "most connections at once; more are closed at once")("cert", po::value(&options.CertificateFile),
                                                             "server PEM file: certificate and key")(
        "password-file", po::value(&serverPasswordFile), "file whose first line is the pass phrase of the server key")(
        "ca", po::value(&options.CaFile), "PEM file of the CA certificates of the clients")(
        "make-certs", po::value(&certDir), "make a CA, a server and a client certificate per user in this folder")(
        "client-password-file", po::value(&clientPasswordFile),
        "file whose first line is the pass phrase of the client keys made by --make-certs")(
        "user", po::value(&users)->composing(), "a user: name[:right,right...] (repeatable)")(
        "demo", po::value(&demoDir),
        "demo mode: certificates under this data folder, the user trader, the server list")(
        "list-port", po::value(&listPort)->default_value(listPort), "port of the server list in demo mode")(
        "run-strategies", po::value(&runStrategies)->default_value(runStrategies),
        "demo mode: this many more strategies of the one-instrument kinds running on SIM-01, 0 to 1000")(
        "seed", po::value(&market.Seed)->default_value(market.Seed),
        "seed of the market's price process")("tick-ms", po::value(&tickMs)->default_value(tickMs),
                                              "period of the market's steps in milliseconds, 1 to 60000")(
        "bar-minute-ms", po::value(&barMinuteMs)->default_value(barMinuteMs),
        "how long a minute of the chart bar feeds lasts, in milliseconds, 1 to 60000")(
        "instruments", po::value(&instruments)->default_value(instruments),
        "options in the market, spread over its chains (0: the standard chains), at most 200000")(
        "margin-delay-ms", po::value(&marginDelayMs)->default_value(marginDelayMs),
        "wait of the margin answers in milliseconds, 0 to 60000")(
        "guaranty-clear-ms", po::value(&guarantyClearMs)->default_value(guarantyClearMs),
        "time after a login at which one obligation of the market maker is cleared, in milliseconds, 1 to 600000")(
        "no-market", po::bool_switch(&noMarket),
        "serve no market")("hold-poll-ms", po::value(&holdPollMs)->default_value(holdPollMs),
                           "how long SIGUSR1 holds back the answer of the next poll, in milliseconds, 1 to 600000")(
        "script-stdin", po::bool_switch(&scriptStdin),
        "take test commands from standard input, one a line, each answered on standard output "
        "(SimServer/ScriptCommands.h)")(
        "log-steps", po::bool_switch(&options.LogSteps),
        "print \"step <ms since the epoch it started>\" as each step of the market is made")(
        "accept-any", po::bool_switch(&options.AcceptUnknownUsers),
        "accept users not listed (name must match the certificate)")("verbose,v", po::bool_switch(&verbose),
                                                                     "log every call");
    po::variables_map vm;
    try {
        po::store(po::parse_command_line(argc, argv, desc), vm);
        if (vm.count("help")) {
            std::cout << desc << "\n";
            return 0;
        }
        po::notify(vm);
        if (!demoDir.empty()) {
            if (!certDir.empty())
                throw std::runtime_error("--demo and --make-certs exclude each other");
            if (listPort < 1 || listPort > 65535)
                throw std::runtime_error("--list-port must be 1 to 65535");
            users.push_back("trader:admin");
            users.push_back("manager:admin,accountMgr");
        }
        if (runStrategies < 0 || runStrategies > 1000)
            throw std::runtime_error("--run-strategies must be 0 to 1000");
        if (runStrategies > 0 && (demoDir.empty() || noMarket))
            throw std::runtime_error("--run-strategies needs --demo and a market");
        if (tickMs < 1 || tickMs > 60000)
            throw std::runtime_error("--tick-ms must be 1 to 60000");
        // The login's packets of a larger universe would not fit into the
        // client's 100 MiB frame.
        if (instruments < 0 || instruments > 200000)
            throw std::runtime_error("--instruments must be 0 to 200000");
        if (marginDelayMs < 0 || marginDelayMs > 60000)
            throw std::runtime_error("--margin-delay-ms must be 0 to 60000");
        if (barMinuteMs < 1 || barMinuteMs > 60000)
            throw std::runtime_error("--bar-minute-ms must be 1 to 60000");
        if (guarantyClearMs < 1 || guarantyClearMs > 600000)
            throw std::runtime_error("--guaranty-clear-ms must be 1 to 600000");
        if (holdPollMs < 1 || holdPollMs > 600000)
            throw std::runtime_error("--hold-poll-ms must be 1 to 600000");
        market.Tick = std::chrono::milliseconds(tickMs);
        market.BarMinute = std::chrono::milliseconds(barMinuteMs);
        market.Instruments = static_cast<std::size_t>(instruments);
        if (!noMarket) {
            options.Market = market;
            options.Book =
                SimServer::Book::BookOptions{.Seed = market.Seed,
                                             .MarginAnswerDelay = std::chrono::milliseconds(marginDelayMs),
                                             .GuarantyClearAfter = std::chrono::milliseconds(guarantyClearMs)};
        }
        options.TimePacketEvery = std::chrono::seconds(1);
        if (certDir.empty() && demoDir.empty() && (options.CertificateFile.empty() || options.CaFile.empty())) {
            throw std::runtime_error("--cert and --ca are needed unless --make-certs is given");
        }
        if (options.Port < 0 || options.Port > 65535)
            throw std::runtime_error("--port must be 1 to 65535 (0: a free one), not " + std::to_string(options.Port));
        if (maxConnections < 1)
            throw std::runtime_error("--max-connections must be at least 1");
        if (!serverPasswordFile.empty())
            options.CertificatePassword = FirstLine(serverPasswordFile);
        if (!clientPasswordFile.empty())
            clientPassword = FirstLine(clientPasswordFile);
        options.MaxConnections = static_cast<std::size_t>(maxConnections);
        if (!certDir.empty()) {
            for (const auto& spec : users) {
                const std::string name = spec.substr(0, spec.find(':'));
                if (!IsPlainUserName(name))
                    throw std::runtime_error("--user '" + name + "' cannot name a certificate file");
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "simserver: " << e.what() << "\n" << desc << "\n";
        return 2;
    }
    if (verbose)
        spdlog::set_level(spdlog::level::debug);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread started below inherits the mask

    RCF::RcfInit rcf;
    try {
        if (!certDir.empty()) {
            namespace fs = std::filesystem;
            // The files are made in a folder of their own, whose names no
            // user's file can take, then moved to their final names.
            const fs::path making = fs::path(certDir) / ".making";
            fs::remove_all(making);
            {
                TestPki::Pki pki("SimServer Demo CA", making);
                fs::rename(pki.MakeServer(), fs::path(certDir) / "server.pem");
                for (const auto& spec : users) {
                    std::string name = spec.substr(0, spec.find(':'));
                    TestPki::ClientOptions client;
                    client.Password = clientPassword;
                    client.ValidDays = 365;
                    auto file = fs::path(certDir) / (name + ".pem");
                    fs::rename(pki.MakeClient(name, client), file);
                    std::cout << "client certificate of " << name << ": " << file.string() << "\n";
                }
                fs::rename(pki.CaFile(), fs::path(certDir) / "ca.pem");
            }
            fs::remove_all(making);
            options.CertificateFile = (fs::path(certDir) / "server.pem").string();
            options.CertificatePassword.clear();
            options.CaFile = (fs::path(certDir) / "ca.pem").string();
        }
        std::unique_ptr<SimServer::ListServer> list;
        if (!demoDir.empty()) {
            namespace fs = std::filesystem;
            const fs::path dir = fs::path(demoDir) / "demo";
            fs::create_directories(dir);
            // A second demo server on the same data folder waits here until
            // the first has made the set, then uses it: two making them at
            // once would leave certificates of two different CAs.
            const DemoLock lock(dir / ".lock");
            static const char* const kDemoUsers[] = {"trader", "manager"};
            const bool complete = fs::exists(dir / "server.pem") && fs::exists(dir / "ca.pem") &&
                std::all_of(std::begin(kDemoUsers), std::end(kDemoUsers),
                            [&](const char* user) { return fs::exists(dir / (std::string(user) + ".pem")); });
            if (!complete) {
                const fs::path making = dir / ".making";
                fs::remove_all(making);
                // The CA's certificate goes first and comes back last: a
                // server stopped part way leaves a set that is not whole, and
                // the next one makes it again rather than serving certificates
                // of two CAs.
                fs::remove(dir / "ca.pem");
                {
                    TestPki::Pki pki("SimServer Demo CA", making);
                    fs::rename(pki.MakeServer(), dir / "server.pem");
                    TestPki::ClientOptions client;
                    client.ValidDays = 365;
                    for (const char* user : kDemoUsers)
                        fs::rename(pki.MakeClient(user, client), dir / (std::string(user) + ".pem"));
                    fs::rename(pki.CaFile(), dir / "ca.pem");
                }
                fs::remove_all(making);
            }
            options.CertificateFile = (dir / "server.pem").string();
            options.CaFile = (dir / "ca.pem").string();
            auto welcome = std::make_shared<Remote::NewMessageResponse>();
            Remote::MessageData message;
            message.MsgID = 1;
            message.Moment = boost::posix_time::second_clock::universal_time();
            message.Text = "Welcome to the SimServer demo. Prices here are simulated.";
            message.Source = "SimServer";
            welcome->Messages.push_back(message);
            auto schedule = std::make_shared<Remote::SessionInfoResponse>();
            const auto today = boost::posix_time::second_clock::universal_time().date();
            schedule->Session.State = Exchange::SessionInfo::InProgress;
            schedule->Session.Begin = boost::posix_time::ptime(today, boost::posix_time::hours(7));
            schedule->Session.End = boost::posix_time::ptime(today, boost::posix_time::hours(21));
            schedule->Session.InterClState = Exchange::SessionInfo::InterClPlanned;
            schedule->Session.InterClBegin = boost::posix_time::ptime(today, boost::posix_time::hours(11));
            schedule->Session.InterClEnd = boost::posix_time::ptime(today, boost::posix_time::minutes(11 * 60 + 5));
            options.WelcomePackets = {welcome, schedule};
        }
        SimServer::Server server(options);
        for (const auto& spec : users) {
            SimServer::User user;
            auto colon = spec.find(':');
            std::string name = spec.substr(0, colon);
            if (colon != std::string::npos) {
                std::stringstream rights(spec.substr(colon + 1));
                for (std::string right; std::getline(rights, right, ',');) {
                    if (!right.empty())
                        user.Rights.insert(right);
                }
            }
            server.AddUser(name, user);
        }
        server.Start();
        // The busy desk's strategies are placed once the server listens, on
        // a thread of their own that the server's stop waits for.
        std::jthread placing;
        if (runStrategies > 0) {
            placing = std::jthread([&server, runStrategies] {
                const std::size_t started =
                    server.GetStrategies()->StartDemoCopies(static_cast<std::size_t>(runStrategies));
                std::cout << "strategies running: " + std::to_string(started) + "\n" << std::flush;
            });
        }
        if (!demoDir.empty()) {
            list = std::make_unique<SimServer::ListServer>("127.0.0.1", listPort);
            list->SetBody(
                SimServer::ServerListJson({{.Name = "SimServer demo", .Port = server.Port(), .IsDefault = true}}));
            list->Start();
            std::cout << "server list on " << list->Url() << "\n"
                      << "log in as trader with the certificate "
                      << (std::filesystem::path(demoDir) / "demo" / "trader.pem").string() << ", or as manager with "
                      << (std::filesystem::path(demoDir) / "demo" / "manager.pem").string() << " (no pass phrase)\n";
        }
        // The commands of a test, read on a thread of their own until the
        // server stops; a command that arrives after that is not run.
        std::mutex scriptMutex;
        bool stopping = false;
        if (scriptStdin) {
            std::thread([&server, &scriptMutex, &stopping] {
                for (std::string line; std::getline(std::cin, line);) {
                    std::lock_guard lock(scriptMutex);
                    if (stopping)
                        return;
                    std::cout << SimServer::RunScriptCommand(server, line) << std::endl;
                }
            }).detach();
        }
        std::cout << "listening on " << server.Port() << std::endl;
        int sig = 0;
        while (sigwait(&signals, &sig) == 0 && sig == SIGUSR1) {
            SimServer::Fault hold;
            hold.Kind = SimServer::FaultKind::Stall;
            hold.MethodId = Remote::ISession::Id_PumpNDO;
            hold.StallFor = std::chrono::milliseconds(holdPollMs);
            server.InjectFault(hold);
            spdlog::info("SimServer holds the next poll for {} ms", holdPollMs);
        }
        spdlog::info("SimServer stopping (signal {})", sig);
        {
            std::lock_guard lock(scriptMutex);
            stopping = true;
        }
        if (list)
            list->Stop();
        if (placing.joinable())
            placing.join();
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "simserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
