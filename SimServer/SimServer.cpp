#include "SimServer/SimServer.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <utility>

#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/SessionDispatch.h"
#include "Protocol/Session/SessionForwarder.h"
#include "Platform/Rpc/Certificate.h"
#include "Platform/Rpc/Server.h"
#include "SimServer/SimServerState.h"

namespace SimServer {

namespace {

constexpr const char* kAccessDenied = "Access denied: the right 'admin' is needed";
// The most log rows asked for that wait for one session's next pump.
constexpr std::size_t kMaxLogRowsWaiting = 10 * Strategies::Desk::kMaxRows;
// A tag that no packet type is registered under.
constexpr const char* kUnknownTag = "250";

// Whether a packet 12 of an order in the state later takes the place of
// one in the state earlier: it must carry all the earlier one did (a part
// fill's rest comes again with the next fill; the request to cancel comes
// with the cancel), so that the order's final state is the same.
bool Supersedes(int later, int earlier)
{
    using S = Exchange::OrderStatusType;
    if (earlier == S::PartFilled)
        return later == S::PartFilled || later == S::Filled;
    if (earlier == S::Canceling)
        return later == S::Canceled;
    return false;
}

// A packet the book or the strategies send during a market step, about to
// join the session's queue: an earlier packet 8 of its account, or packet 12
// of its order it supersedes, still waiting in the queue during this step,
// is dropped from there. Packet 8's values are the account's latest in full;
// its mask names what changed since the session's last one.
void SupersedeLocked(SessionState& s, Remote::PacketPtr& packet, std::uint64_t step)
{
    if (s.NotedStep != step) {
        s.AccountUpdateAt.clear();
        s.OrderUpdateAt.clear();
        s.NotedStep = step;
    }
    const std::size_t at = s.Queue.size();
    switch (packet->GetPacketId()) {
    case Remote::UpdateAccountResponse::Id: {
        const auto& update = static_cast<const Remote::UpdateAccountResponse&>(*packet);
        auto [it, fresh] = s.AccountUpdateAt.try_emplace(update.Account, at);
        if (fresh)
            return;
        Remote::PacketPtr& earlier = s.Queue[it->second];
        const std::uint16_t mask = static_cast<const Remote::UpdateAccountResponse&>(*earlier).ChangedMask;
        if ((update.ChangedMask | mask) != update.ChangedMask) {
            auto merged = std::make_shared<Remote::UpdateAccountResponse>(update);
            merged->ChangedMask |= mask;
            packet = std::move(merged);
        }
        earlier.reset();
        it->second = at;
        return;
    }
    case Remote::UpdateOrderResponse::Id: {
        const auto& update = static_cast<const Remote::UpdateOrderResponse&>(*packet);
        auto [it, fresh] = s.OrderUpdateAt.try_emplace(update.OrderId, at);
        if (fresh)
            return;
        Remote::PacketPtr& earlier = s.Queue[it->second];
        if (Supersedes(update.Status, static_cast<const Remote::UpdateOrderResponse&>(*earlier).Status))
            earlier.reset();
        it->second = at;
        return;
    }
    default: return;
    }
}

std::string DefaultConsole(const std::string& command, const std::vector<std::string>& users)
{
    if (command == "help")
        return "Commands: help, echo <text>, time, users";
    if (command.rfind("echo ", 0) == 0)
        return command.substr(5);
    if (command == "time")
        return boost::posix_time::to_simple_string(boost::posix_time::microsec_clock::universal_time());
    if (command == "users") {
        std::string text;
        for (const auto& u : users)
            text += (text.empty() ? "" : ", ") + u;
        return text.empty() ? "(none)" : text;
    }
    return "Unknown command '" + command + "'";
}

}  // namespace

// The servant: runs on the connection threads of the kit's server, one call
// at a time per connection. Every method of the session interface reaches it
// as its argument record (Handle); the methods without an overload here are
// recorded and need no answer.
class Server::Servant {
public:
    explicit Servant(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // The interface the kit's dispatch calls.
    Remote::ISession& Session() noexcept { return session_; }

    template <class Call>
    typename Call::Result Handle(Call&& call)
    {
        static_assert(std::is_void_v<typename Call::Result>, "a method with a result needs its own handler");
        record(std::forward<Call>(call));
    }

    Remote::PacketList Handle(Calls::PumpNDO&& call)
    {
        auto s = record(std::move(call));
        std::lock_guard lock(state_->mutex);
        if (!s->LoggedIn)
            throw RCF::RemoteException("Not logged in");
        const std::size_t most = std::max<std::size_t>(state_->options.MaxPacketsAPump, 1);
        Remote::PacketList out;
        out.reserve(std::min(s->Queue.size(), most));
        std::size_t taken = 0;
        for (; taken < s->Queue.size() && out.size() < most; ++taken)
            if (Remote::PacketPtr& p = s->Queue[taken])  // not superseded
                out.push_back(std::move(p));
        s->Queue.erase(s->Queue.begin(), s->Queue.begin() + static_cast<std::ptrdiff_t>(taken));
        // The places noted for superseding were places in what was taken.
        s->AccountUpdateAt.clear();
        s->OrderUpdateAt.clear();
        s->SubscriptionRefused = false;
        if (s->Queue.empty())
            s->LogRowsWaiting = 0;
        if (state_->market) {
            if (auto feed = state_->market->TakeFeed(s->Id))
                out.push_back(std::move(feed));
            for (Remote::PacketPtr& bars : state_->market->TakeOHLC(s->Id))
                out.push_back(std::move(bars));
        }
        return out;
    }

    void Handle(Calls::ManageQuoteFeed&& call)
    {
        const std::string ticker = call.Ticker;
        const std::uint16_t requestId = call.RequestId;
        const bool on = call.On;
        auto s = record(std::move(call));
        if (loggedIn(*s) && state_->market && !state_->market->ManageQuoteFeed(s->Id, ticker, requestId, on))
            refuseSubscription(*s);
    }

    void Handle(Calls::ManageMarketDepthFeed&& call)
    {
        const std::string ticker = call.Ticker;
        const std::uint16_t requestId = call.RequestId;
        const bool on = call.On;
        auto s = record(std::move(call));
        if (loggedIn(*s) && state_->market && !state_->market->ManageMarketDepthFeed(s->Id, ticker, requestId, on))
            refuseSubscription(*s);
    }

    void Handle(Calls::StartOHLCFeed&& call)
    {
        const Calls::StartOHLCFeed args = call;
        auto s = record(std::move(call));
        if (loggedIn(*s) && state_->market)
            state_->market->StartOHLCFeed(s->Id, args.RequestId, args.Ticker, args.BarMinutes, args.DaysBack);
    }

    void Handle(Calls::StopOHLCFeed&& call)
    {
        const std::uint16_t requestId = call.RequestId;
        auto s = record(std::move(call));
        if (loggedIn(*s) && state_->market)
            state_->market->StopOHLCFeed(s->Id, requestId);
    }

    void Handle(Calls::PlaceOrder&& call)
    {
        Calls::PlaceOrder args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s))
            state_->book->PlaceOrder(*c, args);
    }

    void Handle(Calls::CancelOrder&& call)
    {
        const Calls::CancelOrder args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s))
            state_->book->CancelOrder(*c, args);
    }

    void Handle(Calls::CalcGM&& call)
    {
        Calls::CalcGM args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s))
            state_->book->CalcGM(*c, args);
    }

    void Handle(Calls::EnableTransactions&& call)
    {
        const Calls::EnableTransactions args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s))
            state_->book->EnableTransactions(*c, args);
    }

    void Handle(Calls::RequestHistory&& call)
    {
        const Calls::RequestHistory args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s))
            state_->book->RequestHistory(*c, args);
    }

    void Handle(Calls::ChangePositionGroup&& call)
    {
        const Calls::ChangePositionGroup args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s))
            state_->book->ChangePositionGroup(*c, args);
    }

    void Handle(Calls::RequestExpiration&& call)
    {
        const Calls::RequestExpiration args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s))
            state_->book->RequestExpiration(*c, args);
    }

    void Handle(Calls::SetDefVolatility&& call)
    {
        const Calls::SetDefVolatility args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s))
            state_->book->SetDefVolatility(*c, args);
    }

    void Handle(Calls::RequestOrderStatusHistory&& call)
    {
        const Calls::RequestOrderStatusHistory args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s))
            state_->book->RequestOrderStatusHistory(*c, args);
    }

    void Handle(Calls::RunConsoleCommand&& call)
    {
        const std::string command = call.Command;
        auto s = record(std::move(call));
        std::unique_lock lock(state_->mutex);
        if (!s->LoggedIn)
            return;
        auto answer = std::make_shared<Remote::ConsoleCommandResponse>();
        if (!s->Rights.count("admin")) {
            answer->Text = kAccessDenied;
        } else if (state_->consoleHandler) {
            auto handler = state_->consoleHandler;
            std::string user = s->User;
            lock.unlock();
            std::string text;
            try {
                text = handler(user, command);
            } catch (const std::exception& e) {
                text = std::string("Error: ") + e.what();
            }
            lock.lock();
            answer->Text = std::move(text);
        } else {
            std::vector<std::string> users;
            for (auto& [id, other] : state_->sessions) {
                if (other->LoggedIn)
                    users.push_back(other->User);
            }
            answer->Text = DefaultConsole(command, users);
        }
        s->Queue.push_back(std::move(answer));
    }

    // A refused placement is the call's error: the reasons, one a line.
    void Handle(Calls::PlaceExecStrategy&& call)
    {
        Calls::PlaceExecStrategy args = call;
        auto s = record(std::move(call));
        if (state_->desk) {
            if (auto c = caller(*s)) {
                const auto reasons = state_->desk->Place(*c, args.Account, args.Strategy);
                if (!reasons.empty())
                    throw RCF::RemoteException(fmt::format("{}", fmt::join(reasons, "\n")));
            } else if (std::lock_guard lock(state_->mutex); s->LoggedIn && disabledLocked(*s)) {
                throw RCF::RemoteException(fmt::format("User '{}' is disabled", s->User));
            }
            return;
        }
        std::lock_guard lock(state_->mutex);
        if (s->LoggedIn)
            state_->placedStrategies.insert(args.Strategy.StrategyOID);
    }
    void Handle(Calls::ChangeExecStrategy&& call)
    {
        const Calls::ChangeExecStrategy args = call;
        auto s = record(std::move(call));
        if (auto c = caller(*s); c && state_->desk)
            state_->desk->Change(*c, args.StrategyId, args.Name, args.Value);
    }
    Remote::TextList Handle(Calls::StartExecStrategy&& call)
    {
        const Core::Uuid id = call.StrategyId;
        return strategyAnswer(record(std::move(call)), id, true);
    }
    Remote::TextList Handle(Calls::StopExecStrategy&& call)
    {
        const Core::Uuid id = call.StrategyId;
        return strategyAnswer(record(std::move(call)), id, false);
    }
    void Handle(Calls::DeleteExecStrategy&& call)
    {
        const Core::Uuid id = call.StrategyId;
        auto s = record(std::move(call));
        if (state_->desk) {
            if (auto c = caller(*s))
                state_->desk->Delete(*c, id);
            return;
        }
        std::lock_guard lock(state_->mutex);
        if (s->LoggedIn)
            state_->placedStrategies.erase(id);
    }
    void Handle(Calls::RequestExecStrategyLog&& call)
    {
        const Calls::RequestExecStrategyLog args = call;
        auto s = record(std::move(call));
        auto c = caller(*s);
        if (!c || !state_->desk)
            return;
        // A request costs a few bytes and its answer up to a whole log: the
        // answers waiting for a session that does not pump hold at most
        // kMaxLogRowsWaiting rows, those past it come without rows.
        std::uint16_t lines = args.Lines;
        {
            std::lock_guard lock(state_->mutex);
            const std::size_t room = kMaxLogRowsWaiting - std::min(s->LogRowsWaiting, kMaxLogRowsWaiting);
            lines = static_cast<std::uint16_t>(std::min<std::size_t>(lines, room));
            s->LogRowsWaiting += std::min<std::size_t>(lines, Strategies::Desk::kMaxRows);
        }
        state_->desk->RequestLog(*c, args.StrategyId, lines);
    }

    Remote::LoginResult Handle(Calls::Login&& call)
    {
        const std::string userName = call.UserName;
        const std::uint32_t clientVersion = call.ClientVersion;
        const std::uint32_t lowestServerVersion = call.LowestServerVersion;
        auto s = record(std::move(call));
        // The book's lock comes before the server's: what the book sends
        // while this login runs reaches the session after its accounts.
        std::unique_lock<std::mutex> bookLock;
        if (state_->book)
            bookLock = state_->book->Lock();
        std::lock_guard lock(state_->mutex);
        const Options& o = state_->options;
        Remote::LoginResult r;
        auto user = state_->users.find(userName);
        if (!state_->scriptedLogins.empty()) {
            r = std::move(state_->scriptedLogins.front());
            state_->scriptedLogins.pop_front();
        } else if (user == state_->users.end() && !o.AcceptUnknownUsers) {
            r.Result = Remote::LoginResultEnum::UserNotFound;
        } else if (userName != s->CertificateName) {
            r.Result = Remote::LoginResultEnum::WrongPassword;
        } else if (user != state_->users.end() && user->second.Disabled) {
            r.Result = Remote::LoginResultEnum::UserDisabled;
        } else if (std::any_of(state_->sessions.begin(), state_->sessions.end(), [&](const auto& entry) {
                       return entry.second.get() != s.get() && entry.second->LoggedIn &&
                           entry.second->User == userName && !endedLocked(*entry.second);
                   })) {
            r.Result = Remote::LoginResultEnum::UserAlreadyIn;
        } else if (clientVersion < o.MinClientVersion) {
            r.Result = Remote::LoginResultEnum::WrongClientVersion;
            r.Message = o.WrongClientVersionMessage;
        } else if (lowestServerVersion > o.ServerVersion) {
            r.Result = Remote::LoginResultEnum::WrongServerVersion;
        } else {
            r.Result = Remote::LoginResultEnum::Success;
            r.Rights = user != state_->users.end() ? user->second.Rights : o.DefaultRights;
        }
        // The certificate is the credential: a success for another name than
        // the certificate's is never given, also when scripted.
        if (r.Result == Remote::LoginResultEnum::Success && userName != s->CertificateName) {
            r = {};
            r.Result = Remote::LoginResultEnum::WrongPassword;
        }
        if (r.Result != Remote::LoginResultEnum::Success)
            return r;

        s->LoggedIn = true;
        s->User = userName;
        s->Rights = r.Rights;
        ++state_->loginCount;
        const auto now = boost::posix_time::microsec_clock::universal_time();
        if (o.SendLoginPackets) {
            auto time = std::make_shared<Remote::TimeResponse>();
            time->ServerTime = now;
            s->Queue.push_back(std::move(time));
        }
        if (state_->market) {
            for (auto& p : state_->market->LoginPackets())
                s->Queue.push_back(std::move(p));
        }
        if (state_->book) {
            for (auto& p : state_->book->LoginPackets(userName, bookLock))
                s->Queue.push_back(std::move(p));
        }
        for (const std::string& key : {userName, std::string()}) {
            auto b = state_->backlog.find(key);
            if (b == state_->backlog.end())
                continue;
            for (auto& p : b->second)
                s->Queue.push_back(std::move(p));
            state_->backlog.erase(b);
        }
        for (const Remote::PacketPtr& p : o.WelcomePackets)
            s->Queue.push_back(p);
        if (o.SendLoginPackets) {
            auto complete = std::make_shared<Remote::LoginCompleteResponse>();
            complete->ServerTime = now;
            s->Queue.push_back(std::move(complete));
        }
        return r;
    }

    // Records a call of the current session and returns the session. The
    // call's text for the log is made only when it is logged, and outside
    // the server's lock.
    std::shared_ptr<SessionState> record(CallArgs args)
    {
        RCF::ServerCall* call = RCF::getCurrentServerCall();
        auto s = call ? call->getSession().getUserData<SessionState>() : nullptr;
        if (!s)
            throw RCF::RemoteException("SimServer: no session");
        const bool logged = spdlog::should_log(spdlog::level::debug);
        std::string text = logged ? Describe(args) : std::string();
        RecordedCall rc;
        rc.Args = std::move(args);
        rc.ReceivedAt = std::chrono::steady_clock::now();
        rc.WireSize = call->getArgumentSize();
        {
            std::lock_guard lock(state_->mutex);
            rc.SessionId = s->Id;
            rc.User = s->LoggedIn ? s->User : std::string();
            rc.CertificateName = s->CertificateName;
            rc.LoggedIn = s->LoggedIn;
            state_->keepLocked(std::move(rc));
        }
        state_->callsChanged.notify_all();
        if (logged)
            spdlog::debug("SimServer: session {} {}", s->Id, text);
        return s;
    }

private:
    // A session whose connection is gone (its peer closed it while a call
    // of its own was still being answered) is logged out now: its user may
    // log in again at once.
    bool endedLocked(SessionState& other)
    {
        if (!state_->connectionGone || !state_->connectionGone(other.Id))
            return false;
        other.LoggedIn = false;
        spdlog::info("SimServer: session {} of {} ended, its connection is gone", other.Id, other.User);
        return true;
    }

    // Tells the session that a subscription was refused, once until its
    // next pump however many it asks for.
    void refuseSubscription(SessionState& s)
    {
        std::lock_guard lock(state_->mutex);
        if (std::exchange(s.SubscriptionRefused, true))
            return;
        auto answer = std::make_shared<Remote::Msg2UserResponse>();
        answer->Text = "Subscription refused: a session holds at most " +
            std::to_string(Market::Market::kMaxSubscriptions) + " subscriptions";
        answer->IsError = true;
        s.Queue.push_back(std::move(answer));
    }

    bool loggedIn(const SessionState& s) const
    {
        std::lock_guard lock(state_->mutex);
        return s.LoggedIn;
    }

    // Whether the session's user was disabled after it logged in: it acts
    // no more (its strategies were stopped; it may not start them again).
    bool disabledLocked(const SessionState& s) const
    {
        const auto user = state_->users.find(s.User);
        return user != state_->users.end() && user->second.Disabled;
    }

    // The caller of a book call: a logged-in session of a user still enabled
    // when there is a book.
    std::optional<Book::Caller> caller(const SessionState& s) const
    {
        std::lock_guard lock(state_->mutex);
        if (!s.LoggedIn || !state_->book || disabledLocked(s))
            return std::nullopt;
        return Book::Caller{.Session = s.Id, .User = s.User, .Rights = s.Rights};
    }

    Remote::TextList strategyAnswer(const std::shared_ptr<SessionState>& s, const Core::Uuid& id, bool start)
    {
        std::optional<Book::Caller> c;
        {
            std::lock_guard lock(state_->mutex);
            if (!s->LoggedIn)
                throw RCF::RemoteException("Not logged in");
            if (disabledLocked(*s))
                return {fmt::format("User '{}' is disabled", s->User)};
            if (!state_->strategyAnswers.empty()) {
                auto answer = std::move(state_->strategyAnswers.front());
                state_->strategyAnswers.pop_front();
                return answer;
            }
            if (state_->desk)
                c = Book::Caller{.Session = s->Id, .User = s->User, .Rights = s->Rights};
        }
        // The desk takes the book's lock, which comes before the server's.
        if (c && !start)
            return state_->desk->Stop(*c, id);
        if (c) {
            Remote::TextList reasons = state_->desk->Start(*c, id);
            // Disabled while it started: the disabling may have stopped his
            // strategies before this one ran, so it stops here as it would
            // have there (one placed by another owner runs on).
            if (std::unique_lock lock(state_->mutex); reasons.empty() && disabledLocked(*s)) {
                lock.unlock();
                state_->desk->StopPlacedBy(c->User, "user " + c->User + " was disabled");
                if (const auto now = state_->desk->Find(id); !now || now->Status != Strategies::kRunning)
                    return {fmt::format("User '{}' is disabled", c->User)};
            }
            return reasons;
        }
        std::lock_guard lock(state_->mutex);
        if (state_->placedStrategies.count(id))
            return {};
        return {"Unknown strategy " + id.ToString()};
    }

    std::shared_ptr<State> state_;
    Remote::SessionForwarder<Servant> session_{*this};
};

Server::Server(Options options) : state_(std::make_shared<State>())
{
    state_->options = std::move(options);
    Remote::RegisterPacketTypes();
    if (state_->options.Market) {
        market_ = std::make_shared<Market::Market>(*state_->options.Market);
        state_->market = market_;
    }
    if (market_ && state_->options.Book) {
        book_ = std::make_shared<Book::Book>(*state_->options.Book, market_);
        state_->book = book_;
        std::weak_ptr<State> weakState = state_;
        const auto deliver = [weakState](const Book::Recipients& to, const Remote::PacketList& packets) {
            auto state = weakState.lock();
            if (!state)
                return;
            std::lock_guard lock(state->mutex);
            bool first = true;
            for (auto& [id, s] : state->sessions) {
                if (!s->LoggedIn || (to.Session ? id != to.Session : !to.Users.count(s->User) || id == to.Except))
                    continue;
                // Every further session gets packets of its own.
                for (const Remote::PacketPtr& p : packets) {
                    Remote::PacketPtr mine = first ? p : Book::CopyPacket(p);
                    if (state->stepping && mine)
                        SupersedeLocked(*s, mine, state->step);
                    s->Queue.push_back(std::move(mine));
                }
                first = false;
            }
        };
        book_->SetDeliver(deliver);
        desk_ = std::make_shared<Strategies::Desk>(market_, book_);
        desk_->SetDeliver(deliver);
        state_->desk = desk_;
        std::weak_ptr<Strategies::Desk> weakDesk = desk_;
        book_->SetStrategiesOf([weakDesk](const std::string& account) {
            auto desk = weakDesk.lock();
            return desk ? desk->Of(account) : Book::AccountStrategies{};
        });
        if (!state_->options.Book->DemoOwners.empty())
            desk_->SeedDemo();
        std::weak_ptr<Book::Book> weakBook = book_;
        // The book's resting orders fill first; the strategies see the fills.
        const auto stepping = [weakState](bool on) {
            if (auto state = weakState.lock()) {
                std::lock_guard lock(state->mutex);
                state->stepping = on;
                state->step += on ? 1 : 0;
            }
        };
        market_->SetStepListener([weakBook, weakDesk, stepping] {
            stepping(true);
            if (auto book = weakBook.lock())
                book->OnMarketStep();
            if (auto desk = weakDesk.lock())
                desk->OnMarketStep();
            stepping(false);
        });
    }
}

Server::~Server()
{
    Stop();
}

void Server::Start()
{
    if (server_)
        throw RCF::Exception("SimServer already started", RCF::RcfError_Unspecified);
    const Options& o = state_->options;
    auto server = std::make_unique<RCF::RcfServer>(RCF::TcpEndpoint(o.Address, o.Port));
    server->setTransportProtocol(RCF::Tp_Ssl);
    server->setCertificate(std::make_shared<RCF::PemCertificate>(o.CertificateFile, o.CertificatePassword));
    server->setCaCertificateFile(o.CaFile);
    server->setClientCertificateRequired(true);
    server->setMaxConnections(o.MaxConnections);
    server->setHandshakeTimeout(o.HandshakeTimeout);
    server->setFrameTimeout(o.FrameTimeout);

    std::weak_ptr<State> weak = state_;
    server->setOnSessionStart([weak](RCF::ServerSession& session) {
        auto state = weak.lock();
        if (!state)
            return;
        auto s = std::make_shared<SessionState>();
        s->Id = session.getId();
        s->CertificateName = session.getPeerCommonName();
        session.setUserData(s);
        std::lock_guard lock(state->mutex);
        state->sessions[s->Id] = s;
    });
    server->setOnSessionEnd([weak](RCF::ServerSession& session) {
        auto state = weak.lock();
        if (!state)
            return;
        {
            std::lock_guard lock(state->mutex);
            state->sessions.erase(session.getId());
        }
        if (state->market)
            state->market->DropSession(session.getId());
    });

    auto servant = std::make_shared<Servant>(state_);
    std::shared_ptr<State> state = state_;
    server->bind(Remote::ISession::Name, [state, servant](RCF::ServerCall& call) {
        std::optional<Fault> fault = state->takeFault(call.getMethodId(), call.isOneWay());
        if (fault && fault->Kind == FaultKind::UnknownPacketTag && call.getMethodId() == Remote::ISession::Id_PumpNDO) {
            // The queue stays as it is; the reply holds one packet with an
            // unknown tag: count 1, present, the tag, nothing more.
            servant->record(Calls::PumpNDO{});
            std::uint32_t count = 1;
            std::uint8_t present = 1;
            std::string tag = kUnknownTag;
            call.out() & count& present& tag;
            return;
        }
        try {
            Remote::DispatchSessionCall(servant->Session(), call);
        } catch (const RCF::Exception& e) {
            if (!fault)
                throw;
            call.setError(e.what(),
                          e.GetErrorId() == RCF::RcfError_Unspecified ? RCF::RcfError_Server : e.GetErrorId());
        } catch (const std::exception& e) {
            if (!fault)
                throw;
            call.setError(e.what());
        }
        if (!fault)
            return;
        switch (fault->Kind) {
        case FaultKind::DropOnCall: call.dropConnection(); break;
        case FaultKind::Stall:
            // A two-way call's answer waits while the connection serves the
            // calls behind it; a one-way call, with no answer, takes that long.
            if (call.isOneWay())
                call.sleepFor(fault->StallFor);
            else
                call.holdReplyFor(fault->StallFor);
            break;
        case FaultKind::TruncatedFrame: {
            std::string frame = call.encodeReplyFrame();
            frame.resize(frame.size() / 2);
            call.sendRawInstead(std::move(frame), true);
            break;
        }
        case FaultKind::OversizedLength: {
            // 0xFFFFFFF0 bytes announced, a few sent.
            std::string bytes = {'\xF0', '\xFF', '\xFF', '\xFF', '\x00', 'x', 'y', 'z'};
            call.sendRawInstead(std::move(bytes), true);
            break;
        }
        case FaultKind::UnknownPacketTag:  // only for PumpNDO, handled above
            break;
        case FaultKind::ServerError: call.setError(fault->ErrorText); break;
        }
    });
    server->start();
    server_ = std::move(server);
    {
        std::lock_guard lock(state_->mutex);
        state_->connectionGone = [kit = server_.get()](std::uint64_t session) { return kit->closeIfPeerGone(session); };
    }
    spdlog::info("SimServer listening on {}:{}", o.Address, server_->getPort());
    if (market_ || o.TimePacketEvery.count() > 0) {
        clockStop_ = false;
        clock_ = std::thread([this] { runClock(); });
    }
}

// The server's clock: the market's steps and the time packets.
void Server::runClock()
{
    using Clock = std::chrono::steady_clock;
    const auto tick = market_ ? market_->Options().Tick : std::chrono::milliseconds(0);
    const auto every = state_->options.TimePacketEvery;
    auto nextTick = Clock::now() + tick;
    auto nextTime = Clock::now() + every;
    std::unique_lock lock(clockMutex_);
    while (!clockStop_) {
        auto wake = Clock::time_point::max();
        if (tick.count() > 0)
            wake = std::min(wake, nextTick);
        if (every.count() > 0)
            wake = std::min(wake, nextTime);
        if (clockWake_.wait_until(lock, wake, [this] { return clockStop_; }))
            break;
        lock.unlock();
        const auto now = Clock::now();
        if (tick.count() > 0 && now >= nextTick) {
            // Stamped as it starts: the time its trades carry.
            const auto at =
                std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch());
            market_->Tick();
            if (state_->options.LogSteps) {
                std::printf("step %.3f\n", at.count());
                std::fflush(stdout);
            }
            // Late steps are not made up: the walk keeps its pace.
            nextTick = nextTick + tick > now ? nextTick + tick : now + tick;
        }
        if (every.count() > 0 && now >= nextTime) {
            const auto serverTime = market_ ? market_->Now() : boost::posix_time::microsec_clock::universal_time();
            std::lock_guard stateLock(state_->mutex);
            Remote::PacketPtr packet;  // made when a session is there to take it
            for (auto& [id, session] : state_->sessions) {
                if (!session->LoggedIn)
                    continue;
                if (!packet) {
                    auto time = std::make_shared<Remote::TimeResponse>();
                    time->ServerTime = serverTime;
                    packet = std::move(time);
                }
                session->Queue.push_back(packet);
            }
            nextTime = nextTime + every > now ? nextTime + every : now + every;
        }
        lock.lock();
    }
}

void Server::Stop()
{
    if (clock_.joinable()) {
        {
            std::lock_guard lock(clockMutex_);
            clockStop_ = true;
        }
        clockWake_.notify_all();
        clock_.join();
    }
    if (!server_)
        return;
    server_->stop();
    {
        std::lock_guard lock(state_->mutex);
        state_->connectionGone = nullptr;
    }
    server_.reset();
    std::lock_guard lock(state_->mutex);
    state_->sessions.clear();
}

}  // namespace SimServer
