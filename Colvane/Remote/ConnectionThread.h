#pragma once
// The connection of Remote::Client: the proxy, the session lock under which
// every remote call is made, and the thread (one per session) that connects
// and logs in, polls the server's packet queue (at once again after a poll
// that brought packets, else after the read period), hands each poll's
// packets to the UI thread in one hand-off through the poster and waits for
// them (at most the client's HandOffTimeout), and reconnects after a
// communication error.
//
// Threads. Start, Stop and WaitEnded are called on the UI thread; CallServer
// and Post from any thread. A stop clears the running flag, cancels the
// session's token (which wakes a hand-off's wait and keeps every hand-off of
// the session not yet started from running) and wakes the thread's sleep.
// The proxy is created, replaced and destroyed only under the session lock.
//
// The calls the program's objects make (Send) never wait on the calling
// thread: they go, in the order made, from a queue that a sender thread of
// their own empties, each sent once the one before is answered (the one-way
// calls queued in a row meanwhile leave together, in one write), and a
// two-way call's answer is posted to the UI thread. The sender ends when the
// queue is empty and is started again by the next call. The sender and the
// polls share the connection without waiting for each other: while the
// server holds a call's answer the polls go on, and their packets may reach
// the UI thread before that answer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CoreObjLib/Value.h"
#include "Platform/Ui/UiPoster.h"
#include "Protocol/Packets/IPacket.h"
#include "Protocol/Session/ServerPort.h"

namespace Remote {

template <class Interface>
class RcfClient;
class ISession;
using SessionProxy = RcfClient<ISession>;
class Client;

// What the thread connects with, taken on the UI thread at Connect (the
// thread never reads attributes).
struct ConnectParams {
    std::string Address;
    int Port = 0;
    std::string DisplayName;
    std::string User;
    std::string CertFile;
    std::string CertPassword;
    Core::DateTime LastConnect;
    int ConnectTimeoutMs = 0;
    int RemoteCallTimeoutMs = 0;
    int PingBackIntervalMs = 0;
    int ReadPeriodMs = 0;
};

class ConnectionThread {
public:
    explicit ConnectionThread(Client& client);
    // Stops the session and joins the thread (detaches it when called on it).
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    // UI thread. Starts a session with these parameters; throws when the
    // thread cannot be made (nothing runs then).
    void Start(ConnectParams params);
    // UI thread. Ends the session: waits for the thread at most `wait` and
    // joins it, else leaves it to end by itself (inside a remote call that
    // the remote-call time-out bounds); then drops the proxy. False when no
    // session was running.
    bool Stop(std::chrono::milliseconds wait);
    // UI thread. Waits at most `bound` for a thread still alive; true when
    // none is.
    bool WaitEnded(std::chrono::milliseconds bound);
    // UI thread. Joins a thread that has ended by itself.
    void JoinEnded();

    // Whether a thread is alive (started and not yet ended).
    bool IsAlive() const noexcept { return alive_.load(); }
    // Whether the session runs (started and neither stopped nor refused).
    bool IsRunning() const noexcept { return running_.load(); }

    // UI thread. The UI loop the thread posts to.
    void SetPoster(Platform::Ui::UiPoster poster);
    // Any thread. Posts to the UI thread; false when no UI loop takes it.
    bool Post(std::function<void()> work);

    // Any thread (the login's refusal): the session ends and its proxy goes.
    void EndSession();
    // Any thread. The parameters of the current (or last) session.
    ConnectParams CurrentParams();
    // UI thread. The date the next login of this session reports.
    void SetLastConnect(const Core::DateTime& when);

    // Any thread. Queues the call for the sender: one-way without `done`,
    // else two-way with its answer posted to `done` on the UI thread. Throws
    // "Not connected to the server" when no session stands (nothing queued).
    void Send(SessionCall call, AnswerHandler done);
    // Any thread. How many sender threads have been started so far.
    std::size_t SendersStarted();

    // Runs call(proxy) on the current proxy (kept alive for the call; the
    // session lock is not held meanwhile); throws Core::QVExcept "Not
    // connected to the server" when there is no proxy. The callable's
    // exception passes unchanged.
    template <class F>
    decltype(auto) CallServer(F&& call)
    {
        const std::shared_ptr<SessionProxy> session = CurrentSession();
        if (!session)
            ThrowNotConnected();
        return std::forward<F>(call)(*session);
    }

private:
    [[noreturn]] static void ThrowNotConnected();
    // The current proxy, or none.
    std::shared_ptr<SessionProxy> CurrentSession();

    // The sender thread: sends the queued calls, and ends once none has come
    // for a few seconds, or once none is left after a stop.
    void SendQueued();
    // Tells the sender to end once it has sent what is queued.
    void EndSenderWhenIdle();
    // One call on the session (none: not sent).
    CallAnswer SendOne(SessionProxy* session, const SessionCall& call, bool twoWay);

    // The thread. cancel: the token of the session it serves.
    void Main(const Platform::Ui::CancelToken& cancel);
    void PumpData(const Platform::Ui::CancelToken& cancel);
    // reconnecting: after a lost connection, when a refusal because the user
    // is logged in still (the lost session, which the server has not yet
    // ended) is tried again.
    void ConnectAndLogin(const Platform::Ui::CancelToken& cancel, bool reconnecting);
    bool FetchPackets(PacketList& packets);
    // Hands the packets to the UI thread at once and waits for them. batch:
    // the list the hand-offs share, kept from poll to poll while nothing but
    // the thread holds it (it holds no packet between polls).
    void DispatchPackets(const PacketList& packets, std::shared_ptr<PacketList>& batch,
                         const Platform::Ui::CancelToken& cancel);
    // Sleeps until the time passes or the session stops; false when stopped.
    bool SleepUnlessStopped(std::chrono::milliseconds duration);
    void ReplaceSession(std::unique_ptr<SessionProxy> proxy);
    // Ends the current session's hand-offs and wakes the thread's sleep.
    void CancelSession();
    Platform::Ui::UiPoster CurrentPoster();

    Client& client_;

    std::recursive_mutex sessionMutex_;
    // Replaced and dropped under sessionMutex_; a call holds its own
    // reference, so a proxy replaced meanwhile (and disconnected) lives on
    // until the call has failed.
    std::shared_ptr<SessionProxy> session_;  // guarded by sessionMutex_
    std::atomic<bool> hasSession_{false};  // whether session_ is set

    struct Outgoing {
        SessionCall Call;
        AnswerHandler Done;  // empty: one-way
    };
    // Sends the one-way calls [first, last) in one write; logs each that
    // did not go.
    void SendOneWay(std::deque<Outgoing>::iterator first, std::deque<Outgoing>::iterator last);
    std::mutex outboxMutex_;
    std::deque<Outgoing> outbox_;  // guarded by outboxMutex_
    bool senderAlive_ = false;  // guarded by outboxMutex_
    bool senderStop_ = false;  // guarded by outboxMutex_: stopped, or the object goes
    std::size_t sendersStarted_ = 0;  // guarded by outboxMutex_
    std::condition_variable outboxCv_;  // a call queued, or senderStop_
    std::thread sender_;  // guarded by outboxMutex_
    std::atomic<bool> running_{false};

    // The current session's token: a new one at Start, cancelled at Stop.
    // Work that the thread posts to the UI thread (hand-offs, the steps
    // after login) runs only while its token holds. UI thread.
    Platform::Ui::CancelToken sessionCancel_;

    std::thread thread_;
    std::atomic<bool> alive_{false};
    std::mutex stopMutex_;
    std::condition_variable stopCv_;

    std::mutex posterMutex_;
    Platform::Ui::UiPoster poster_;  // guarded by posterMutex_

    std::mutex paramsMutex_;
    ConnectParams params_;  // guarded by paramsMutex_
};

}  // namespace Remote
