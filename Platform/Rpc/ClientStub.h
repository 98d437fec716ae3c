#pragma once
// The client side of the remote-call kit: one ClientStub per
// proxy, holding the proxy's settings and its connection. A call marshals the
// method number and the arguments in declaration order; a two-way call blocks
// until the result or an error arrives (or the remote-call time-out passes),
// a one-way call returns when the request is written (or held: see
// holdOneWayCalls).
//
// Failures throw RCF::Exception; an error raised by the server for a two-way
// call throws RCF::RemoteException. After a failed call that may have left
// the stream out of step (time-out, broken or malformed input) the stub is
// disconnected; with automatic reconnection off the next call fails too,
// until connect() is called again.
//
// A stub may be used by several threads at once: each call's request goes in
// turn, and each two-way call waits for its own answer, matched by call id,
// so a call whose answer the server holds back does not hold the calls made
// meanwhile from other threads (a server answers those first). While calls
// wait, one of them at a time reads the answers for all. A time-out closes
// the connection under every call still waiting on it (they fail too).
// This header stays light: asio, OpenSSL and zlib live in the .cpp files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "Platform/Rpc/Archive.h"
#include "Platform/Rpc/Certificate.h"
#include "Platform/Rpc/Endpoint.h"
#include "Platform/Rpc/Exception.h"

namespace RCF {

enum RemoteCallSemantics { Oneway, Twoway };

enum TransportProtocol { Tp_Unspecified = 0, Tp_Clear = 1, Tp_Ssl = 2 };

// The options of one call: the proxy's default calling semantics, or an
// explicit one (RCF::Twoway / RCF::Oneway convert implicitly).
class CallOptions {
public:
    CallOptions() = default;
    CallOptions(RemoteCallSemantics semantics) : explicit_(true), semantics_(semantics) {}

    bool isExplicit() const noexcept { return explicit_; }
    RemoteCallSemantics getSemantics(RemoteCallSemantics defaultSemantics) const noexcept
    {
        return explicit_ ? semantics_ : defaultSemantics;
    }

private:
    bool explicit_ = false;
    RemoteCallSemantics semantics_ = Twoway;
};

// The default largest incoming message, both sides: 100 MiB.
inline constexpr std::size_t kDefaultMaxIncomingMessageLength = 104857600;

class ClientTransport {
public:
    void setMaxIncomingMessageLength(std::size_t length) noexcept { maxIncoming_ = length; }
    std::size_t getMaxIncomingMessageLength() const noexcept { return maxIncoming_; }

private:
    std::size_t maxIncoming_ = kDefaultMaxIncomingMessageLength;
};

class ClientStub {
public:
    ClientStub(std::string interfaceName, TcpEndpoint endpoint);
    ~ClientStub();
    ClientStub(const ClientStub&) = delete;
    ClientStub& operator=(const ClientStub&) = delete;

    const std::string& getInterfaceName() const noexcept;
    const TcpEndpoint& getEndpoint() const noexcept;

    // Time-outs in milliseconds; 0 means no limit. Defaults: connect 2000,
    // remote call 10000.
    void setConnectTimeoutMs(unsigned ms);
    unsigned getConnectTimeoutMs() const;
    void setRemoteCallTimeoutMs(unsigned ms);
    unsigned getRemoteCallTimeoutMs() const;
    // Kept for the caller's log; this kit's server sends no ping-backs, so a
    // long call is bounded by the remote-call time-out alone.
    void setPingBackIntervalMs(int ms);
    int getPingBackIntervalMs() const;
    // When on (the default), a call on a stub that is not connected connects
    // first; when off, it fails with RcfError_NotConnected once the stub has
    // been connected before (the first call still connects).
    void setAutoReconnect(bool autoReconnect);
    bool getAutoReconnect() const;
    void setTransportProtocol(TransportProtocol protocol);
    TransportProtocol getTransportProtocol() const;
    void setEnableCompression(bool enable);
    bool getEnableCompression() const;
    void setCertificate(CertificatePtr certificate);
    CertificatePtr getCertificate() const;
    // The server certificate is verified (chain, validity, purpose "TLS
    // server") against the CA certificates of the client's PEM file, or the
    // system store when the file carries none. On by default: its names must
    // also include the endpoint's address as given (an IP address or a host
    // name).
    void setVerifyServerHostName(bool verify);
    bool getVerifyServerHostName() const;
    void setDefaultCallingSemantics(RemoteCallSemantics semantics);
    RemoteCallSemantics getDefaultCallingSemantics() const;

    void instantiateTransport();
    ClientTransport& getTransport();

    // Opens the TCP connection, runs the TLS handshake when the transport
    // protocol is Tp_Ssl and waits for the server's welcome, all within the
    // connect time-out. A connected stub is disconnected first.
    void connect();
    void disconnect();
    bool isConnected() const;

    // Holds the one-way calls that this thread makes on the stub from now
    // on, framed, until sendHeldCalls(): they then leave in one write (and
    // one TLS record up to its size) rather than one each; a batch larger
    // than 64 KiB in pieces of that size, each within the remote-call
    // time-out (the server takes them in as it serves them). A two-way call
    // this thread makes meanwhile takes the held ones along in its own
    // write, ahead of it. One thread holds at a time: false (nothing held)
    // while another does; another thread's calls go as ever.
    bool holdOneWayCalls();
    // Ends the hold and writes the held calls. Throws as a failed write of
    // theirs would (the connection is closed), also when the connection they
    // were made on was closed meanwhile; they are then all lost, and a
    // one-way call held after that loss throws the same at once.
    void sendHeldCalls();

    // One call: method number, arguments in order. R must be
    // default-constructible; a one-way call of a method with a result yields
    // a default-constructed R.
    template <class R, class... Args>
    R call(const CallOptions& options, int methodId, const Args&... args)
    {
        if constexpr (std::is_void_v<R>) {
            send(options, methodId, nullptr, nullptr, args...);
        } else {
            R result{};
            send(options, methodId, &ReadInto<R>, &result, args...);
            return result;
        }
    }

    // The same call, its result read into result: a list keeps the values
    // that the archive can read over (a caller that polls reuses them). A
    // one-way call leaves result as it was.
    template <class R, class... Args>
    void callInto(R& result, const CallOptions& options, int methodId, const Args&... args)
    {
        send(options, methodId, &ReadInto<R>, &result, args...);
    }

private:
    using Writer = void (*)(SF::Archive& out, const void* arguments);
    using Reader = void (*)(SF::Archive& in, void* result);

    template <class R>
    static void ReadInto(SF::Archive& in, void* result)
    {
        in&* static_cast<R*>(result);
    }

    template <class... Args>
    void send(const CallOptions& options, int methodId, Reader read, void* result, const Args&... args)
    {
        const std::tuple<const Args&...> arguments(args...);
        const Writer write = [](SF::Archive& out, const void* p) {
            std::apply([&out](const auto&... a) { ((out & a), ...); },
                       *static_cast<const std::tuple<const Args&...>*>(p));
        };
        const bool twoWay = options.getSemantics(getDefaultCallingSemantics()) == Twoway;
        invoke(methodId, twoWay, write, &arguments, read, result);
    }

    // Sends the call, its arguments written by write; for a two-way call
    // reads the result with read (none: the reply must hold no result bytes).
    // A reply that cannot be read disconnects.
    void invoke(int methodId, bool twoWay, Writer write, const void* arguments, Reader read, void* result);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace RCF
