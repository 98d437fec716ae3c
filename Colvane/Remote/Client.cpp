#include "Colvane/Remote/Client.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Colvane/Remote/MessageCenter.h"
#include "Colvane/Remote/PassPhraseStore.h"
#include "Protocol/Session/RcfClientSession.h"
#include "Protocol/Session/ServerPort.h"
#include "Colvane/Remote/SrvConsole.h"
#include "Colvane/Shell/AppPaths.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Docking/UI.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Persistent/SQLite/DbContext.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/StringStorage.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Rpc/Certificate.h"
#include "Platform/Rpc/Init.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionServices.h"

namespace Remote {

namespace {

// The demo server's list on loopback unless the environment names another.
std::string DefaultServerListUrl()
{
    if (const char* url = std::getenv("COLVANE_SERVER_LIST_URL"))
        return url;
    return "http://127.0.0.1:21080/requestsrv";
}

template <class F>
void RunGuarded(const F& f)
{
    try {
        f();
    }
    QV_CATCH_ALL_LOG
}

}  // namespace

void Client::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, Connected, NotStored);
    COLVANE_ATTR(d, Username).SetSetterHook(&Client::OnSetUsername).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Infos).SetElementKeyAttr(&ServerInfo::Name);
    COLVANE_ATTR(d, SelectedSrv).SetKeyAttr(&ServerInfo::Name);
    COLVANE_ATTR(d, SavePassword).SetSetterHook(&Client::OnSetSavePassword);
    COLVANE_ATTR(d, LoadLayout, NotStored);
    COLVANE_ATTR(d, CanConnect, NotStored);
    COLVANE_ATTR(d, CanDisconnect, NotStored);
    COLVANE_ATTR(d, Status, NotStored);
    COLVANE_ATTR(d, IsErrorStatus, NotStored);
    COLVANE_ATTR(d, CertFile);
    COLVANE_ATTR(d, CertPassword, NotStored);
    COLVANE_ATTR(d, ServerTime, NotStored);
    COLVANE_ATTR(d, LastConnectDate);
    COLVANE_ATTR(d, PasswordNotSaved, NotStored);
    COLVANE_ATTR(d, ServerListState, NotStored);
    COLVANE_ATTR(d, ServerOverride, NotStored);
    COLVANE_ATTR(d, CertificateChoices, NotStored);
    COLVANE_ATTR(d, Stale, NotStored);

    using ProcessFn = bool (Client::*)(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    for (auto [name, func] : {std::pair<const char*, ProcessFn>{"Connect", &Client::Connect},
                              std::pair<const char*, ProcessFn>{"Disconnect", &Client::Disconnect},
                              std::pair<const char*, ProcessFn>{"RefreshSrv", &Client::RefreshSrv}}) {
        auto process = Core::InnerProcess::Make<Client>(func);
        process->Name = name;
        process->IsHidden = true;
        d.GetClassInfo().RegisterProcess(process);
    }
}

Client::Client() : connection_(std::make_unique<ConnectionThread>(*this))
{
    listSource_.Url = DefaultServerListUrl();
}

Client::~Client() = default;

std::shared_ptr<Client> Client::GetInstance()
{
    return Core::Meta::ClassInfo<Client>::Instance().GetInstance();
}

void Client::Init(Platform::Ui::UiPoster poster)
{
    COLVANE_DCHECK_UI_THREAD();
    connection_->SetPoster(std::move(poster));
    if (initialised_)
        return;
    try {
        RCF::init();
        initialised_ = true;
        // The domain's calls to the server go through the session lock and
        // proxy like every other call.
        // The domain's calls go out from the connection's sender, in the
        // order made, under the session lock like every other call: the
        // caller (the UI thread) never waits for the server.
        ServerPort::Instance().Call = [this](const SessionCall& call) { connection_->Send(call, {}); };
        ServerPort::Instance().CallAsync = [this](const SessionCall& call, AnswerHandler done) {
            connection_->Send(call, std::move(done));
        };
        ServerPort::Instance().PostMessage = [](const std::string& sender, const std::string& text) {
            MessageCenter::GetInstance()->AddMessage(sender, text);
        };
        ServerPort::Instance().HasRight = [this](const std::string& right) { return HasRight(right); };
        ServerPort::Instance().DefaultAccountName = [] { return Core::Settings::GetInstance()->DefaultAccount.Get(); };
        ServerPort::Instance().UserName = [this] { return Username.Get(); };
        RegisterPacketTypes();
        packets_.RegisterHandler(this, &Client::OnLogin)
            .RegisterHandler(this, &Client::OnTime)
            .RegisterHandler(this, &Client::OnLoginComplete)
            .RegisterHandler(this, &Client::OnMsg2User)
            .RegisterHandler(this, &Client::OnWrongVersion)
            .RegisterHandler(this, &Client::OnNewMessage)
            .RegisterHandler(this, &Client::OnConsoleCommand);
        // A module whose registration fails is logged; the others still
        // register theirs.
        for (const auto& registerHandlers : SessionServices::Instance().RegisterPacketHandlers)
            RunGuarded([&] { registerHandlers(packets_); });
        SetMode(Core::bomWork);
    }
    QV_CATCH_ALL_LOG
}

// --- Mode, restrictions, hooks ---------------------------------------------------

void Client::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    loadingRow_ = true;
    try {
        const Core::AttrCondition byOid(0, Core::UuidValue(GetOID()), Core::coEqual);
        Core::Persistent::GetObject(GetClassInfo(), byOid);
    }
    QV_CATCH_ALL_LOG
    loadingRow_ = false;
    RunGuarded([this] { MoveClearTextPassPhrase(); });
    RunGuarded([this] { LoadPassPhrase(); });
    FetchServerList();
    Core::Settings::GetInstance()->SetMode(Core::bomWork);
}

void Client::CheckUserRestrictions(std::vector<std::string>& messages)
{
    if (SelectedSrv.IsEmpty() && Core::Settings::GetInstance()->ServerIP.Get().empty())
        messages.emplace_back("You must select a server to continue.");
}

bool Client::OnSetUsername(std::string& stored, const std::string& value)
{
    const bool changed = stored != value;
    stored = value;
    if (!loadingRow_ && changed)
        FetchServerListSoon();
    return true;
}

bool Client::OnSetSavePassword(bool& stored, const bool& value)
{
    stored = value;
    if (!value)
        PasswordNotSaved.Set(false);
    return true;
}

// --- Rights ----------------------------------------------------------------------

bool Client::HasRight(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(rightsMutex_);
    return rights_.count(name) != 0;
}

std::set<std::string> Client::GetRights() const
{
    std::lock_guard<std::mutex> lock(rightsMutex_);
    return {rights_.begin(), rights_.end()};
}

void Client::ClearRights()
{
    std::lock_guard<std::mutex> lock(rightsMutex_);
    rights_.clear();
}

void Client::GrantRights(const std::set<std::string>& rights)
{
    // Under the lock, so that a stop (Running cleared, then the rights) that
    // comes while a login returns never leaves this login's rights behind.
    std::lock_guard<std::mutex> lock(rightsMutex_);
    rights_.clear();
    if (connection_->IsRunning())
        rights_.insert(rights.begin(), rights.end());
}

// --- Posting to the UI thread ----------------------------------------------------

bool Client::Post(std::function<void()> work)
{
    return connection_->Post(std::move(work));
}

void Client::PostMessageBox(int kind, const std::string& text)
{
    Post([kind, text] {
        if (Visual::IUI* ui = Visual::GetUI())
            ui->ShowMessageBox(kind, text);
    });
}

void Client::SetStatus(bool isError, const std::string& text)
{
    auto self = GetInstance();
    Post([self, isError, text] {
        self->IsErrorStatus.Set(isError);
        self->Status.Set(text);
    });
}

std::string Client::StaleStatus() const
{
    return fmt::format("No data from the server for {:g} s", StaleAfter.count() / 1000.0);
}

void Client::SetStale(bool stale)
{
    auto self = GetInstance();
    Post([self, stale] {
        if (self->Stale.Get() == stale)
            return;
        const std::string text = self->StaleStatus();
        if (stale) {
            self->statusBeforeStale_ = self->Status.Get();
            self->Stale.Set(true);
            self->IsErrorStatus.Set(true);
            self->Status.Set(text);
            Core::Logging::Warn(text);
            return;
        }
        self->Stale.Set(false);
        // Unless something newer (a lost connection) took the status line meanwhile.
        if (self->Status.Get() == text) {
            self->IsErrorStatus.Set(false);
            self->Status.Set(self->statusBeforeStale_);
        }
        Core::Logging::Info("The connection is no longer stale");
    });
}

void Client::SetConnected(bool connected)
{
    auto self = GetInstance();
    Post([self, connected] { self->ApplyConnected(connected); });
}

void Client::ApplyConnected(bool connected)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!connected)
        Stale.Set(false);
    Connected.Set(connected);
    CanConnect.Set(!connected);
    CanDisconnect.Set(connected);
    for (Core::IAttr* attr : {static_cast<Core::IAttr*>(&Username), static_cast<Core::IAttr*>(&SelectedSrv),
                              static_cast<Core::IAttr*>(&CertFile), static_cast<Core::IAttr*>(&CertPassword),
                              static_cast<Core::IAttr*>(&SavePassword), static_cast<Core::IAttr*>(&LoadLayout)})
        attr->SetReadOnly(connected);
    if (!connected)
        for (const auto& step : SessionServices::Instance().Disconnected)
            RunGuarded(step);
}

// --- Connecting ------------------------------------------------------------------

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

bool Client::Connect()
{
    COLVANE_DCHECK_UI_THREAD();
    if (!CanConnect.Get())
        return false;
    if (connection_->IsAlive()) {
        IsErrorStatus.Set(true);
        Status.Set("The previous connection is still closing; try again in a moment.");
        return false;
    }
    connection_->JoinEnded();  // it has ended by itself
    ConnectParams params;
    if (!TakeConnectParams(params))
        return false;
    UserDisconnect = false;
    LoginFailed = false;
    CanConnect.Set(false);
    CanDisconnect.Set(true);
    ClearRights();
    try {
        connection_->Start(std::move(params));
    } catch (...) {
        CanConnect.Set(true);
        CanDisconnect.Set(false);
        throw;
    }
    return true;
}

// --- Processes -------------------------------------------------------------------

bool Client::Connect(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    try {
        if (!CanConnect.Get())
            return false;
        // What keeps the certificate from being used is said before trying.
        if (const std::string problem = CertificateProblem(); !problem.empty()) {
            Core::Logging::Error(problem);
            IsErrorStatus.Set(true);
            Status.Set(problem);
            return false;
        }
        ShowServerOverride();
        // The last attempts reached no server: it may have moved, and the
        // list says where to.
        if (listStale_.exchange(false) && !listSource_.Url.empty() && ServerOverride.Get().empty()) {
            auto self = GetInstance();
            FetchServerList([self] {
                if (self->CanConnect.Get() && !self->Connect() && self->IsErrorStatus.Get())
                    Core::Logging::Error(self->Status.Get());
            });
            return false;
        }
        if (!Connect() && IsErrorStatus.Get())
            messages.push_back(Status.Get());
    }
    QV_CATCH_ALL_LOG
    return false;
}

void Client::FindCertificates()
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    try {
        const fs::path data = Colvane::GetAppPaths().KnownDataPath();
        if (data.empty())
            return;
        std::vector<fs::path> folders{data};
        std::error_code ec;
        for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                folders.push_back(it->path());
        constexpr std::size_t kMostShown = 50;
        for (const fs::path& folder : folders) {
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end && found.size() < kMostShown;
                 it.increment(ec)) {
                if (it->path().extension() != ".pem" || !it->is_regular_file(ec) || it->file_size(ec) > 65536)
                    continue;
                std::ifstream in(it->path(), std::ios::binary);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (text.find("-----BEGIN CERTIFICATE-----") != std::string::npos &&
                    text.find("PRIVATE KEY-----") != std::string::npos)
                    found.push_back(it->path().string());
            }
        }
    }
    QV_CATCH_ALL_LOG
    std::sort(found.begin(), found.end());
    std::string lines;
    for (const std::string& path : found)
        lines += path + "\n";
    CertificateChoices.Set(lines);
}

std::string Client::CertificateProblem() const
{
    const std::string& path = CertFile.Get();
    switch (RCF::CheckPemCertificate(path, CertPassword.Get())) {
    case RCF::PemProblem::None: return {};
    case RCF::PemProblem::NoPath: return "No certificate file given: choose the PEM file of your certificate.";
    case RCF::PemProblem::Missing: return fmt::format("The certificate file '{}' does not exist.", path);
    case RCF::PemProblem::Folder: return fmt::format("'{}' is a folder, not a certificate file.", path);
    case RCF::PemProblem::NotACertificate:
        return fmt::format("'{}' is not a certificate file with its private key.", path);
    case RCF::PemProblem::WrongPassPhrase: return fmt::format("Wrong pass phrase for the certificate '{}'.", path);
    }
    return {};
}

bool Client::Disconnect(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    try {
        Disconnect();
    }
    QV_CATCH_ALL_LOG
    return false;
}

bool Client::RefreshSrv(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    ShowServerOverride();
    FindCertificates();
    FetchServerList();
    return false;
}

void Client::Disconnect()
{
    COLVANE_DCHECK_UI_THREAD();
    if (!CanDisconnect.Get())
        return;
    UserDisconnect = true;
    Core::Logging::Info("User request disconnection.");
    IsErrorStatus.Set(false);
    Status.Set("Disconnecting...");
    StopSession();
}

void Client::StopSession()
{
    COLVANE_DCHECK_UI_THREAD();
    if (!connection_->IsRunning())
        return;
    CanConnect.Set(false);
    CanDisconnect.Set(false);
    connection_->Stop(StopWait);
}

void Client::Shutdown()
{
    COLVANE_DCHECK_UI_THREAD();
    StopSession();
    if (connection_->IsAlive()) {
        const auto* settings = Core::Settings::GetInstance().get();
        const auto bound = std::chrono::milliseconds(std::max(0, settings->RemoteCallTimeoutMs.Get()) +
                                                     std::max(0, settings->ConnectTimeoutMs.Get())) +
            StopWait;
        connection_->WaitEnded(bound);
    }
    if (initialised_) {
        // A connection thread still inside a remote call past every bound
        // keeps the remote-call runtime: tearing it down under the thread
        // would crash the exit; the process ends without it.
        if (connection_->IsAlive()) {
            Core::Logging::Error("The connection thread did not end: the remote-call runtime is left to the exit");
            return;
        }
        initialised_ = false;
        RCF::deinit();
    }
}

// --- Pass phrase -----------------------------------------------------------------

void Client::MoveClearTextPassPhrase()
{
    Core::Persistent::IMapper* mapper = GetClassInfo().GetMapper();
    auto* db = mapper ? dynamic_cast<Core::Persistent::DbContext*>(mapper->GetContext()) : nullptr;
    if (!db)
        return;
    auto read = db->Prepare("SELECT CertPassword FROM Client WHERE OID = ?");
    read->BindText(1, GetOID().ToString());
    if (!read->Step() || read->IsNull(0) || read->GetString(0).empty())
        return;
    const std::string clearText = read->GetString(0);
    read.reset();
    if (CertPassword.Get().empty())
        CertPassword.Set(clearText);
    if (SavePassword.Get())
        StorePassPhrase();
    // The old value must not stay readable in the file's free space nor in
    // the write-ahead log: SQLite zeroes what it frees while secure_delete is
    // on, and the checkpoint writes the wiped page back and empties the log.
    int secureDelete = 0;
    if (auto mode = db->Prepare("PRAGMA secure_delete"); mode->Step())
        secureDelete = mode->GetInt(0);
    db->Connection().Exec("PRAGMA secure_delete = ON;");
    try {
        auto wipe = db->Prepare("UPDATE Client SET CertPassword = NULL WHERE OID = ?");
        wipe->BindText(1, GetOID().ToString());
        wipe->Step();
    } catch (...) {
        db->Connection().Exec(fmt::format("PRAGMA secure_delete = {};", secureDelete));
        throw;
    }
    db->Connection().Exec(fmt::format("PRAGMA secure_delete = {};", secureDelete));
    if (auto checkpoint = db->Prepare("PRAGMA wal_checkpoint(TRUNCATE)"))
        while (checkpoint->Step()) {}
    Core::Logging::Info("The certificate pass phrase was moved out of the local database");
}

void Client::LoadPassPhrase()
{
    if (!SavePassword.Get() || !CertPassword.Get().empty())
        return;
    if (auto saved = PassPhraseStore::Instance().Lookup(Username.Get(), CertFile.Get()))
        CertPassword.Set(*saved);
}

void Client::StorePassPhrase()
{
    PassPhraseStore& store = PassPhraseStore::Instance();
    if (!SavePassword.Get()) {
        store.Remove(Username.Get(), CertFile.Get());
        PasswordNotSaved.Set(false);
        return;
    }
    if (CertPassword.Get().empty())
        return;
    const bool saved = store.Store(Username.Get(), CertFile.Get(), CertPassword.Get());
    PasswordNotSaved.Set(!saved);
    if (!saved)
        Core::Logging::Info("The certificate pass phrase is kept for this run only: no Secret Service is running");
}

bool Client::SaveClient()
{
    COLVANE_DCHECK_UI_THREAD();
    bool written = false;
    try {
        Core::Persistent::IMapper* mapper = GetClassInfo().GetMapper();
        written = mapper && mapper->Save(std::static_pointer_cast<Core::IBizObj>(shared_from_this()));
        StorePassPhrase();
    }
    QV_CATCH_ALL_LOG
    return written;
}

// --- After login and the login packets -------------------------------------------

void Client::CloseLoginForm()
{
    try {
        auto self = GetInstance();
        Core::ProcessCall::ProcessCallForObject("Client", self, self, 0).Run("CloseForm");
    }
    QV_CATCH_ALL_LOG
}

void Client::ResetForLogin()
{
    for (const auto& reset : SessionServices::Instance().ResetForLogin)
        RunGuarded(reset);
}

void Client::AfterLogin()
{
    COLVANE_DCHECK_UI_THREAD();
    if (!SavePassword.Get()) {
        // Kept in memory for this session's reconnects, not in the form.
        CertPassword.Clear();
    }
    SaveClient();
    CloseLoginForm();
    RunGuarded([] { MessageCenter::GetInstance()->Clear(); });
    ResetForLogin();
}

std::string Client::LoginResultText(LoginResultEnum result) const
{
    static const char* const keys[] = {"",
                                       "UserNotFound",
                                       "WrongPassword",
                                       "UserDisabled",
                                       "UserAlreadyIn",
                                       "WrongClientVersion",
                                       "WrongServerVersion"};
    const int value = static_cast<int>(result);
    if (value == 0)
        return "Login successful";
    if (value < 1 || value > 6)
        QV_THROW("Unknown login result:{}", value);
    return GetClassInfo().GetStrings().GetString(keys[value], nullptr, true);
}

void Client::OnTime(const TimeResponse& packet)
{
    // A time without a date would stop the program's clock and fire every
    // timer at each tick: the clock keeps the last good time instead.
    if (packet.ServerTime.is_special()) {
        Core::Logging::Error("The server sent a time without a date; the clock is left as it was");
        return;
    }
    Core::GetTimeService().SetTime(packet.ServerTime);
    ServerTime.Set(packet.ServerTime);
}

void Client::OnLogin(const LoginResponse& packet)
{
    const int value = static_cast<int>(packet.Result);
    if (value == 0) {
        SetStatus(false, "Login successful");
        Core::Logging::Info("Login successful. Waiting for instruments,accounts etc...");
        GrantRights(packet.Rights);
        AfterLogin();
        return;
    }
    HandleLoginRefusal(packet.Result, {});
}

void Client::HandleLoginRefusal(LoginResultEnum result, const std::string& message)
{
    LoginFailed = true;
    connection_->EndSession();
    ClearRights();
    const int value = static_cast<int>(result);
    if (value == 5 && !message.empty())
        PostMessageBox(Visual::MsgBoxWrongVersion, message);
    // A result this client does not know is still a refusal the user sees.
    const std::string text =
        value >= 1 && value <= 6 ? LoginResultText(result) : fmt::format("Unknown login result:{}", value);
    Core::Logging::Error(text);
    SetStatus(true, text);
}

void Client::OnLoginComplete(const LoginCompleteResponse& packet)
{
    if (packet.ServerTime.is_special()) {
        Core::Logging::Error("The server completed the login without a time; the clock is left as it was");
    } else {
        Core::GetTimeService().SetTime(packet.ServerTime);
        LastConnectDate.Set(packet.ServerTime);
        connection_->SetLastConnect(packet.ServerTime);
    }
    SaveClient();
    auto& factory = Core::Meta::BizObjFactory::Instance();
    for (const std::string& name : packet.DisabledClasses)
        RunGuarded([&] { factory.UnregisterClass(name); });
    // The trader sees the login at once: the connected state (and with it
    // the title) in this turn of the loop, before the feeds are asked again.
    // Their answers, and the panes a restored layout brings, fill in after.
    ApplyConnected(true);
    for (const auto& step : SessionServices::Instance().LoginCompleted)
        RunGuarded(step);
    auto self = GetInstance();
    const bool posted = Post([self] {
        if (!self->Connected.Get())
            return;  // lost again meanwhile: the next login asks for them
        for (const auto& step : SessionServices::Instance().Resubscribe)
            RunGuarded(step);
    });
    if (!posted)
        for (const auto& step : SessionServices::Instance().Resubscribe)
            RunGuarded(step);
}

void Client::OnWrongVersion(const WrongVersionResponse& packet)
{
    CloseLoginForm();
    PostMessageBox(Visual::MsgBoxWrongVersion, packet.Text);
}

void Client::OnNewMessage(const NewMessageResponse& packet)
{
    MessageCenter::GetInstance()->AddMessages(packet.Messages);
}

void Client::OnMsg2User(const Msg2UserResponse& packet)
{
    // Posted: a modal box inside the handler would hold up every packet behind it.
    PostMessageBox(packet.IsError ? Visual::MsgBoxError : Visual::MsgBoxOK, packet.Text);
}

void Client::OnConsoleCommand(const ConsoleCommandResponse& packet)
{
    SrvConsole::GetInstance()->AddResponse(packet.Text);
}

}  // namespace Remote
