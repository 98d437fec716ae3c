#pragma once
// The session with a trading server as a business object: what the login
// form edits (user name, server, certificate), what the windows show
// (connected or not, the status line, the server's clock), the server list,
// the rights granted at login, the packet handler registry and the login's
// packets. The connection itself (proxy, session lock, thread) is its
// ConnectionThread.
//
// Threads. Every attribute is written on the UI thread; the connection
// thread changes what the user sees only by posting through the poster the
// client was given at Init (SetStatus, SetConnected, ...). The packets of
// each poll are handed to the UI thread in their order, in hand-offs that
// hold the UI loop for about HandOffTurn each, each waited for at most
// HandOffTimeout; a stop wakes that wait and keeps every packet
// of the session not yet handled (also one of a hand-off whose wait timed
// out) from running. A packet no UI loop takes is logged and dropped. The proxy is created, replaced and destroyed only
// under the session lock, and CallServer without a proxy throws.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Colvane/Remote/ConnectionThread.h"
#include "Colvane/Remote/ServerInfo.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocMapAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Ui/UiPoster.h"
#include "Protocol/Packets/PacketHandlerRegistry.h"

namespace Core {
class ProcessCall;
}

namespace Remote {

// The packets the client handles; the source takes them whole.
enum class LoginResultEnum : std::int32_t;
struct TimeResponse;
struct LoginResponse;
struct LoginCompleteResponse;
struct WrongVersionResponse;
struct NewMessageResponse;
struct Msg2UserResponse;
struct ConsoleCommandResponse;

// The server list request: where it goes and which plain-HTTP hosts are
// trusted besides loopback ones.
struct ServerListSource {
    // Empty: no list is fetched. Default: $COLVANE_SERVER_LIST_URL, else
    // the demo server's list on loopback.
    std::string Url;
    // Hosts from which a plain-HTTP list is accepted besides loopback ones.
    std::vector<std::string> PlainHttpHosts;
    // Extra CA certificates for an HTTPS list.
    std::string CaFile;
    std::chrono::milliseconds Timeout{10000};
};

class Client final : public Core::BizObjImpl<Client, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b6";
    static constexpr std::uint32_t kClientVersion = 20753;  // 2.7.53
    static constexpr std::uint32_t kLowestServerVersion = 20445;  // 2.4.45
    static constexpr const char* kClientVersionText = "2.7.53";
    static constexpr const char* kClientType = "colvane";
    static constexpr int kMaxConnectAttempts = 25;
    static constexpr int kMinReadPeriodMs = 30;
    static constexpr std::size_t kMaxIncomingMessage = 104857600;

    Core::BoolAttr<Client, 0> Connected;
    Core::StringAttr<Client, 1> Username;
    Core::One2ManyAssocMapAttr<Client, std::string, ServerInfo, 2> Infos;
    Core::One2OneAssocAttr<Client, ServerInfo, Core::HoldStrong, 3> SelectedSrv;
    Core::BoolAttr<Client, 4> SavePassword;
    Core::BoolAttr<Client, 5> LoadLayout{true};
    Core::BoolAttr<Client, 6> CanConnect{true};
    Core::BoolAttr<Client, 7> CanDisconnect;
    Core::StringAttr<Client, 8> Status{"Disconnected"};
    Core::BoolAttr<Client, 9> IsErrorStatus;
    Core::StringAttr<Client, 10> CertFile;
    // Never written to the database: kept in the desktop's secret store when
    // SavePassword is set and one is running, else for this run only.
    Core::StringAttr<Client, 11> CertPassword;
    Core::DateTimeAttr<Client, 12> ServerTime;
    Core::DateTimeAttr<Client, 13> LastConnectDate;
    // True when SavePassword is set but the pass phrase could not be saved
    // (no secret store): the login form says it is kept for this run only.
    Core::BoolAttr<Client, 14> PasswordNotSaved;
    // What the server list is doing, for the login form: "Fetching
    // servers...", "No server listed: <why>", or empty.
    Core::StringAttr<Client, 15> ServerListState;
    // When the settings name the server, what they name ("10.0.0.7:21500"),
    // else empty: the login form shows it instead of the list's choice.
    Core::StringAttr<Client, 16> ServerOverride;
    // The PEM files with a certificate and its key found in the data folder
    // and its folders one level down, one path a line: the login form offers them.
    Core::StringAttr<Client, 17> CertificateChoices;
    // True while a poll has gone unanswered for StaleAfter: the connection
    // still stands (the remote-call time-out decides when it is lost), but
    // the quotes shown are as old as the last answer.
    Core::BoolAttr<Client, 18> Stale;

    static void DeclareAttrs(Decl& d);

    Client();
    ~Client() override;

    static std::shared_ptr<Client> GetInstance();

    // UI thread. Takes the poster through which the connection thread
    // reaches the UI loop (each call replaces it); the first call also
    // registers the packet handlers (the client's and the services') and
    // sets the working mode.
    void Init(Platform::Ui::UiPoster poster);

    // --- Processes "Connect", "Disconnect", "RefreshSrv" (UI thread). ---
    bool Connect(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    bool Disconnect(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    bool RefreshSrv(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    // The same without a process call; false when nothing was started.
    bool Connect();
    void Disconnect();

    // UI thread: ends the connection thread and drops the proxy.
    void StopSession();
    // StopSession, then waits (bounded) for a thread that did not end in time.
    void Shutdown();

    bool HasRight(const std::string& name) const;
    std::set<std::string> GetRights() const;

    // Any thread: posts the change to the UI thread.
    void SetStatus(bool isError, const std::string& text);
    void SetConnected(bool connected);
    // UI thread: the connected state, what may be changed while it holds and,
    // on a disconnection, the session's disconnect steps.
    void ApplyConnected(bool connected);
    // Any thread: posts the change of Stale, with the status that says so
    // (StaleStatus) while it holds and the status before it once data flows.
    void SetStale(bool stale);
    // "No data from the server for 10 s", as long as StaleAfter says.
    std::string StaleStatus() const;

    // Runs call(proxy) under the session lock; throws Core::QVExcept
    // "Not connected to the server" when there is no proxy. The callable's
    // exception passes unchanged.
    template <class F>
    decltype(auto) CallServer(F&& call)
    {
        return connection_->CallServer(std::forward<F>(call));
    }

    // Server list.
    // UI thread: fetches and merges the list here and now (blocking).
    void RefreshServerList();
    // UI thread: fetches the list on a thread of its own and merges the
    // answer on the UI thread (ServerListState says how it goes); then
    // runs `then`. A fetch asked for while one runs is made once it ends.
    void FetchServerList(std::function<void()> then = {});
    // UI thread: FetchServerList once the login name has not changed for
    // a pause (typing).
    void FetchServerListSoon();
    std::string RequestServerList();
    static std::string RequestServerList(const ServerListSource& source, const std::string& user);
    // Updates ServerOverride from the settings.
    void ShowServerOverride();
    // Updates CertificateChoices from the data folder.
    void FindCertificates();
    // UI thread. Why the certificate file cannot be used (no path, missing,
    // a folder, not a certificate, wrong pass phrase), or empty.
    std::string CertificateProblem() const;
    // The most servers a list may hold; the rest are left out (logged).
    static constexpr std::size_t kMaxListedServers = 500;
    std::chrono::milliseconds TypingPause{700};
    void MergeServerList(const std::string& reply);
    ServerListSource& ListSource() { return listSource_; }

    // Packet handlers (UI thread).
    void OnTime(const TimeResponse& packet);
    void OnLogin(const LoginResponse& packet);
    void OnLoginComplete(const LoginCompleteResponse& packet);
    void OnWrongVersion(const WrongVersionResponse& packet);
    void OnNewMessage(const NewMessageResponse& packet);
    void OnMsg2User(const Msg2UserResponse& packet);
    void OnConsoleCommand(const ConsoleCommandResponse& packet);

    // UI thread, after a successful login call.
    void AfterLogin();

    // Whether a connection thread is alive (started and not yet ended).
    bool IsThreadAlive() const noexcept { return connection_->IsAlive(); }
    // How many threads have been started to send calls so far.
    std::size_t SendersStarted() const { return connection_->SendersStarted(); }

    // --- Tunables (tests shorten them). ---
    std::chrono::milliseconds RetryPause{1000};
    std::chrono::milliseconds HandOffTimeout{10000};
    // How long one hand-off may hold the UI loop: a poll whose packets take
    // longer goes on in the next turn.
    std::chrono::milliseconds HandOffTurn{40};
    // How long a poll may go unanswered before the connection shows as stale.
    std::chrono::milliseconds StaleAfter{10000};
    // How long StopSession waits for the thread before leaving it to end by
    // itself (its remote call is bounded by the remote-call time-out).
    std::chrono::milliseconds StopWait{3000};

    // --- The session. ---
    // UI thread. Where received packets go; modules register their handlers
    // at Init.
    PacketHandlerRegistry& PacketHandlers() noexcept { return packets_; }
    std::atomic<bool> UserDisconnect{false};
    std::atomic<bool> LoginFailed{false};

    // Restrictions and mode.
    void OnModeChanged(Core::BizObjMode mode) override;
    void CheckUserRestrictions(std::vector<std::string>& messages) override;

    bool OnSetUsername(std::string& stored, const std::string& value);
    bool OnSetSavePassword(bool& stored, const bool& value);

    // Saves the row (and the pass phrase as SavePassword says).
    bool SaveClient();

private:
    friend class ConnectionThread;

    // The login was refused: the session ends, the user is told why.
    void HandleLoginRefusal(LoginResultEnum result, const std::string& message);
    void ClearRights();
    // Replaces the rights with these while the session runs; a session
    // already stopped gets none.
    void GrantRights(const std::set<std::string>& rights);
    // Posts to the UI thread; false when there is no UI loop to post to.
    bool Post(std::function<void()> work);
    void PostMessageBox(int kind, const std::string& text);
    void CloseLoginForm();
    void ResetForLogin();
    std::string LoginResultText(LoginResultEnum result) const;
    void StorePassPhrase();
    void LoadPassPhrase();
    // A pass phrase found in clear text in the client's row (older versions
    // stored it there) goes to the secret store, or is kept for this run,
    // and the column is emptied.
    void MoveClearTextPassPhrase();

    mutable std::mutex rightsMutex_;
    std::unordered_set<std::string> rights_;

    // Fills params from the attributes and settings; false (with the status
    // set) when there is no usable server.
    bool TakeConnectParams(ConnectParams& params);

    PacketHandlerRegistry packets_;
    std::unique_ptr<ConnectionThread> connection_;

    ServerListSource listSource_;
    // The server list's fetch (UI thread): one at a time, one more if asked
    // for meanwhile, and what runs after it; the typing pause's waiter.
    void OnServerListFetched(const std::string& reply, const std::string& error);
    // Connection thread: every attempt to reach the server failed; the list
    // may name its new place.
    void OnConnectAttemptsFailed();
    bool fetching_ = false;
    bool fetchAgain_ = false;
    std::vector<std::function<void()>> afterFetch_;
    std::atomic<std::int64_t> typedAt_{0};
    std::atomic<bool> typingWaiter_{false};
    std::atomic<bool> listStale_{false};
    bool initialised_ = false;
    bool loadingRow_ = false;
    // The status the stale mark replaced, shown again once data flows. UI thread.
    std::string statusBeforeStale_;
};

using ClientPtr = std::shared_ptr<Client>;

}  // namespace Remote
