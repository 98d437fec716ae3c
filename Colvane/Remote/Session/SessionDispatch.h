#pragma once
// The server side of the session interface: decodes the arguments of one
// call in wire order, runs the servant's method and writes its result.
// Arguments that do not decode exactly (truncated, malformed, trailing
// bytes) and unknown method numbers fail the call with RCF::Exception,
// which the kit's server sends back as the call's error.
#include <memory>
#include <tuple>
#include <type_traits>

#include "Colvane/Remote/Session/ISession.h"
#include "Platform/Rpc/Server.h"

namespace Remote {

namespace detail {

template <class R, class... A>
void DispatchTo(ISession& servant, RCF::ServerCall& call, R (ISession::*method)(A...))
{
    std::tuple<std::remove_cvref_t<A>...> args;
    std::apply([&](auto&... a) { ((call.in() & a), ...); }, args);
    call.in().ExpectEnd();
    if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&... a) { (servant.*method)(a...); }, args);
    } else {
        R result = std::apply([&](auto&... a) { return (servant.*method)(a...); }, args);
        if (!call.isOneWay())
            call.out() & result;
    }
}

}  // namespace detail

// Runs one call of the session interface on servant.
inline void DispatchSessionCall(ISession& servant, RCF::ServerCall& call)
{
    using detail::DispatchTo;
    switch (call.getMethodId()) {
    case ISession::Id_PumpNDO: return DispatchTo(servant, call, &ISession::PumpNDO);
    case ISession::Id_RunConsoleCommand: return DispatchTo(servant, call, &ISession::RunConsoleCommand);
    case ISession::Id_RequestExpiration: return DispatchTo(servant, call, &ISession::RequestExpiration);
    case ISession::Id_ChangePositionGroup: return DispatchTo(servant, call, &ISession::ChangePositionGroup);
    case ISession::Id_SetDefVolatility: return DispatchTo(servant, call, &ISession::SetDefVolatility);
    case ISession::Id_ManageMarketDepthFeed: return DispatchTo(servant, call, &ISession::ManageMarketDepthFeed);
    case ISession::Id_PlaceOrder: return DispatchTo(servant, call, &ISession::PlaceOrder);
    case ISession::Id_CancelOrder: return DispatchTo(servant, call, &ISession::CancelOrder);
    case ISession::Id_CalcGM: return DispatchTo(servant, call, &ISession::CalcGM);
    case ISession::Id_ManageQuoteFeed: return DispatchTo(servant, call, &ISession::ManageQuoteFeed);
    case ISession::Id_RequestHistory: return DispatchTo(servant, call, &ISession::RequestHistory);
    case ISession::Id_RequestOrderStatusHistory: return DispatchTo(servant, call, &ISession::RequestOrderStatusHistory);
    case ISession::Id_PlaceExecStrategy: return DispatchTo(servant, call, &ISession::PlaceExecStrategy);
    case ISession::Id_ChangeExecStrategy: return DispatchTo(servant, call, &ISession::ChangeExecStrategy);
    case ISession::Id_StartExecStrategy: return DispatchTo(servant, call, &ISession::StartExecStrategy);
    case ISession::Id_StopExecStrategy: return DispatchTo(servant, call, &ISession::StopExecStrategy);
    case ISession::Id_DeleteExecStrategy: return DispatchTo(servant, call, &ISession::DeleteExecStrategy);
    case ISession::Id_Login: return DispatchTo(servant, call, &ISession::Login);
    case ISession::Id_EnableTransactions: return DispatchTo(servant, call, &ISession::EnableTransactions);
    case ISession::Id_RequestExecStrategyLog: return DispatchTo(servant, call, &ISession::RequestExecStrategyLog);
    case ISession::Id_StartOHLCFeed: return DispatchTo(servant, call, &ISession::StartOHLCFeed);
    case ISession::Id_StopOHLCFeed: return DispatchTo(servant, call, &ISession::StopOHLCFeed);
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
