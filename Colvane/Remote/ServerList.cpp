// The server list: Remote::ServerInfo and the client's request and merge of
// the list that the maker's web host publishes.
#include <spdlog/spdlog.h>

#include <boost/asio/ip/address_v6.hpp>
#include <boost/json.hpp>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <set>
#include <thread>

#include "Colvane/Remote/Client.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Shell/ShownText.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Persistent/IContext.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "Platform/Http/HttpRequest.h"
#include "Platform/Http/Json.h"
#include "Platform/System/ThreadCheck.h"

namespace Remote {

void ServerInfo::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Name).AddNotEmptyRestriction();
    COLVANE_ATTR(d, IP).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Port).AddNotEmptyRestriction();
    COLVANE_ATTR(d, GMIP);
    COLVANE_ATTR(d, GMPort);
    COLVANE_ATTR(d, DoNotDelete);
    COLVANE_ATTR(d, HistoryIP);
    COLVANE_ATTR(d, HistoryPort);
}

namespace {

// The list's fetches run on a thread of their own, one at a time: each is
// joined before the next starts and, at the latest, when the process exits,
// before the logger and the other statics it uses are destroyed (a fetch
// still waiting on a slow list server at exit would otherwise log into a
// destroyed logger). Never destroyed itself: a thread still running at that
// point must not terminate the process.
class ListFetchThread {
public:
    void Start(std::thread next)
    {
        std::thread done;
        {
            std::lock_guard<std::mutex> hold(lock_);
            done = std::exchange(running_, std::move(next));
        }
        if (done.joinable())
            done.join();
    }
    void Join()
    {
        std::thread done;
        {
            std::lock_guard<std::mutex> hold(lock_);
            done = std::move(running_);
        }
        if (done.joinable())
            done.join();
    }

private:
    std::mutex lock_;
    std::thread running_;
};

ListFetchThread& ListFetches()
{
    static ListFetchThread* const threads = [] {
        auto* made = new ListFetchThread;
        std::atexit([] { ListFetches().Join(); });
        return made;
    }();
    return *threads;
}

// One element of the reply, validated.
struct ListEntry {
    std::string Name;
    std::string IP;
    int Port = 0;
    std::string GMIP;
    int GMPort = 0;
    std::string HistoryIP;
    int HistoryPort = 0;
    bool IsDefault = false;
};

// Leading blanks, an optional sign, then digits up to the first other
// character; none gives 0, beyond the 32-bit range the nearest limit.
int ToPort(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A host name or a numeric address: letters, digits, ".", "-", "_"; or an
// IPv6 address (the only form with ":", so "host:port" is refused); at most
// 253 characters.
bool IsHost(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    if (host.find(':') != std::string::npos) {
        boost::system::error_code ec;
        boost::asio::ip::make_address_v6(host, ec);
        return !ec;
    }
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

ListEntry ReadEntry(const boost::json::value& element, std::size_t index)
{
    auto refuse = [index](const std::string& why) {
        return Core::QVExcept(__FILE__, __LINE__, "Server list refused: entry {} {}", index + 1, why);
    };
    if (!element.is_object())
        throw refuse("is not an object");
    const boost::json::object& o = element.as_object();
    auto text = [&](const char* key) -> std::string {
        const boost::json::value* v = o.if_contains(key);
        if (!v)
            throw refuse(fmt::format("has no \"{}\"", key));
        if (!v->is_string())
            throw refuse(fmt::format("has a \"{}\" that is not a string", key));
        return std::string(v->as_string());
    };
    ListEntry e;
    e.Name = text("name");
    e.IP = text("ip");
    e.Port = ToPort(text("port"));
    e.GMIP = text("gm_ip");
    e.GMPort = ToPort(text("gm_port"));
    e.HistoryIP = text("history_ip");
    e.HistoryPort = ToPort(text("history_port"));
    const boost::json::value* def = o.if_contains("default");
    if (!def)
        throw refuse("has no \"default\"");
    if (!def->is_int64() && !def->is_uint64())
        throw refuse("has a \"default\" that is not an integer");
    e.IsDefault = def->is_int64() ? def->as_int64() == 1 : def->as_uint64() == 1;

    if (e.Name.empty() || e.Name.size() > 200)
        throw refuse("has no usable name");
    for (char c : e.Name)
        if (std::iscntrl(static_cast<unsigned char>(c)))
            throw refuse("has a control character in its name");
    // What would reorder or break the line it is shown on goes.
    e.Name = Colvane::PlainName(e.Name);
    if (e.Name.empty())
        throw refuse("has no usable name");
    if (!IsHost(e.IP))
        throw refuse(fmt::format("'{}' has a bad address", e.Name));
    if (e.Port < 1 || e.Port > 65535)
        throw refuse(fmt::format("'{}' has a port outside 1..65535", e.Name));
    if (!e.GMIP.empty() && !IsHost(e.GMIP))
        throw refuse(fmt::format("'{}' has a bad margin server address", e.Name));
    if (!e.HistoryIP.empty() && !IsHost(e.HistoryIP))
        throw refuse(fmt::format("'{}' has a bad history server address", e.Name));
    if (e.GMPort < 0 || e.GMPort > 65535 || e.HistoryPort < 0 || e.HistoryPort > 65535)
        throw refuse(fmt::format("'{}' has a port outside 0..65535", e.Name));
    return e;
}

}  // namespace

void Client::RefreshServerList()
{
    try {
        if (listSource_.Url.empty())
            return;
        MergeServerList(RequestServerList());
    }
    QV_CATCH_ALL_LOG
}

void Client::ShowServerOverride()
{
    auto settings = Core::Settings::GetInstance();
    ServerOverride.Set(settings->UseServerOverride.Get()
                           ? fmt::format("{}:{}", settings->ServerIP.Get(), settings->ServerPort.Get())
                           : std::string());
}

void Client::FetchServerList(std::function<void()> then)
{
    COLVANE_DCHECK_UI_THREAD();
    if (then)
        afterFetch_.push_back(std::move(then));
    if (fetching_) {
        fetchAgain_ = true;
        return;
    }
    if (listSource_.Url.empty()) {
        ServerListState.Set("");
        for (auto& step : std::exchange(afterFetch_, {})) {
            try {
                step();
            }
            QV_CATCH_ALL_LOG
        }
        return;
    }
    fetching_ = true;
    ServerListState.Set("Fetching servers...");
    auto self = GetInstance();
    ListFetches().Start(std::thread([self, source = listSource_, user = Username.Get()] {
        std::string reply;
        std::string error;
        try {
            reply = RequestServerList(source, user);
        } catch (const Core::QVExcept& e) {
            error = e.message;
        } catch (const std::exception& e) {
            error = e.what();
        }
        self->Post(
            [self, reply = std::move(reply), error = std::move(error)] { self->OnServerListFetched(reply, error); });
    }));
}

void Client::OnServerListFetched(const std::string& reply, const std::string& error)
{
    COLVANE_DCHECK_UI_THREAD();
    fetching_ = false;
    std::string problem = error;
    if (problem.empty()) {
        try {
            MergeServerList(reply);
        } catch (const Core::QVExcept& e) {
            problem = e.message;
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    if (fetchAgain_) {
        // The name changed while this one was under way: its answer is not
        // the last word.
        fetchAgain_ = false;
        FetchServerList();
        return;
    }
    // The reason without where in the code it was raised.
    if (problem.starts_with("(") && problem.find(") ") != std::string::npos)
        problem.erase(0, problem.find(") ") + 2);
    if (!problem.empty()) {
        Core::Logging::Error("Server list: " + problem);
        ServerListState.Set("No server listed: " + problem);
    } else if (Infos.GetSize() == 0) {
        ServerListState.Set("No server listed: the list is empty");
    } else {
        ServerListState.Set("");
    }
    for (auto& step : std::exchange(afterFetch_, {})) {
        try {
            step();
        }
        QV_CATCH_ALL_LOG
    }
}

void Client::FetchServerListSoon()
{
    COLVANE_DCHECK_UI_THREAD();
    if (listSource_.Url.empty())
        return;
    typedAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
    if (typingWaiter_.exchange(true))
        return;
    auto self = GetInstance();
    std::thread([self] {
        for (;;) {
            const auto due =
                std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(self->typedAt_.load())) +
                self->TypingPause;
            if (std::chrono::steady_clock::now() >= due)
                break;
            std::this_thread::sleep_until(due);
        }
        self->typingWaiter_ = false;
        self->Post([self] { self->FetchServerList(); });
    }).detach();
}

void Client::OnConnectAttemptsFailed()
{
    COLVANE_DCHECK_UI_THREAD();
    listStale_ = true;
    ShowServerOverride();
    if (listSource_.Url.empty() || !ServerOverride.Get().empty())
        return;
    // Connect again only when the list moved the server chosen.
    const ServerInfoPtr chosen = SelectedSrv.IsEmpty() ? nullptr : SelectedSrv.Get();
    const std::string before = chosen ? fmt::format("{}:{}", chosen->IP.Get(), chosen->Port.Get()) : "";
    auto self = GetInstance();
    FetchServerList([self, before] {
        self->listStale_ = false;
        const ServerInfoPtr now = self->SelectedSrv.IsEmpty() ? nullptr : self->SelectedSrv.Get();
        if (!now || fmt::format("{}:{}", now->IP.Get(), now->Port.Get()) == before || !self->CanConnect.Get())
            return;
        Core::Logging::Info(fmt::format("The server list moved '{}' to {}:{}; connecting there", now->Name.Get(),
                                        now->IP.Get(), now->Port.Get()));
        // The session's pass phrase, which the form no longer holds after a login.
        if (self->CertPassword.Get().empty())
            self->CertPassword.Set(self->connection_->CurrentParams().CertPassword);
        self->Connect();
    });
}

std::string Client::RequestServerList()
{
    return RequestServerList(listSource_, Username.Get());
}

std::string Client::RequestServerList(const ServerListSource& source, const std::string& user)
{
    Platform::Http::Url url = Platform::Http::ParseUrl(source.Url);
    if (!url.Https && !Platform::Http::IsLoopbackHost(url.Host) &&
        std::find(source.PlainHttpHosts.begin(), source.PlainHttpHosts.end(), url.Host) == source.PlainHttpHosts.end())
        QV_THROW("Server list refused: plain HTTP from '{}' is not trusted, use HTTPS", url.Host);
    const std::string query = Platform::Http::QueryString({{"clientType", kClientType},
                                                           {"clientVer", kClientVersionText},
                                                           {"minSrvVer", std::to_string(kLowestServerVersion)},
                                                           {"login", user}});
    url.Target += (url.Target.find('?') == std::string::npos ? "?" : "&") + query;
    spdlog::debug("Begin http request '{}'", url.Target);
    Platform::Http::Options options;
    options.Timeout = source.Timeout;
    options.CaFile = source.CaFile;
    Platform::Http::Response response = Platform::Http::Get(url, options);
    if (response.Status != 200)
        QV_THROW("Server list request failed: HTTP status {}", response.Status);
    spdlog::debug("http request complete. response '{}'", response.Body);
    return std::move(response.Body);
}

void Client::MergeServerList(const std::string& reply)
{
    COLVANE_DCHECK_UI_THREAD();
    boost::json::value root;
    try {
        root = Platform::Http::ParseJson(reply);
    } catch (const Platform::Http::JsonSyntaxError& e) {
        QV_THROW("Wrong json syntax: c={},l={},err={}", e.Column(), e.Line(), e.Reason());
    }
    spdlog::debug("parse response complete");
    if (!root.is_array())
        QV_THROW("Server list refused: the reply is not a list");

    // Every entry is checked before anything changes: one bad entry refuses
    // the whole list.
    std::vector<ListEntry> entries;
    std::set<std::string> names;
    std::size_t count = root.as_array().size();
    if (count > kMaxListedServers) {
        Core::Logging::Error(
            fmt::format("Server list: {} servers listed, only the first {} are kept", count, kMaxListedServers));
        count = kMaxListedServers;
    }
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back(ReadEntry(root.as_array()[i], i));
        // Two addresses under one name: no way to tell which one is meant.
        if (!names.insert(entries.back().Name).second)
            QV_THROW("Server list refused: entry {} names '{}' a second time", i + 1, entries.back().Name);
    }

    // What the merge may change, to be put back when the store fails: the
    // list in memory must keep matching the rolled-back database.
    struct Kept {
        ServerInfoPtr Info;
        ListEntry Fields;
    };
    std::vector<Kept> before;
    for (const auto& [name, info] : Infos)
        before.push_back({info,
                          {name, info->IP.Get(), static_cast<int>(info->Port.Get()), info->GMIP.Get(),
                           static_cast<int>(info->GMPort.Get()), info->HistoryIP.Get(),
                           static_cast<int>(info->HistoryPort.Get()), false}});
    const ServerInfoPtr selectedBefore = SelectedSrv.IsEmpty() ? nullptr : SelectedSrv.Get();
    auto merge = [&] {
        Core::Meta::IClassInfo& infoClass = ServerInfo::Create()->GetClassInfo();
        Core::Persistent::IMapper* mapper = infoClass.GetMapper();
        Core::Persistent::WorkUnit work(mapper ? mapper->GetContext() : nullptr);

        int added = 0;
        int updated = 0;
        int deleted = 0;
        std::set<std::string> seen;
        std::string defaultName;
        for (const ListEntry& e : entries) {
            if (e.IsDefault)
                defaultName = e.Name;
            seen.insert(e.Name);
            ServerInfoPtr info = Infos.FindByKey(e.Name);
            if (!info) {
                ++added;
                info = ServerInfo::Create();
                info->Name.Set(e.Name);
                // Told to the form once, below: each addition rebuilds its list.
                Infos.AddObject(info, true);
            }
            bool changed = false;
            auto apply = [&changed](auto& attr, const auto& value) {
                if (attr.Get() != value) {
                    attr.Set(value);
                    changed = true;
                }
            };
            apply(info->IP, e.IP);
            apply(info->Port, e.Port);
            apply(info->GMIP, e.GMIP);
            apply(info->GMPort, e.GMPort);
            apply(info->HistoryIP, e.HistoryIP);
            apply(info->HistoryPort, e.HistoryPort);
            if (changed) {
                ++updated;
                if (mapper && !mapper->Save(info))
                    QV_THROW("Server '{}' could not be saved", e.Name);
            }
        }

        // Servers the reply no longer names go, unless kept by DoNotDelete.
        std::vector<ServerInfoPtr> gone;
        for (const auto& [name, info] : Infos)
            if (!seen.count(name) && !info->DoNotDelete.Get())
                gone.push_back(info);
        std::vector<Core::IBizObjPtr> removed;
        for (const ServerInfoPtr& info : gone) {
            ++deleted;
            if (mapper)
                mapper->Delete(Core::AttrCondition(0, Core::UuidValue(info->GetOID()), Core::coEqual));
            removed.push_back(info);
        }
        if (deleted)
            Infos.ChangeObjects(removed, {});
        else if (added)
            Infos.NotifyReset();

        // The selection must name a server of the list: a vanished one is
        // dropped, and with none the reply's default is taken.
        bool selectionChanged = false;
        if (ServerInfoPtr selected = SelectedSrv.Get(); selected && Infos.FindByKey(selected->Name.Get()) != selected) {
            ServerInfoPtr same = Infos.FindByKey(selected->Name.Get());
            SelectedSrv.SetObject(same);
            selectionChanged = true;
        }
        if (SelectedSrv.IsEmpty() && !defaultName.empty()) {
            if (ServerInfoPtr def = Infos.FindByKey(defaultName)) {
                SelectedSrv.SetObject(def);
                selectionChanged = true;
            }
        }
        if (selectionChanged) {
            if (Core::Persistent::IMapper* own = GetClassInfo().GetMapper()) {
                if (!own->Save(std::static_pointer_cast<Core::IBizObj>(shared_from_this())))
                    QV_THROW("The selected server could not be saved");
            }
        }
        work.Commit();
        if (added || updated || deleted)
            Core::Logging::Info(fmt::format("Server list: new:{}, updated:{}, deleted:{}", added, updated, deleted));
    };
    try {
        merge();
    } catch (...) {
        std::vector<ServerInfoPtr> now;
        for (const auto& [name, info] : Infos)
            now.push_back(info);
        for (const ServerInfoPtr& info : now)
            Infos.DeleteObject(info);
        for (const Kept& k : before) {
            k.Info->IP.Set(k.Fields.IP);
            k.Info->Port.Set(k.Fields.Port);
            k.Info->GMIP.Set(k.Fields.GMIP);
            k.Info->GMPort.Set(k.Fields.GMPort);
            k.Info->HistoryIP.Set(k.Fields.HistoryIP);
            k.Info->HistoryPort.Set(k.Fields.HistoryPort);
            Infos.AddObject(k.Info);
        }
        SelectedSrv.SetObject(selectedBefore);
        throw;
    }
}

}  // namespace Remote
