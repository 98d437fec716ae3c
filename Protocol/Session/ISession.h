#pragma once
// The remote-call interface of the trading server, declared to the kit under
// the name "ISession": the methods of SessionMethods.def with their fixed
// numbers, arguments in wire order.
//
// Remote::ISession is the servant side: a server implements it, and
// Remote::BindSession (SessionDispatch.h) routes the kit's calls to it. The
// client side is the proxy Remote::RcfClient<Remote::ISession>
// (RcfClientSession.h), one member per method with the same names and
// arguments. The argument records and the method table are in SessionCalls.h.
#include "Protocol/Session/SessionCalls.h"

namespace Remote {

class ISession {
public:
    // The name the interface is declared under.
    static constexpr const char* Name = "ISession";

    // The method numbers the kit sends with each call.
    enum MethodId : int {
#define SESSION_METHOD(Number, Name, ...) Id_##Name = Number,
#include "Protocol/Session/SessionMethods.def"
    };
    static constexpr int MethodCount = SessionMethodCount;

    virtual ~ISession() = default;

#define SESSION_METHOD(Number, Name, Result, ...) virtual Result Name(SESSION_PP_PARAMS(__VA_ARGS__)) = 0;
#include "Protocol/Session/SessionMethods.def"
};

}  // namespace Remote
