#pragma once
// SimServer: a trading server of our own on loopback that speaks the session
// interface (Remote::ISession) over the remote-call kit with TLS. The peer of
// the integration tests, scripted by them, and the demo server.
//
// What it does:
// - authenticates by the client certificate: the login name must equal the
//   certificate's common name; results 1 to 6 of Remote::LoginResultEnum
//   come from the user table, the versions and scripted results; a session
//   of the same user whose connection is gone (closed by its peer while the
//   server still answered one of its calls) does not stand in the way;
// - records the calls with their decoded arguments (Calls.h), the latest
//   within a bound of count and bytes;
// - answers the four two-way methods (PumpNDO, Login, StartExecStrategy,
//   StopExecStrategy); calls other than Login before a successful login are
//   recorded but not acted on (a two-way one fails with a server error);
// - keeps a packet queue per session, drained by PumpNDO;
// - enforces the "admin" right for console commands (answered by packet 6);
// - with a market (Options::Market): sends the market's packets at every
//   login (37, 36, 3, 4, 35 before the welcome packets), drives its price
//   process on a clock of its own, serves ManageQuoteFeed and
//   ManageMarketDepthFeed of logged-in sessions and adds each session's
//   gathered feed (packet 5) to its pump;
// - with a book (Options::Book, needs the market): sends each user's
//   accounts at login (after the market's packets) and serves PlaceOrder,
//   CancelOrder, CalcGM, EnableTransactions and SetDefVolatility of logged-in sessions
//   (Book/Book.h), and the execution strategy calls (Strategies/Desk.h);
// - sends a time packet (0) to every logged-in session every
//   TimePacketEvery, with the market's clock when there is a market (a
//   market given a start time moves its clock only when it steps);
// - injects faults on request.
//
// Thread-safe: the scripting methods may be called from any thread while
// the server runs. Stop() (and the destructor) ends every thread it started.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Protocol/Session/ISession.h"
#include "Platform/Rpc/Endpoint.h"
#include "SimServer/Book/Book.h"
#include "SimServer/Calls.h"
#include "SimServer/Market/Market.h"
#include "SimServer/Strategies/Desk.h"

namespace RCF {
class RcfServer;
class ServerSession;
}  // namespace RCF

namespace SimServer {

struct Options {
    std::string Address = "127.0.0.1";
    int Port = 0;  // 0: a free port, see Server::Port()
    // The server's PEM file (certificate and key) and its pass phrase.
    std::string CertificateFile;
    std::string CertificatePassword;
    // The CA certificates that client certificates must chain to.
    std::string CaFile;
    // Versions the login checks: a client below MinClientVersion gets 5
    // (WrongClientVersion, with WrongClientVersionMessage), a client whose
    // lowest accepted server version is above ServerVersion gets 6.
    std::uint32_t ServerVersion = 20753;
    std::uint32_t MinClientVersion = 20445;
    std::string WrongClientVersionMessage = "Please update the client.";
    // Users not in the user table: accepted (with DefaultRights) when true,
    // refused with 1 (UserNotFound) when false.
    bool AcceptUnknownUsers = false;
    std::set<std::string> DefaultRights;
    // After a successful login, queue a TimeResponse (0) and a
    // LoginCompleteResponse (2) with the server's clock.
    bool SendLoginPackets = true;
    // Queued for every session at each successful login (the demo's welcome
    // message and trading schedule).
    std::vector<Remote::PacketPtr> WelcomePackets;
    // The record keeps the latest calls within both bounds (a call's cost is
    // its wire size plus a fixed overhead).
    std::size_t MaxRecordedCalls = 10000;
    // The most packets one pump answers with: a session that fell behind
    // takes its queue over several pumps (the client asks again at once
    // while packets come) instead of in one answer past what it decodes.
    std::size_t MaxPacketsAPump = 20000;
    std::size_t MaxRecordedBytes = 64u << 20;
    // Connections: at most this many at once (the excess is closed at once),
    // the TLS handshake within HandshakeTimeout, and a frame once begun
    // must keep arriving (FrameTimeout without progress ends the connection).
    std::size_t MaxConnections = 256;
    std::chrono::milliseconds HandshakeTimeout{10000};
    std::chrono::milliseconds FrameTimeout{30000};
    // The simulated market; none when empty.
    std::optional<Market::MarketOptions> Market;
    // The accounts, orders and matching engine over the market; none when
    // empty or without a market.
    std::optional<Book::BookOptions> Book;
    // A time packet (0) to every logged-in session this often; 0: none.
    std::chrono::milliseconds TimePacketEvery{0};
    // Each step of the market prints "step <ms since the epoch>" on standard
    // output once made, the time taken as it started, which its trades carry
    // as theirs (for benches that time what follows a step).
    bool LogSteps = false;
};

struct User {
    std::set<std::string> Rights;
    bool Disabled = false;
};

enum class FaultKind {
    // The next matching call gets no reply and its connection is closed.
    DropOnCall,
    // The reply of the next matching call is held back for StallFor (the
    // call's effect still happens), then sent; the calls behind it on its
    // connection are served and answered meanwhile. A one-way call (no
    // reply) is served that much longer, the calls behind it waiting.
    Stall,
    // The reply frame is cut after half its bytes and the connection closed.
    TruncatedFrame,
    // The reply starts with a frame length far above the client's limit.
    OversizedLength,
    // A PumpNDO reply with one packet under a tag no client knows ("250").
    UnknownPacketTag,
    // The call fails with ErrorText as the server's error (two-way calls).
    ServerError,
};

struct Fault {
    FaultKind Kind = FaultKind::ServerError;
    // The method it applies to; -1: the next two-way call of any method.
    int MethodId = -1;
    std::chrono::milliseconds StallFor{0};
    std::string ErrorText = "SimServer: scripted server error";
    // How many calls it applies to.
    int Count = 1;
};

class Server {
public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void Start();
    void Stop();
    int Port() const;
    RCF::TcpEndpoint Endpoint() const;

    // Users. A user disabled logs in no more, and the running strategies he
    // placed stop (their log says why).
    void AddUser(const std::string& name, User user = {});
    void SetUserDisabled(const std::string& name, bool disabled);

    // Scripted login results, used (first in, first out) by the next logins
    // instead of the checks; a scripted success still needs the name to
    // match the certificate.
    void ScriptLoginResult(Remote::LoginResult result);

    // Packets. Queued for every logged-in session of the user (every
    // logged-in session when user is empty); with none, kept and delivered
    // to the user's next session at login.
    void QueuePacket(Remote::PacketPtr packet, const std::string& user = {});
    void QueuePackets(const Remote::PacketList& packets, const std::string& user = {});
    // Packets queued for sessions and not yet pumped.
    std::size_t QueuedPacketCount() const;

    // Answers of StartExecStrategy / StopExecStrategy: a scripted answer is
    // used once, first in, first out. Otherwise, with a book, the strategy
    // desk answers (Strategies/Desk.h); without one, a strategy placed
    // earlier (PlaceExecStrategy) starts and stops with an empty list and an
    // unknown one gets {"Unknown strategy <id>"}.
    void ScriptStrategyAnswer(std::vector<std::string> reasons);

    // Console: a command from a user with the right "admin" is answered by
    // this handler (default: "echo <text>", "time", "users", "help"), and
    // the answer queued as packet 6; without the right, packet 6 carries
    // "Access denied: the right 'admin' is needed".
    void SetConsoleHandler(std::function<std::string(const std::string& user, const std::string& command)> handler);

    // Faults.
    void InjectFault(Fault fault);
    void ClearFaults();
    // Connects are refused while on (the listening port is closed).
    void SetRefuseConnections(bool refuse);
    // New connections are closed right after being accepted while on.
    void SetDropOnAccept(bool drop);
    // Closes every open connection now.
    void DropAllConnections();
    std::size_t ConnectionCount() const;

    // The record (the latest calls, oldest first).
    std::vector<RecordedCall> Calls() const;
    std::vector<RecordedCall> CallsOf(int methodId) const;
    // The calls naming the strategy (change, start, stop, delete, log) that
    // arrived before its placement (PlaceExecStrategy); every such call when
    // the record has no placement of it.
    std::vector<RecordedCall> CallsBeforePlacement(const Core::Uuid& strategy) const;
    void ClearCalls();
    // Waits until at least count calls have been received since the record
    // was last cleared (kept or not); false on time-out.
    bool WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const;
    // Number of successful logins so far.
    std::size_t LoginCount() const;

    // The market (null without one): seed, pause and step the walk, set a
    // price, change the smile (Market.h).
    Market::Market* GetMarket() noexcept { return market_.get(); }
    // The book (null without one): scripted accounts, refusals and fills.
    Book::Book* GetBook() noexcept { return book_.get(); }
    // The strategy desk (null without a book): scripted statuses, log rows
    // and refusals, and what it holds.
    Strategies::Desk* GetStrategies() noexcept { return desk_.get(); }
    // Market scripting that tells the sessions: the instrument leaves the
    // market and packet 29 goes to every session (false when unknown);
    // packet 20 goes to every session and the books are sent whole again;
    // packets 37 and 3 go to every session again.
    bool DeleteInstrument(const std::string& ticker);
    void ClearMarketDepth();
    void RepeatInstruments();

private:
    struct State;
    class Servant;
    void runClock();

    std::shared_ptr<State> state_;
    std::shared_ptr<Market::Market> market_;
    std::shared_ptr<Book::Book> book_;
    std::shared_ptr<Strategies::Desk> desk_;
    std::unique_ptr<RCF::RcfServer> server_;
    std::thread clock_;
    std::mutex clockMutex_;
    std::condition_variable clockWake_;
    bool clockStop_ = false;
};

}  // namespace SimServer
