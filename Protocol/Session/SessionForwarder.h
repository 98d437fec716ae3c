#pragma once
// A servant of the session interface that hands every call to a handler as
// its argument record: for each method, handler.Handle(Calls::<Method>&&)
// runs and its value is the method's result. A handler may take the records
// it cares about by overload and the rest by one template.
#include "Protocol/Session/ISession.h"

namespace Remote {

template <class Handler>
class SessionForwarder : public ISession {
public:
    explicit SessionForwarder(Handler& handler) : handler_(handler) {}

#define SESSION_METHOD(Number, Name, Result, ...)                                                                      \
    Result Name(SESSION_PP_PARAMS(__VA_ARGS__)) override                                                               \
    {                                                                                                                  \
        return handler_.Handle(Calls::Name{SESSION_PP_NAMES(__VA_ARGS__)});                                            \
    }
#include "Protocol/Session/SessionMethods.def"

private:
    Handler& handler_;
};

}  // namespace Remote
