#include "Colvane/Remote/ConnectionThread.h"

#include "Colvane/Remote/Client.h"
#include "Protocol/Session/RcfClientSession.h"
#include "CoreObjLib/Logger.h"
#include "Platform/Rpc/Certificate.h"
#include "Platform/System/ThreadCheck.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>
#include <utility>

namespace Remote {

namespace {

// Watches the polls of one logged-in session from a thread of its own (the
// connection thread is inside the call): a poll still unanswered after
// `after` marks the connection stale, its answer (or failure) clears the mark.
// The marks are posted under the lock, so they reach the UI thread in the
// order they were made.
class PollWatch {
public:
    using Clock = std::chrono::steady_clock;

    PollWatch(std::chrono::milliseconds after, std::function<void(bool)> mark)
        : after_(after), mark_(std::move(mark)), thread_([this] { Run(); })
    {}
    ~PollWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    PollWatch(const PollWatch&) = delete;
    PollWatch& operator=(const PollWatch&) = delete;

    void Began()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            since_ = Clock::now();
        }
        wake_.notify_all();
    }
    void Ended()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        since_.reset();
        if (std::exchange(stale_, false))
            mark_(false);
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (!since_ || stale_) {
                wake_.wait(lock);
                continue;
            }
            const Clock::time_point due = *since_ + after_;
            if (Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            stale_ = true;
            mark_(true);
        }
    }

    const std::chrono::milliseconds after_;
    const std::function<void(bool)> mark_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Clock::time_point> since_;  // the poll under way
    bool stale_ = false;
    bool stop_ = false;
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace

ConnectionThread::ConnectionThread(Client& client) : client_(client)
{}

ConnectionThread::~ConnectionThread()
{
    running_ = false;
    CancelSession();
    EndSenderWhenIdle();
    for (std::thread* t : {&thread_, &sender_}) {
        if (!t->joinable())
            continue;
        if (t->get_id() == std::this_thread::get_id())
            t->detach();
        else
            t->join();
    }
}

void ConnectionThread::EndSenderWhenIdle()
{
    {
        std::lock_guard<std::mutex> lock(outboxMutex_);
        senderStop_ = true;
    }
    outboxCv_.notify_all();
}

void ConnectionThread::ThrowNotConnected()
{
    QV_THROW("Not connected to the server");
}

std::shared_ptr<SessionProxy> ConnectionThread::CurrentSession()
{
    std::lock_guard<std::recursive_mutex> lock(sessionMutex_);
    return session_;
}

void ConnectionThread::SetPoster(Platform::Ui::UiPoster poster)
{
    std::lock_guard<std::mutex> lock(posterMutex_);
    poster_ = std::move(poster);
}

Platform::Ui::UiPoster ConnectionThread::CurrentPoster()
{
    std::lock_guard<std::mutex> lock(posterMutex_);
    return poster_;
}

bool ConnectionThread::Post(std::function<void()> work)
{
    return CurrentPoster().Post(std::move(work));
}

ConnectParams ConnectionThread::CurrentParams()
{
    std::lock_guard<std::mutex> lock(paramsMutex_);
    return params_;
}

void ConnectionThread::SetLastConnect(const Core::DateTime& when)
{
    std::lock_guard<std::mutex> lock(paramsMutex_);
    params_.LastConnect = when;
}

void ConnectionThread::JoinEnded()
{
    if (!alive_.load() && thread_.joinable())
        thread_.join();
}

void ConnectionThread::Start(ConnectParams params)
{
    COLVANE_DCHECK_UI_THREAD();
    JoinEnded();
    {
        std::lock_guard<std::mutex> lock(paramsMutex_);
        params_ = std::move(params);
    }
    running_ = true;
    alive_ = true;
    sessionCancel_ = Platform::Ui::CancelToken();
    {
        std::lock_guard<std::mutex> lock(outboxMutex_);
        senderStop_ = false;
    }
    try {
        // The thread keeps its client (and so this object) alive until it ends.
        thread_ = std::thread([self = Client::GetInstance(), this, cancel = sessionCancel_] { Main(cancel); });
    } catch (...) {
        running_ = false;
        alive_ = false;
        throw;
    }
}

bool ConnectionThread::Stop(std::chrono::milliseconds wait)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!running_.load())
        return false;
    running_ = false;
    CancelSession();
    EndSenderWhenIdle();
    client_.ClearRights();
    if (thread_.joinable()) {
        Core::Logging::Info("Stopping pumpdata thread");
        std::unique_lock<std::mutex> lock(stopMutex_);
        const bool ended = stopCv_.wait_for(lock, wait, [this] { return !alive_.load(); });
        lock.unlock();
        if (ended) {
            thread_.join();
        } else {
            // Inside a remote call that the remote-call time-out bounds: the
            // thread ends by itself, drops the proxy and offers Connect again.
            Core::Logging::Info("The connection thread ends after its current call");
            thread_.detach();
        }
    }
    std::unique_lock<std::recursive_mutex> session(sessionMutex_, std::try_to_lock);
    if (session.owns_lock() && session_) {
        if (session_->getClientStub().isConnected()) {
            Core::Logging::Info("Disconnecting server");
            try {
                session_->getClientStub().disconnect();
            }
            QV_CATCH_ALL_LOG
        }
        session_.reset();
        hasSession_ = false;
    }
    return true;
}

bool ConnectionThread::WaitEnded(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    return stopCv_.wait_for(lock, bound, [this] { return !alive_.load(); });
}

void ConnectionThread::EndSession()
{
    running_ = false;
    ReplaceSession(nullptr);
}

void ConnectionThread::Main(const Platform::Ui::CancelToken& cancel)
{
    PumpData(cancel);
    if (std::lock_guard<std::recursive_mutex> lock(sessionMutex_); session_) {
        running_ = false;
        try {
            session_->getClientStub().disconnect();
        }
        QV_CATCH_ALL_LOG
        session_.reset();
        hasSession_ = false;
    }
    // No session, no rights: also when a stop came while a login was under way.
    client_.ClearRights();
    client_.SetConnected(false);
    spdlog::debug("RemoteSrvThread terminated");
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        alive_ = false;
    }
    stopCv_.notify_all();
    // No attempt reached the server: the list may say where it went.
    if (client_.listStale_.load())
        Post([self = Client::GetInstance()] { self->OnConnectAttemptsFailed(); });
}

void ConnectionThread::PumpData(const Platform::Ui::CancelToken& cancel)
{
    bool normalEnd = false;
    try {
        ConnectAndLogin(cancel, false);
        const int period = std::max(CurrentParams().ReadPeriodMs, Client::kMinReadPeriodMs);
        // One list for every poll: the next poll reads over the packets that
        // nothing else kept.
        PacketList packets;
        std::shared_ptr<PacketList> batch;
        // Polls that failed in a row: a server whose answers fail after every
        // good login is not logged into again at once, but after a pause that
        // doubles, up to a minute. One such answer is a batch holding a packet
        // of a type this client does not know (a newer server): it cannot be
        // stepped over, since a packet travels as its type name and its fields
        // with no length, so where the next one begins is unknown; the poll
        // fails as a whole (logged once) and the batch is lost with it.
        int failedPolls = 0;
        constexpr std::chrono::milliseconds kLongestReconnectPause{60000};
        constexpr std::chrono::seconds kMoving{1};
        constexpr int kShortestWaitMs = 10;
        std::chrono::steady_clock::time_point lastData{};
        PollWatch watch(client_.StaleAfter, [this](bool stale) { client_.SetStale(stale); });
        while (running_.load()) {
            const auto start = std::chrono::steady_clock::now();
            watch.Began();
            const bool fetched = FetchPackets(packets);
            watch.Ended();
            if (!fetched) {
                packets.clear();
                Core::Logging::Error("Communication error - server disconnected");
                client_.ClearRights();
                client_.SetConnected(false);
                const std::chrono::milliseconds pause = std::min<std::chrono::milliseconds>(
                    client_.RetryPause * (1 << std::min(failedPolls, 16)), kLongestReconnectPause);
                ++failedPolls;
                if (SleepUnlessStopped(pause))
                    ConnectAndLogin(cancel, true);
                continue;
            }
            failedPolls = 0;
            if (!packets.empty()) {
                if (running_.load())
                    DispatchPackets(packets, batch, cancel);
                // Data is coming: the next poll at once, so that what the
                // server queued while these packets were handled waits for
                // no period (the hand-off paces these polls).
                lastData = std::chrono::steady_clock::now();
                continue;
            }
            // A poll that brought nothing is followed after a quarter of the
            // read period while the market moves (data came within the last
            // second): what the server queues just after an empty poll then
            // waits that long to be asked for, not a whole period. The server
            // gets at most four empty polls a period from a client, and one a
            // period again once nothing has come for a second.
            const auto now = std::chrono::steady_clock::now();
            const int wait = now - lastData < kMoving ? std::max(period / 4, kShortestWaitMs) : period;
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
            if (wait - elapsed.count() > 0)
                SleepUnlessStopped(std::chrono::milliseconds(wait - elapsed.count()));
        }
        if (!client_.LoginFailed.load())
            client_.SetStatus(false, "Disconnected.");
        normalEnd = true;
    }
    QV_CATCH_ALL_LOG
    if (!normalEnd)
        Core::Logging::Error("Client::PumpData() - abnormal exit");
}

void ConnectionThread::ReplaceSession(std::unique_ptr<SessionProxy> proxy)
{
    std::shared_ptr<SessionProxy> old;
    {
        std::lock_guard<std::recursive_mutex> lock(sessionMutex_);
        old = std::exchange(session_, std::move(proxy));
        hasSession_ = session_ != nullptr;
        if (old) {
            try {
                old->getClientStub().disconnect();
            }
            QV_CATCH_ALL_LOG
            old.reset();
        }
    }
}

void ConnectionThread::ConnectAndLogin(const Platform::Ui::CancelToken& cancel, bool reconnecting)
{
    const ConnectParams params = CurrentParams();
    Client& client = client_;
    auto self = Client::GetInstance();
    for (int attempt = 0;; ++attempt) {
        if (attempt >= Client::kMaxConnectAttempts) {
            const std::string text =
                fmt::format("Exceeded the number of connection attempts({})", Client::kMaxConnectAttempts);
            client.SetStatus(false, text);
            client.listStale_ = true;
            QV_THROW("{}", text);
        }
        if (!running_.load())
            return;
        Post([self] {
            self->CanDisconnect.Set(true);
            self->CanConnect.Set(false);
        });
        Core::Logging::Info(fmt::format(
            "Connecting to server '{}':{},conn.timeout={},remoteCallTimeout={},pingBackInterval={}", params.Address,
            params.Port, params.ConnectTimeoutMs, params.RemoteCallTimeoutMs, params.PingBackIntervalMs));
        client.SetStatus(false, fmt::format("Connecting to server '{}'...", params.DisplayName));
        ReplaceSession(nullptr);
        client.ClearRights();

        auto proxy = std::make_unique<SessionProxy>(RCF::TcpEndpoint(params.Address, params.Port));
        try {
            RCF::ClientStub& stub = proxy->getClientStub();
            stub.setConnectTimeoutMs(static_cast<unsigned>(params.ConnectTimeoutMs));
            stub.setRemoteCallTimeoutMs(static_cast<unsigned>(params.RemoteCallTimeoutMs));
            stub.setPingBackIntervalMs(params.PingBackIntervalMs);
            stub.setAutoReconnect(false);
            stub.instantiateTransport();
            stub.getTransport().setMaxIncomingMessageLength(Client::kMaxIncomingMessage);
            stub.setCertificate(std::make_shared<RCF::PemCertificate>(params.CertFile, params.CertPassword));
            Core::Logging::Info(fmt::format("OpenSSL certificate loaded from '{}'", params.CertFile));
            stub.setTransportProtocol(RCF::Tp_Ssl);
            stub.setEnableCompression(true);
            stub.setDefaultCallingSemantics(RCF::Oneway);

            stub.connect();
            Core::Logging::Info("Server connected");
            client.SetStatus(false, "Server connected. Trying login as '" + params.User + "'...");

            const LoginResult result = proxy->Login(RCF::Twoway, params.User, Client::kClientVersion,
                                                    Client::kLowestServerVersion, params.LastConnect);
            if (result.Result == LoginResultEnum::Success) {
                client.GrantRights(result.Rights);
                ReplaceSession(std::move(proxy));
                client.SetStatus(false, "Login successful");
                Core::Logging::Info("Login successful. Waiting for instruments,accounts etc...");
                Post([self, cancel] {
                    // Not for a session that was stopped while it logged in.
                    if (!cancel.IsCancelled())
                        self->AfterLogin();
                });
                return;
            }
            try {
                stub.disconnect();
            }
            QV_CATCH_ALL_LOG
            proxy.reset();
            if (reconnecting && result.Result == LoginResultEnum::UserAlreadyIn) {
                // The session this connection lost may stand on the server
                // until the server ends it (a call it still answers, held):
                // that session is this client's own, so the login is tried
                // again after the pause, within the attempts.
                Core::Logging::Info("The server still holds the lost session; the login is tried again");
                client.SetStatus(false, "The server still holds the last session; logging in again...");
                SleepUnlessStopped(client.RetryPause);
                continue;
            }
            client.HandleLoginRefusal(result.Result, result.Message);
            return;
        } catch (const RCF::Exception& e) {
            if (proxy) {
                try {
                    proxy->getClientStub().disconnect();
                }
                QV_CATCH_ALL_LOG
            }
            Core::Logging::Error(e.GetErrorString());
            if (e.GetErrorId() == RCF::RcfError_CertificateLoad) {
                client.SetStatus(true, "Failed to load OpenSSL certificate file");
                QV_THROW("No OpenSSL certificate file");
            }
            client.SetStatus(true, "Error: " + e.GetErrorString());
        }
        SleepUnlessStopped(client.RetryPause);
    }
}

bool ConnectionThread::FetchPackets(PacketList& packets)
{
    try {
        // Not under the session lock: a call whose answer the server holds
        // does not hold the polls.
        const std::shared_ptr<SessionProxy> session = CurrentSession();
        if (!session)
            return false;
        session->PumpNDO(RCF::Twoway, packets);
        return true;
    } catch (const RCF::Exception& e) {
        Core::Logging::Error(e.GetErrorString());
        return false;
    }
}

bool ConnectionThread::SleepUnlessStopped(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    return !stopCv_.wait_for(lock, duration, [this] { return !running_.load(); });
}

void ConnectionThread::DispatchPackets(const PacketList& packets, std::shared_ptr<PacketList>& kept,
                                       const Platform::Ui::CancelToken& cancel)
{
    // The poll's packets in their order, in hand-offs of at most one turn's
    // share (HandOffTurn) each, so that a flood leaves the loop free to
    // paint and take input between them; the next poll waits for the whole
    // batch. The batch is shared with the UI thread: a hand-off whose wait
    // timed out may still run later, then with the rest of the batch after
    // it, on packets that the next poll does not read over, and only while
    // its session lasts (the token says, before each packet: a stop inside a
    // handler, a modal loop's, leaves the rest unhandled).
    auto self = Client::GetInstance();
    // The last poll's list when nothing else holds it (a hand-off that timed
    // out may), with its storage.
    if (!kept || kept.use_count() != 1)
        kept = std::make_shared<PacketList>();
    kept->assign(packets.begin(), packets.end());
    std::shared_ptr<const PacketList> batch = kept;
    // Once handed off, the list lets go of the packets (unless a hand-off
    // still holds it), so that the next poll reads over them.
    struct Release {
        std::shared_ptr<const PacketList>& batch;
        std::shared_ptr<PacketList>& kept;
        ~Release()
        {
            batch.reset();
            if (kept.use_count() == 1)
                kept->clear();
        }
    } release{batch, kept};
    // Where the batch goes on: written by the hand-offs on the UI thread,
    // read here once a hand-off is done.
    auto next = std::make_shared<std::size_t>(0);
    const std::chrono::milliseconds turn = client_.HandOffTurn;
    const auto stopped = [cancel] { return cancel.IsCancelled(); };
    while (*next < batch->size()) {
        const auto result = CurrentPoster().PostAndWait(
            [self, batch, next, turn, stopped] {
                *next =
                    self->packets_.RunPacketHandlers(*batch, *next, std::chrono::steady_clock::now() + turn, stopped);
            },
            client_.HandOffTimeout, cancel);
        if (result == Platform::Ui::WaitResult::Done) {
            if (cancel.IsCancelled())
                return;
            continue;
        }
        if (result == Platform::Ui::WaitResult::TimedOut) {
            // The rest follows that hand-off whenever it runs, before what
            // a later poll brings.
            CurrentPoster().Post([self, batch, next, stopped] {
                *next = self->packets_.RunPacketHandlers(*batch, *next, std::chrono::steady_clock::time_point::max(),
                                                         stopped);
            });
        } else if (result == Platform::Ui::WaitResult::Refused) {
            for (const PacketPtr& packet : *batch)
                Core::Logging::Error(fmt::format("Packet {} dropped: no UI loop takes it", int(packet->GetPacketId())));
        }
        return;
    }
}

void ConnectionThread::Send(SessionCall call, AnswerHandler done)
{
    if (!hasSession_.load())
        ThrowNotConnected();
    std::unique_lock<std::mutex> lock(outboxMutex_);
    outbox_.push_back({std::move(call), std::move(done)});
    if (senderAlive_) {
        lock.unlock();
        outboxCv_.notify_one();
        return;
    }
    // The last sender has waited for calls in vain and is returning (or has).
    if (sender_.joinable())
        sender_.join();
    senderAlive_ = true;
    try {
        // The thread keeps its client (and so this object) alive until it ends.
        sender_ = std::thread([self = Client::GetInstance(), this] { SendQueued(); });
        ++sendersStarted_;
    } catch (...) {
        senderAlive_ = false;
        outbox_.pop_back();
        throw;
    }
}

std::size_t ConnectionThread::SendersStarted()
{
    std::lock_guard<std::mutex> lock(outboxMutex_);
    return sendersStarted_;
}

void ConnectionThread::SendQueued()
{
    // Calls come in bursts a loop turn or so apart (a market's own volumes,
    // a trader's clicks): the sender waits a while for the next burst, since
    // a thread made for each one cost more than its sending.
    constexpr std::chrono::seconds kSenderLinger{5};
    std::deque<Outgoing> queued;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(outboxMutex_);
            outboxCv_.wait_for(lock, kSenderLinger, [this] { return senderStop_ || !outbox_.empty(); });
            if (outbox_.empty()) {
                senderAlive_ = false;
                return;
            }
            queued.swap(outbox_);
        }
        // Everything queued by now goes, in its order: the one-way calls in
        // a row in one write, each two-way call once the one before it is
        // answered.
        for (auto first = queued.begin(); first != queued.end();) {
            if (first->Done) {
                Outgoing& next = *first++;
                CallAnswer answer = SendOne(CurrentSession().get(), next.Call, true);
                if (!Post([done = std::move(next.Done), answer = std::move(answer)] { done(answer); }))
                    Core::Logging::Error(
                        fmt::format("The answer of call {} dropped: no UI loop takes it", next.Call.index()));
                continue;
            }
            const auto last = std::find_if(first, queued.end(), [](const Outgoing& o) { return bool(o.Done); });
            SendOneWay(first, last);
            first = last;
        }
        queued.clear();
    }
}

void ConnectionThread::SendOneWay(std::deque<Outgoing>::iterator first, std::deque<Outgoing>::iterator last)
{
    const std::shared_ptr<SessionProxy> session = CurrentSession();
    const bool holding = session && session->getClientStub().holdOneWayCalls();
    std::vector<std::size_t> held;  // the kinds of the calls the stub holds
    for (auto it = first; it != last; ++it) {
        const CallAnswer answer = SendOne(session.get(), it->Call, false);
        if (answer.Result == CallAnswer::Outcome::Answered)
            held.push_back(it->Call.index());
        else
            Core::Logging::Error(fmt::format("Call {} not sent: {}", it->Call.index(), answer.Error));
    }
    if (!holding)
        return;
    try {
        session->getClientStub().sendHeldCalls();
    } catch (const std::exception& e) {
        Core::Logging::Error(e.what());
        for (const std::size_t kind : held)
            Core::Logging::Error(fmt::format("Call {} not sent: {}", kind, e.what()));
    }
}

CallAnswer ConnectionThread::SendOne(SessionProxy* session, const SessionCall& call, bool twoWay)
{
    using Outcome = CallAnswer::Outcome;
    try {
        if (!session)
            return {Outcome::NotSent, {}, "Not connected to the server"};
        if (!twoWay) {
            InvokeSessionCall(*session, call);
            return {};
        }
        return {Outcome::Answered, InvokeSessionCallWith(*session, RCF::CallOptions(RCF::Twoway), call), {}};
    } catch (const RCF::RemoteException& e) {
        // The server's refusal: its reasons, one a line.
        CallAnswer refused{Outcome::Refused, {}, {}};
        std::string_view text = e.what();
        while (!text.empty()) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            if (end > 0)
                refused.Texts.emplace_back(text.substr(0, end));
            text.remove_prefix(std::min(end + 1, text.size()));
        }
        return refused;
    } catch (const RCF::Exception& e) {
        Core::Logging::Error(e.GetErrorString());
        const bool unsent = e.GetErrorId() == RCF::RcfError_NotConnected;
        return {unsent ? Outcome::NotSent : Outcome::Unanswered, {}, e.GetErrorString()};
    } catch (const std::exception& e) {
        Core::Logging::Error(fmt::format("STD: ({}:{}) {}", __FILE__, __LINE__, e.what()));
        return {Outcome::Unanswered, {}, e.what()};
    }
}

void ConnectionThread::CancelSession()
{
    sessionCancel_.Cancel();
    {
        // Under the lock: the thread checks Running, then sleeps.
        std::lock_guard<std::mutex> lock(stopMutex_);
    }
    stopCv_.notify_all();
}

}  // namespace Remote
