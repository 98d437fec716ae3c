#pragma once
// The domain's one way to the server: the session client installs the port
// when it is set up, and the business objects send their calls through it
// (they never see the client). A call that cannot be written throws to the
// caller; the server answers refusals with packets.
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>

#include "Protocol/Session/ServerLink.h"
#include "Protocol/Session/SessionCalls.h"

namespace Remote {

// What became of a call whose answer its caller takes as an event.
struct CallAnswer {
    enum class Outcome {
        // The server answered: Texts are the method's texts (StartExecStrategy,
        // StopExecStrategy), else none.
        Answered,
        // The server refused: Texts are its reasons, one per line.
        Refused,
        // The call never left: no session, or the connection was gone before
        // it was written. Error says why.
        NotSent,
        // The call left but no answer came (the remote-call time-out passed or
        // the connection broke): whether the server did it is not known until
        // the server says. Error says why.
        Unanswered,
    };
    Outcome Result = Outcome::Answered;
    TextList Texts;
    std::string Error;
};
// Runs on the UI thread once the call's answer is known.
using AnswerHandler = std::function<void(const CallAnswer&)>;

struct ServerPort {
    // Sends one call of the session interface (one-way methods; the result
    // of any other is dropped). Throws "Not connected to the server" when no
    // session stands; the caller never waits for the server.
    std::function<void(const SessionCall&)> Call;
    // Sends one call two-way and returns at once: the answer (texts, a
    // refusal, a time-out or a failure) is handed to `done` on the UI thread
    // (the session client's later, from its own loop turn; a test's port may
    // answer at once). Throws "Not connected to the server" when no session
    // stands; `done` never runs then. Calls sent through Call and CallAsync
    // reach the server in the order they were made.
    std::function<void(const SessionCall&, AnswerHandler)> CallAsync;
    // Adds a line from the sender to the message centre.
    std::function<void(const std::string& sender, const std::string& text)> PostMessage;
    // Whether the logged-in user holds the right.
    std::function<bool(const std::string&)> HasRight;
    // The account number the user chose as the default for new orders.
    std::function<std::string()> DefaultAccountName;
    // The name the session logs in with.
    std::function<std::string()> UserName;

    // The program's port, which its session client installs.
    static ServerPort& Instance();
    // The same port, for the services that hand it to the business objects
    // (they keep a ServerLink to it).
    static std::shared_ptr<ServerPort> Shared();
};

// Sends the call through the installed port; "Not connected to the server"
// when no port is installed.
void CallServer(const SessionCall& call);
// Sends the call through the given port; "Not connected to the server" when
// the port has no session behind it.
void CallServer(const ServerPort& port, const SessionCall& call);
// Sends the call through the linked port; "Not connected to the server" when
// the port has gone or has no session behind it.
void CallServer(const ServerLink& link, const SessionCall& call);
// Sends the call through the linked port; its answer goes to `done` (see
// ServerPort::CallAsync). "Not connected to the server" when the port has
// gone or has no session behind it (nothing sent, `done` never runs).
void CallServerAsync(const ServerLink& link, const SessionCall& call, AnswerHandler done);
// The answer's texts as one line each, for a message: the refusal's reasons,
// or the failure's text.
TextList AnswerLines(const CallAnswer& answer);
// Adds a message-centre line through the linked port; nothing without one.
void PostMessage(const ServerLink& link, const std::string& sender, const std::string& text);
// The user's right through the installed port; false without one.
bool HasRight(const std::string& right);
// The same through the linked port; false when it has gone.
bool HasRight(const ServerLink& link, const std::string& right);
// The chosen default account number; empty without a port.
std::string DefaultAccountName();
std::string DefaultAccountName(const ServerLink& link);
// The session's user name; empty without a port.
std::string UserName();
std::string UserName(const ServerLink& link);

// Runs the call's method on a session (the interface, or the client's proxy
// of it) with the call's arguments.
template <class Session>
void InvokeSessionCall(Session& session, const SessionCall& call)
{
    std::visit(
        [&session](const auto& args) {
            using Args = std::decay_t<decltype(args)>;
#define SESSION_METHOD(Number, Name, ...)                                                                              \
    if constexpr (std::is_same_v<Args, Calls::Name>)                                                                   \
        std::apply([&session](const auto&... a) { session.Name(a...); }, args.Tie());
#include "Protocol/Session/SessionMethods.def"
        },
        call);
}

// Runs the call's method on the client's proxy with the given call options,
// for a caller that waits for the answer: the texts of a method that answers
// with texts, else none (any other result is dropped).
template <class Session, class Options>
TextList InvokeSessionCallWith(Session& session, const Options& options, const SessionCall& call)
{
    TextList texts;
    std::visit(
        [&](const auto& args) {
            using Args = std::decay_t<decltype(args)>;
#define SESSION_METHOD(Number, Name, ...)                                                                              \
    if constexpr (std::is_same_v<Args, Calls::Name>)                                                                   \
        std::apply(                                                                                                    \
            [&](const auto&... a) {                                                                                    \
                if constexpr (std::is_same_v<typename Calls::Name::Result, TextList>)                                  \
                    texts = session.Name(options, a...);                                                               \
                else                                                                                                   \
                    session.Name(options, a...);                                                                       \
            },                                                                                                         \
            args.Tie());
#include "Protocol/Session/SessionMethods.def"
        },
        call);
    return texts;
}

}  // namespace Remote
