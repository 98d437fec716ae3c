#pragma once
// The calls SimServer records: the argument records of the session interface
// (one struct per method with its decoded arguments, Remote::Calls), gathered
// in a variant whose index is the method number.
#include <chrono>
#include <cstdint>
#include <string>

#include "Protocol/Session/SessionCalls.h"

namespace SimServer {

namespace Calls = Remote::Calls;
using CallArgs = Remote::SessionCall;

// One call as the server received it.
struct RecordedCall {
    std::uint64_t SessionId = 0;
    // The login name of the session when the call arrived; empty before a
    // successful login.
    std::string User;
    // The common name of the client certificate.
    std::string CertificateName;
    bool LoggedIn = false;
    CallArgs Args;
    std::chrono::steady_clock::time_point ReceivedAt;
    // The size of the call's arguments on the wire.
    std::size_t WireSize = 0;

    int MethodId() const noexcept { return static_cast<int>(Args.index()); }
    std::string_view MethodName() const noexcept { return Remote::SessionMethodName(MethodId()); }
    template <class T>
    const T* As() const noexcept
    {
        return std::get_if<T>(&Args);
    }
};

// "PlaceOrder(account="A1", ticker="SiZ5", price=12.345679, ...)".
std::string Describe(const CallArgs& args);

}  // namespace SimServer
