// The connection thread of Remote::Client: connect and log in, poll the
// server's packet queue at the read period, hand each packet to the UI
// thread, reconnect after a communication error.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "Colvane/Remote/Client.h"
#include "Colvane/Remote/Session/RcfClientSession.h"
#include "Colvane/Shell/Settings.h"
#include "CoreObjLib/Logger.h"
#include "Platform/Rpc/Certificate.h"
#include "Platform/System/ThreadCheck.h"

namespace Remote {

// One packet handed to the UI thread. Shared by both threads, so that a
// completion after the waiter gave up is harmless.
struct Client::HandOff {
    PacketPtr packet;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool cancelled = false;
};

bool Client::TakeConnectParams(ConnectParams& params)
{
    auto settings = Core::Settings::GetInstance();
    if (settings->UseServerOverride.Get()) {
        params.Address = settings->ServerIP.Get();
        params.Port = settings->ServerPort.Get();
        params.DisplayName = params.Address;
    } else if (ServerInfoPtr server = SelectedSrv.Get(); server && !SelectedSrv.IsEmpty()) {
        params.Address = server->IP.Get();
        params.Port = server->Port.Get();
        params.DisplayName = server->Name.Get();
    }
    if (params.Address.empty() || params.Port < 1 || params.Port > 65535) {
        const std::string text = params.Address.empty()
            ? "You must select a server to continue."
            : fmt::format("The server '{}' has no valid port ({})", params.DisplayName, params.Port);
        Core::Logging::Error(text);
        IsErrorStatus.Set(true);
        Status.Set(text);
        return false;
    }
    params.User = Username.Get();
    params.CertFile = CertFile.Get();
    params.CertPassword = CertPassword.Get();
    params.LastConnect = LastConnectDate.Get();
    params.ConnectTimeoutMs = std::max(0, settings->ConnectTimeoutMs.Get());
    params.RemoteCallTimeoutMs = std::max(0, settings->RemoteCallTimeoutMs.Get());
    params.PingBackIntervalMs = settings->PingBackIntervalMs.Get();
    params.ReadPeriodMs = settings->ReadPeriod.Get();
    return true;
}

Client::ConnectParams Client::CurrentParams()
{
    std::lock_guard<std::mutex> lock(paramsMutex_);
    return params_;
}

bool Client::Connect()
{
    COLVANE_DCHECK_UI_THREAD();
    if (!CanConnect.Get())
        return false;
    if (threadAlive_.load()) {
        IsErrorStatus.Set(true);
        Status.Set("The previous connection is still closing; try again in a moment.");
        return false;
    }
    if (remoteThread_.joinable())
        remoteThread_.join();  // it has ended by itself
    ConnectParams params;
    if (!TakeConnectParams(params))
        return false;
    {
        std::lock_guard<std::mutex> lock(paramsMutex_);
        params_ = std::move(params);
    }
    UserDisconnect = false;
    LoginFailed = false;
    CanConnect.Set(false);
    CanDisconnect.Set(true);
    ClearRights();
    Running = true;
    threadAlive_ = true;
    const std::uint64_t generation = ++sessionGeneration_;
    auto self = GetInstance();
    try {
        remoteThread_ = std::thread([self, generation] { self->RemoteThreadMain(generation); });
    } catch (...) {
        Running = false;
        threadAlive_ = false;
        CanConnect.Set(true);
        CanDisconnect.Set(false);
        throw;
    }
    return true;
}

void Client::RemoteThreadMain(std::uint64_t generation)
{
    PumpData(generation);
    if (std::lock_guard<std::recursive_mutex> lock(SessionMutex); Session) {
        Running = false;
        try {
            Session->getClientStub().disconnect();
        }
        QV_CATCH_ALL_LOG
        Session.reset();
    }
    // No session, no rights: also when a stop came while a login was under way.
    ClearRights();
    SetConnected(false);
    spdlog::debug("RemoteSrvThread terminated");
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        threadAlive_ = false;
    }
    stopCv_.notify_all();
    // No attempt reached the server: the list may say where it went.
    if (listStale_.load())
        Post([self = GetInstance()] { self->OnConnectAttemptsFailed(); });
}

void Client::PumpData(std::uint64_t generation)
{
    bool normalEnd = false;
    try {
        ConnectAndLogin(generation);
        const int period = std::max(CurrentParams().ReadPeriodMs, kMinReadPeriodMs);
        // Polls that failed in a row: a server whose answers fail after every
        // good login (a packet this client cannot read) is not logged into
        // again at once, but after a pause that doubles, up to a minute.
        int failedPolls = 0;
        constexpr std::chrono::milliseconds kLongestReconnectPause{60000};
        while (Running.load()) {
            const auto start = std::chrono::steady_clock::now();
            PacketList packets;
            if (!FetchPackets(packets)) {
                Core::Logging::Error("Communication error - server disconnected");
                ClearRights();
                SetConnected(false);
                const std::chrono::milliseconds pause =
                    std::min<std::chrono::milliseconds>(RetryPause * (1 << std::min(failedPolls, 16)),
                                                        kLongestReconnectPause);
                ++failedPolls;
                if (SleepUnlessStopped(pause))
                    ConnectAndLogin(generation);
                continue;
            }
            failedPolls = 0;
            for (const PacketPtr& packet : packets) {
                if (!Running.load())
                    break;
                DispatchPacket(packet, generation);
            }
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            if (period - elapsed.count() > 0)
                SleepUnlessStopped(std::chrono::milliseconds(period - elapsed.count()));
        }
        if (!LoginFailed.load())
            SetStatus(false, "Disconnected.");
        normalEnd = true;
    }
    QV_CATCH_ALL_LOG
    if (!normalEnd)
        Core::Logging::Error("Client::PumpData() - abnormal exit");
}

void Client::ReplaceSession(std::unique_ptr<SessionProxy> proxy)
{
    std::unique_ptr<SessionProxy> old;
    {
        std::lock_guard<std::recursive_mutex> lock(SessionMutex);
        old = std::exchange(Session, std::move(proxy));
        if (old) {
            try {
                old->getClientStub().disconnect();
            }
            QV_CATCH_ALL_LOG
            old.reset();
        }
    }
}

void Client::ConnectAndLogin(std::uint64_t generation)
{
    const ConnectParams params = CurrentParams();
    auto self = GetInstance();
    for (int attempt = 0;; ++attempt) {
        if (attempt >= kMaxConnectAttempts) {
            const std::string text = fmt::format("Exceeded the number of connection attempts({})", kMaxConnectAttempts);
            SetStatus(false, text);
            listStale_ = true;
            QV_THROW("{}", text);
        }
        if (!Running.load())
            return;
        Post([self] {
            self->CanDisconnect.Set(true);
            self->CanConnect.Set(false);
        });
        Core::Logging::Info(fmt::format(
            "Connecting to server '{}':{},conn.timeout={},remoteCallTimeout={},pingBackInterval={}", params.Address,
            params.Port, params.ConnectTimeoutMs, params.RemoteCallTimeoutMs, params.PingBackIntervalMs));
        SetStatus(false, fmt::format("Connecting to server '{}'...", params.DisplayName));
        ReplaceSession(nullptr);
        ClearRights();

        auto proxy = std::make_unique<SessionProxy>(RCF::TcpEndpoint(params.Address, params.Port));
        try {
            RCF::ClientStub& stub = proxy->getClientStub();
            stub.setConnectTimeoutMs(static_cast<unsigned>(params.ConnectTimeoutMs));
            stub.setRemoteCallTimeoutMs(static_cast<unsigned>(params.RemoteCallTimeoutMs));
            stub.setPingBackIntervalMs(params.PingBackIntervalMs);
            stub.setAutoReconnect(false);
            stub.instantiateTransport();
            stub.getTransport().setMaxIncomingMessageLength(kMaxIncomingMessage);
            stub.setCertificate(std::make_shared<RCF::PemCertificate>(params.CertFile, params.CertPassword));
            Core::Logging::Info(fmt::format("OpenSSL certificate loaded from '{}'", params.CertFile));
            stub.setTransportProtocol(RCF::Tp_Ssl);
            stub.setEnableCompression(true);
            stub.setDefaultCallingSemantics(RCF::Oneway);

            stub.connect();
            Core::Logging::Info("Server connected");
            SetStatus(false, "Server connected. Trying login as '" + params.User + "'...");

            const LoginResult result =
                proxy->Login(RCF::Twoway, params.User, kClientVersion, kLowestServerVersion, params.LastConnect);
            if (result.Result == LoginResultEnum::Success) {
                GrantRights(result.Rights);
                ReplaceSession(std::move(proxy));
                SetStatus(false, "Login successful");
                Core::Logging::Info("Login successful. Waiting for instruments,accounts etc...");
                Post([self, generation] {
                    // Not for a session that was stopped while it logged in.
                    if (self->sessionGeneration_.load() == generation)
                        self->AfterLogin();
                });
                return;
            }
            try {
                stub.disconnect();
            }
            QV_CATCH_ALL_LOG
            proxy.reset();
            HandleLoginRefusal(result.Result, result.Message);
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
                SetStatus(true, "Failed to load OpenSSL certificate file");
                QV_THROW("No OpenSSL certificate file");
            }
            SetStatus(true, "Error: " + e.GetErrorString());
        }
        SleepUnlessStopped(RetryPause);
    }
}

bool Client::FetchPackets(PacketList& packets)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(SessionMutex);
        if (!Session)
            return false;
        packets = Session->PumpNDO(RCF::Twoway);
        return true;
    } catch (const RCF::Exception& e) {
        Core::Logging::Error(e.GetErrorString());
        return false;
    }
}

bool Client::SleepUnlessStopped(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    return !stopCv_.wait_for(lock, duration, [this] { return !Running.load(); });
}

void Client::DispatchPacket(const PacketPtr& packet, std::uint64_t generation)
{
    auto handOff = std::make_shared<HandOff>();
    handOff->packet = packet;
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        if (!Running.load())
            return;
        pendingHandOff_ = handOff;
    }
    auto self = GetInstance();
    const bool posted = Post([self, handOff, generation] {
        {
            std::lock_guard<std::mutex> lock(handOff->mutex);
            if (handOff->cancelled)
                return;
        }
        // A hand-off whose wait timed out is not tracked as pending: it is
        // cancelled by the end of its session instead.
        if (self->sessionGeneration_.load() != generation)
            return;
        self->Packets.RunPacketHandler(*handOff->packet);
        {
            std::lock_guard<std::mutex> lock(handOff->mutex);
            handOff->finished = true;
        }
        handOff->done.notify_all();
    });
    if (posted) {
        std::unique_lock<std::mutex> lock(handOff->mutex);
        handOff->done.wait_for(lock, HandOffTimeout, [&] { return handOff->finished || handOff->cancelled; });
    }
    std::lock_guard<std::mutex> lock(stopMutex_);
    if (pendingHandOff_ == handOff)
        pendingHandOff_.reset();
}

void Client::CancelHandOffs()
{
    std::shared_ptr<HandOff> pending;
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        pending = std::move(pendingHandOff_);
    }
    if (pending) {
        {
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->cancelled = true;
        }
        pending->done.notify_all();
    }
    stopCv_.notify_all();
}

}  // namespace Remote
