#pragma once
// The client proxy of the session interface:
// Remote::RcfClient<Remote::ISession>, one member per method of
// SessionMethods.def with the method's name and arguments in wire order.
// Each member also exists in a form that takes the call options first; the
// plain form uses the proxy's default calling semantics (the connect
// sequence sets one-way), so the client calls the methods with a result
// (PumpNDO, Login, StartExecStrategy, StopExecStrategy), and PlaceExecStrategy
// whose refusal is the server's error, with RCF::Twoway explicitly.
//
// Failures throw RCF::Exception, server errors RCF::RemoteException. A proxy
// is used by one thread at a time (the client's session mutex).
#include <tuple>

#include "Protocol/Session/ISession.h"
#include "Platform/Rpc/ClientStub.h"
#include "Platform/Rpc/Endpoint.h"

namespace Remote {

// Sends one call of the method whose record is Call. The arguments must be
// exactly the method's argument types in wire order (no conversions), so a
// call written with its arguments swapped does not compile.
template <class Call, class... A>
typename Call::Result SendSessionCall(RCF::ClientStub& stub, const RCF::CallOptions& options, const A&... args)
{
    static_assert(std::is_same_v<std::tuple<A...>, typename Call::Arguments>,
                  "the arguments differ from the method's in SessionMethods.def (type or order)");
    return stub.call<typename Call::Result>(options, Call::MethodId, args...);
}

template <class Interface>
class RcfClient;

template <>
class RcfClient<ISession> {
public:
    explicit RcfClient(const RCF::TcpEndpoint& endpoint) : stub_(ISession::Name, endpoint) {}
    RcfClient(const RcfClient&) = delete;
    RcfClient& operator=(const RcfClient&) = delete;

    RCF::ClientStub& getClientStub() noexcept { return stub_; }
    const RCF::ClientStub& getClientStub() const noexcept { return stub_; }

#define SESSION_METHOD(Number, Name, Result, ...)                                                                      \
    Result Name(SESSION_PP_PARAMS(__VA_ARGS__))                                                                        \
    {                                                                                                                  \
        return Name(RCF::CallOptions() __VA_OPT__(, ) SESSION_PP_NAMES(__VA_ARGS__));                                  \
    }                                                                                                                  \
    Result Name(const RCF::CallOptions& options __VA_OPT__(, ) SESSION_PP_PARAMS(__VA_ARGS__))                         \
    {                                                                                                                  \
        return SendSessionCall<Calls::Name>(stub_, options __VA_OPT__(, ) SESSION_PP_NAMES(__VA_ARGS__));              \
    }
#include "Protocol/Session/SessionMethods.def"

    // The poll, decoded into packets: a packet that only the list holds is
    // read over by one of its type (the connection polls into one list).
    void PumpNDO(const RCF::CallOptions& options, PacketList& packets)
    {
        stub_.callInto(packets, options, Calls::PumpNDO::MethodId);
    }

private:
    RCF::ClientStub stub_;
};

}  // namespace Remote
