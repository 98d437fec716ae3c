#pragma once
// The server side of the session interface: decodes the arguments of one
// call in wire order, runs the servant's method and writes its result.
// Arguments that do not decode exactly (truncated, malformed, trailing
// bytes) and unknown method numbers fail the call with RCF::Exception,
// which the kit's server sends back as the call's error.
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "Protocol/Session/ISession.h"
#include "Platform/Rpc/Server.h"

namespace Remote {

namespace detail {

template <class Call, class R, class... A>
void DispatchTo(ISession& servant, RCF::ServerCall& call, R (ISession::*method)(A...))
{
    static_assert(std::is_same_v<R, typename Call::Result>);
    Call args;
    std::apply([&](auto&... a) { ((call.in() & a), ...); }, args.Tie());
    call.in().ExpectEnd();
    if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&... a) { (servant.*method)(a...); }, args.Tie());
    } else {
        R result = std::apply([&](auto&... a) { return (servant.*method)(a...); }, args.Tie());
        if (!call.isOneWay())
            call.out() & result;
    }
}

}  // namespace detail

// Runs one call of the session interface on servant.
inline void DispatchSessionCall(ISession& servant, RCF::ServerCall& call)
{
    switch (call.getMethodId()) {
#define SESSION_METHOD(Number, Name, ...)                                                                              \
    case Number:                                                                                                       \
        return detail::DispatchTo<Calls::Name>(servant, call, &ISession::Name);
#include "Protocol/Session/SessionMethods.def"
    default:
        throw RCF::Exception("ISession has no method " + std::to_string(call.getMethodId()), RCF::RcfError_Protocol);
    }
}

// Serves the session interface on server with servant (which must outlive
// the server's running).
inline void BindSession(RCF::RcfServer& server, std::shared_ptr<ISession> servant)
{
    server.bind(ISession::Name, [servant](RCF::ServerCall& call) { DispatchSessionCall(*servant, call); });
}

}  // namespace Remote
