#pragma once
// The server side of the remote-call kit: accepts TCP connections (TLS with a
// required client certificate by default), sends each a welcome, reads
// requests, hands each call to the dispatcher bound to its interface name and
// sends back the result or the error text (two-way calls only).
//
// One thread accepts; every connection has its own thread, so a dispatcher
// may block (a scripted stall) without holding up other connections. A
// dispatcher may also hold a two-way call's answer back for a while
// (holdReplyFor): the connection goes on reading and answering the requests
// that follow, and sends the held answer when it is due, so a peer that
// matches answers by call id sees a later call answered first. At most
// kMaxHeldReplies answers are held per connection; at that bound the
// connection reads on only once the earliest has gone. A read takes in
// what has arrived (several requests, or part of one): every whole request
// in it is served before the connection reads again. stop()
// (also run by the destructor) wakes sleeping calls, closes every
// connection and joins every thread; nothing outlives the server.
//
// A peer cannot hold the server: the number of connections is capped (at
// the cap a peer that has not yet authenticated gives way to the new one,
// else the new one is closed at once), the TLS handshake must finish within the
// handshake time-out, and a request frame once begun must keep arriving (the
// frame time-out without progress ends the connection). When accepting
// fails (no descriptor left) the server backs off and logs one warning per
// episode.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Rpc/Archive.h"
#include "Platform/Rpc/ClientStub.h"
#include "Platform/Rpc/Endpoint.h"
#include "Platform/Rpc/Exception.h"

namespace RCF {

class RcfServer;

// One accepted connection.
class ServerSession {
public:
    std::uint64_t getId() const noexcept { return id_; }
    // The common name of the client certificate; empty without TLS.
    const std::string& getPeerCommonName() const noexcept { return peerCommonName_; }
    const std::string& getPeerAddress() const noexcept { return peerAddress_; }

    // State the dispatcher keeps per connection.
    template <class T>
    std::shared_ptr<T> getUserData() const
    {
        std::lock_guard lock(mutex_);
        return std::static_pointer_cast<T>(userData_);
    }
    void setUserData(std::shared_ptr<void> data)
    {
        std::lock_guard lock(mutex_);
        userData_ = std::move(data);
    }

    // Asks the server to close the connection once the current call is done.
    void close() noexcept { closeRequested_ = true; }
    bool isCloseRequested() const noexcept { return closeRequested_; }

private:
    friend class RcfServer;
    std::uint64_t id_ = 0;
    std::string peerCommonName_;
    std::string peerAddress_;
    mutable std::mutex mutex_;
    std::shared_ptr<void> userData_;
    std::atomic<bool> closeRequested_{false};
};

// One call being served. in() reads the arguments; out() writes the result
// of a two-way call. Throwing RCF::RemoteException or any std::exception
// from the dispatcher sends its text back as the call's error.
class ServerCall {
public:
    // The reply is written into replyBuffer, after what it holds already (the
    // connection's buffer, reused from call to call).
    ServerCall(RcfServer& server, ServerSession& session, std::string interfaceName, int methodId, std::uint32_t callId,
               bool oneWay, bool compressed, const char* args, std::size_t argsSize, std::string& replyBuffer);
    ServerCall(const ServerCall&) = delete;
    ServerCall& operator=(const ServerCall&) = delete;

    const std::string& getInterfaceName() const noexcept { return interfaceName_; }
    int getMethodId() const noexcept { return methodId_; }
    std::uint32_t getCallId() const noexcept { return callId_; }
    bool isOneWay() const noexcept { return oneWay_; }
    // Whether the client uses compression (and gets compressed replies).
    bool isCompressed() const noexcept { return compressed_; }
    // The size of the call's arguments as received (decompressed).
    std::size_t getArgumentSize() const noexcept { return argsSize_; }
    ServerSession& getSession() noexcept { return session_; }

    SF::Archive& in() noexcept { return in_; }
    SF::Archive& out() noexcept { return out_; }

    // Replies with an error instead of the result (two-way calls).
    void setError(const std::string& text, int errorId = RcfError_Server);

    // Fault injection for test servers.
    // The frame that would be sent now (result or error, as set so far).
    std::string encodeReplyFrame() const;
    // Sends these bytes instead of the reply, then closes the connection when
    // closeAfter is set.
    void sendRawInstead(std::string bytes, bool closeAfter);
    // Sends nothing and closes the connection.
    void dropConnection();
    // Sleeps; returns false early when the server stops.
    bool sleepFor(std::chrono::milliseconds duration);
    // Sends the answer of this two-way call only after duration, while the
    // connection serves the requests that follow (no effect on a one-way
    // call, which has no answer).
    void holdReplyFor(std::chrono::milliseconds duration) noexcept { holdFor_ = duration; }
    std::chrono::milliseconds getReplyHold() const noexcept { return holdFor_; }

    // What the server does after the dispatcher returned.
    enum class Reply { Normal, Raw, Drop };
    Reply getReplyKind() const noexcept { return reply_; }
    const std::string& getRawBytes() const noexcept { return raw_; }
    bool closeAfterRaw() const noexcept { return closeAfterRaw_; }
    bool hasError() const noexcept { return hasError_; }
    // The server's: completes the reply message in the reply buffer (its
    // header, or the error in place of the result).
    void completeReply();

private:
    RcfServer& server_;
    ServerSession& session_;
    std::string interfaceName_;
    int methodId_;
    std::uint32_t callId_;
    bool oneWay_;
    bool compressed_;
    std::size_t argsSize_;
    SF::Archive in_;
    std::string& outBuffer_;
    std::size_t messageAt_;  // where the reply message starts in outBuffer_
    SF::Archive out_;
    bool hasError_ = false;
    int errorId_ = 0;
    std::string errorText_;
    Reply reply_ = Reply::Normal;
    std::string raw_;
    bool closeAfterRaw_ = false;
    std::chrono::milliseconds holdFor_{0};
};

// The call the current thread is serving, or nullptr.
ServerCall* getCurrentServerCall() noexcept;

using Dispatcher = std::function<void(ServerCall&)>;

class RcfServer {
public:
    // The most answers one connection holds back at a time.
    static constexpr std::size_t kMaxHeldReplies = 16;

    // Port 0 picks a free port; getPort() tells which after start().
    explicit RcfServer(TcpEndpoint endpoint);
    ~RcfServer();
    RcfServer(const RcfServer&) = delete;
    RcfServer& operator=(const RcfServer&) = delete;

    // Settings, before start(). Tp_Ssl (the default) needs a certificate.
    void setTransportProtocol(TransportProtocol protocol);
    // The server's PEM file: its certificate, its key (encrypted with the pass
    // phrase or not) and optionally its chain.
    void setCertificate(std::shared_ptr<PemCertificate> certificate);
    // A PEM file of the CA certificates that client certificates must chain
    // to; the only ones trusted for them (CA certificates in the server's own
    // file only complete its chain).
    void setCaCertificateFile(std::string path);
    // On by default: a client without a valid certificate is refused.
    void setClientCertificateRequired(bool required);
    void setMaxIncomingMessageLength(std::size_t length);
    // Limits on peers (defaults: 256 connections, 10 s, 30 s); a time-out of
    // 0 means none.
    void setMaxConnections(std::size_t count);
    void setHandshakeTimeout(std::chrono::milliseconds timeout);
    void setFrameTimeout(std::chrono::milliseconds timeout);
    // What requests being read and decoded may take in memory together,
    // across connections (default 512 MiB); a request waits for its share
    // (at most the frame time-out, then its connection ends).
    void setMemoryBudget(std::size_t bytes);

    void bind(const std::string& interfaceName, Dispatcher dispatcher);
    // Called on the connection's thread when a connection has been accepted
    // (after the handshake) and when it ends.
    void setOnSessionStart(std::function<void(ServerSession&)> callback);
    void setOnSessionEnd(std::function<void(ServerSession&)> callback);

    // Opens the port and starts accepting; throws RCF::Exception when the
    // port (outside 0 to 65535, or taken) or the certificate cannot be used.
    void start();
    void stop();
    bool isStarted() const;
    int getPort() const;

    // Fault injection: refusing closes the listening port (connects are
    // refused) and reopens it on the same port when turned off;
    // accept-then-drop closes each new connection right after accepting it.
    void setRefuseConnections(bool refuse);
    void setDropOnAccept(bool drop);
    // The threads of the next count connections fail to start, as when the
    // system refuses a thread.
    void setFailConnectionThreads(int count);
    // Closes every open connection now.
    void closeAllConnections();
    std::size_t getConnectionCount() const;
    // Whether the session's connection is gone: ended, or its peer has shut
    // its end (then it is closed now, whatever its thread is doing). True
    // for a session the server does not hold.
    bool closeIfPeerGone(std::uint64_t sessionId);

    // Internal: waits until the duration passed or the server stops.
    bool sleepFor(std::chrono::milliseconds duration);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace RCF
