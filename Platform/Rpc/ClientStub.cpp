#include "Platform/Rpc/ClientStub.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <mutex>
#include <optional>

#include "Platform/Rpc/Detail/Tls.h"
#include "Platform/Rpc/Detail/Wire.h"
#include "Platform/Rpc/Init.h"

namespace RCF {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

// A point in time by which an operation must be done; none means no limit.
struct Deadline {
    std::optional<Clock::time_point> at;
    static Deadline after(unsigned ms)
    {
        Deadline d;
        if (ms > 0)
            d.at = Clock::now() + std::chrono::milliseconds(ms);
        return d;
    }
};

constexpr std::size_t kClientReadChunk = 1 << 20;

}  // namespace

struct ClientStub::Impl {
    std::string interfaceName;
    TcpEndpoint endpoint;
    unsigned connectTimeoutMs = 2000;
    unsigned callTimeoutMs = 10000;
    int pingBackIntervalMs = 0;
    bool autoReconnect = true;
    TransportProtocol protocol = Tp_Unspecified;
    bool compression = false;
    CertificatePtr certificate;
    bool verifyHostName = true;
    RemoteCallSemantics defaultSemantics = Twoway;
    std::optional<ClientTransport> transport;

    mutable std::recursive_mutex mutex;

    asio::io_context io;
    std::unique_ptr<asio::ssl::context> sslContext;
    std::unique_ptr<tcp::socket> socket;  // clear transport
    std::unique_ptr<asio::ssl::stream<tcp::socket>> ssl;  // TLS transport
    bool connected = false;
    bool everConnected = false;
    std::uint32_t nextCallId = 1;
    // The frames' buffers and zlib streams, reused from call to call.
    detail::FrameCodec codec;

    std::size_t maxIncoming() const
    {
        return transport ? transport->getMaxIncomingMessageLength() : kDefaultMaxIncomingMessageLength;
    }

    tcp::socket& lowest() { return ssl ? ssl->next_layer() : *socket; }

    // Closes the socket at once (no TLS close_notify round trip) and forgets
    // the connection.
    void closeNow() noexcept
    {
        error_code ignored;
        if (ssl || socket) {
            tcp::socket& s = lowest();
            if (s.is_open()) {
                s.shutdown(tcp::socket::shutdown_both, ignored);
                s.close(ignored);
            }
        }
        // Let aborted handlers run before the stream objects go away.
        io.restart();
        io.run();
        ssl.reset();
        socket.reset();
        sslContext.reset();
        connected = false;
    }

    // Runs the io_context until done is set or the deadline passes. On the
    // deadline the connection is closed and the error thrown.
    void runUntil(const bool& done, const Deadline& deadline, int timeoutId, const std::string& timeoutText)
    {
        io.restart();
        if (deadline.at) {
            io.run_until(*deadline.at);
        } else {
            io.run();
        }
        if (!done) {
            closeNow();
            throw Exception(timeoutText, timeoutId);
        }
    }

    template <class Buffer>
    void writeAll(const Buffer& buffer, const Deadline& deadline)
    {
        bool done = false;
        error_code result;
        auto handler = [&](const error_code& ec, std::size_t) {
            result = ec;
            done = true;
        };
        if (ssl) {
            asio::async_write(*ssl, buffer, handler);
        } else {
            asio::async_write(*socket, buffer, handler);
        }
        runUntil(done, deadline, RcfError_CallTimeout,
                 "Remote call time-out of " + std::to_string(callTimeoutMs) + " ms passed while sending");
        if (result) {
            closeNow();
            throw Exception("Cannot send to " + endpoint.asString() + ": " + result.message(),
                            RcfError_ConnectionClosed);
        }
    }

    void readExact(void* data, std::size_t size, const Deadline& deadline, int timeoutId,
                   const std::string& timeoutText)
    {
        bool done = false;
        error_code result;
        auto handler = [&](const error_code& ec, std::size_t) {
            result = ec;
            done = true;
        };
        auto buffer = asio::buffer(data, size);
        if (ssl) {
            asio::async_read(*ssl, buffer, handler);
        } else {
            asio::async_read(*socket, buffer, handler);
        }
        runUntil(done, deadline, timeoutId, timeoutText);
        if (result) {
            closeNow();
            const bool closed = result == asio::error::eof || result == asio::ssl::error::stream_truncated ||
                result == asio::error::connection_reset;
            throw Exception(closed ? "Connection closed by " + endpoint.asString()
                                   : "Cannot receive from " + endpoint.asString() + ": " + result.message(),
                            RcfError_ConnectionClosed);
        }
    }

    // Reads one frame and returns its message (valid until the next read).
    // The frame's declared length is checked against the limit before
    // anything is allocated, and the payload buffer grows as the bytes arrive.
    std::string_view readMessage(const Deadline& deadline, int timeoutId, const std::string& timeoutText)
    {
        unsigned char prefix[4];
        readExact(prefix, sizeof prefix, deadline, timeoutId, timeoutText);
        std::uint32_t length = 0;
        try {
            length = detail::DecodeFrameLength(prefix, maxIncoming());
        } catch (...) {
            closeNow();
            throw;
        }
        std::string& payload = codec.Payload();
        payload.clear();
        while (payload.size() < length) {
            std::size_t chunk = std::min<std::size_t>(kClientReadChunk, length - payload.size());
            std::size_t old = payload.size();
            payload.resize(old + chunk);
            readExact(payload.data() + old, chunk, deadline, timeoutId, timeoutText);
        }
        bool compressed = false;
        try {
            return codec.DecodePayload(maxIncoming(), compressed);
        } catch (...) {
            closeNow();
            throw;
        }
    }

    void loadTls()
    {
        auto pem = std::dynamic_pointer_cast<PemCertificate>(certificate);
        if (!pem)
            throw Exception("Cannot load certificate file: no PEM certificate set", RcfError_CertificateLoad);
        auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        SSL_CTX* native = ctx->native_handle();
        detail::ConfigureContext(native);
        // The CA certificates of the login's file are the ones trusted; the
        // system store only when the file carries none.
        if (detail::LoadPemIdentity(native, pem->getPath(), pem->getPassword(), true) == 0)
            detail::AddSystemTrust(native);  // its absence is not fatal
        ctx->set_verify_mode(asio::ssl::verify_peer);
        sslContext = std::move(ctx);
    }

    void connect()
    {
        if (connected || socket || ssl)
            closeNow();
        if (!isInitialised())
            throw Exception("RCF::init() has not been called", RcfError_NotInitialised);

        if (protocol == Tp_Ssl)
            loadTls();  // the certificate file is read here (error 22)

        const Deadline deadline = Deadline::after(connectTimeoutMs);
        const std::string where = endpoint.asString();
        const std::string timeoutText =
            "Connect time-out of " + std::to_string(connectTimeoutMs) + " ms passed connecting to " + where;
        if (endpoint.getPort() <= 0 || endpoint.getPort() > 65535) {
            throw Exception("Invalid port in endpoint " + where, RcfError_ConnectFailed);
        }

        // Resolve: a numeric address directly, a name through the resolver.
        std::vector<tcp::endpoint> targets;
        error_code ec;
        auto address = asio::ip::make_address(endpoint.getIp(), ec);
        const bool isName = ec.failed();
        if (!isName) {
            targets.emplace_back(address, static_cast<unsigned short>(endpoint.getPort()));
        } else {
            tcp::resolver resolver(io);
            bool done = false;
            error_code result;
            resolver.async_resolve(endpoint.getIp(), std::to_string(endpoint.getPort()),
                                   [&](const error_code& e, tcp::resolver::results_type r) {
                                       result = e;
                                       for (const auto& entry : r)
                                           targets.push_back(entry.endpoint());
                                       done = true;
                                   });
            io.restart();
            if (deadline.at)
                io.run_until(*deadline.at);
            else
                io.run();
            if (!done) {
                resolver.cancel();
                io.restart();
                io.run();
                throw Exception(timeoutText, RcfError_ConnectTimeout);
            }
            if (result || targets.empty()) {
                throw Exception("Cannot resolve " + endpoint.getIp() + ": " + result.message(), RcfError_ConnectFailed);
            }
        }

        if (sslContext) {
            ssl = std::make_unique<asio::ssl::stream<tcp::socket>>(io, *sslContext);
        } else {
            socket = std::make_unique<tcp::socket>(io);
        }
        {
            bool done = false;
            error_code result;
            asio::async_connect(lowest(), targets, [&](const error_code& e, const tcp::endpoint&) {
                result = e;
                done = true;
            });
            runUntil(done, deadline, RcfError_ConnectTimeout, timeoutText);
            if (result) {
                closeNow();
                throw Exception("Cannot connect to " + where + ": " + result.message(), RcfError_ConnectFailed);
            }
            lowest().set_option(tcp::no_delay(true), ec);
        }
        if (ssl) {
            if (verifyHostName) {
                try {
                    detail::VerifyPeerName(ssl->native_handle(), endpoint.getIp());
                } catch (const Exception&) {
                    closeNow();
                    throw;
                }
            }
            if (isName) {
                // A name: send it as SNI (an address is never sent as SNI).
                SSL_set_tlsext_host_name(ssl->native_handle(), endpoint.getIp().c_str());
            }
            bool done = false;
            error_code result;
            ssl->async_handshake(asio::ssl::stream_base::client, [&](const error_code& e) {
                result = e;
                done = true;
            });
            runUntil(done, deadline, RcfError_ConnectTimeout, timeoutText);
            if (result) {
                std::string text = detail::HandshakeFailureText(
                    ssl->native_handle(), "TLS handshake with " + where + " failed: " + result.message());
                closeNow();
                throw Exception(text, RcfError_Tls);
            }
        }
        // The server's welcome: only an accepted connection gets it (with
        // TLS 1.3 a refused client certificate shows here, not in the
        // handshake).
        const std::string_view welcome = readMessage(deadline, RcfError_ConnectTimeout, timeoutText);
        try {
            SF::Archive ar(welcome.data(), welcome.size());
            std::uint8_t kind = 0, version = 0;
            ar & kind & version;
            if (kind != detail::MsgWelcome)
                throw Exception("Unexpected first message from " + where, RcfError_Protocol);
            if (version != detail::kProtocolVersion) {
                throw Exception("Protocol version " + std::to_string(version) + " of " + where + " is not supported",
                                RcfError_Protocol);
            }
        } catch (const Exception&) {
            closeNow();
            throw;
        }
        connected = true;
        everConnected = true;
    }

    void invoke(int methodId, bool twoWay, Writer write, const void* arguments, Reader read, void* result)
    {
        if (!connected) {
            if (everConnected && !autoReconnect) {
                throw Exception("Not connected to " + endpoint.asString(), RcfError_NotConnected);
            }
            connect();
        }
        const std::uint32_t callId = nextCallId++;
        std::string_view frame;
        {
            std::string& message = codec.BeginMessage();
            SF::Archive ar(message);
            std::uint8_t kind = detail::MsgRequest, version = detail::kProtocolVersion;
            std::uint8_t flags = static_cast<std::uint8_t>((twoWay ? 0 : detail::kRequestOneWay) |
                                                           (compression ? detail::kRequestCompression : 0));
            std::int32_t method = methodId;
            ar & kind & version & callId & flags & interfaceName & method;
            write(ar, arguments);
            frame = codec.FinishFrame(compression);
        }

        const Deadline deadline = Deadline::after(callTimeoutMs);
        writeAll(asio::buffer(frame.data(), frame.size()), deadline);
        if (!twoWay) {
            codec.Trim();
            return;
        }

        const std::string timeoutText = "Remote call time-out of " + std::to_string(callTimeoutMs) +
            " ms passed waiting for the reply of method " + std::to_string(methodId);
        const std::string_view reply = readMessage(deadline, RcfError_CallTimeout, timeoutText);
        SF::Archive ar(reply.data(), reply.size());
        std::uint8_t kind = 0, status = 0;
        std::uint32_t replyId = 0;
        try {
            ar & kind & replyId & status;
            if (kind != detail::MsgResponse || replyId != callId) {
                throw Exception("Unexpected reply from " + endpoint.asString(), RcfError_Protocol);
            }
            if (status == detail::StatusError) {
                std::int32_t errorId = 0;
                std::string text;
                ar & errorId & text;
                ar.ExpectEnd();
                // A certificate that cannot be loaded is the client's own
                // finding; a server cannot report it.
                if (errorId == RcfError_CertificateLoad)
                    errorId = RcfError_Server;
                throw RemoteException(text, errorId);
            }
            if (status != detail::StatusOk)
                throw Exception("Unknown reply status", RcfError_Protocol);
            // The reply frame was complete, so the stream is still in step;
            // a result that cannot be read is the server's fault and the
            // connection goes all the same.
            if (read) {
                SF::Archive in(reply.data() + ar.Position(), reply.size() - ar.Position());
                read(in, result);
                in.ExpectEnd();
            } else if (ar.Position() != reply.size()) {
                throw Exception("Unexpected result bytes in the reply of a method without result",
                                RcfError_Serialization);
            }
        } catch (const RemoteException&) {
            codec.Trim();
            throw;  // the stream is in step; the connection stays
        } catch (const Exception&) {
            closeNow();
            throw;
        }
        codec.Trim();
    }
};

ClientStub::ClientStub(std::string interfaceName, TcpEndpoint endpoint) : impl_(std::make_unique<Impl>())
{
    impl_->interfaceName = std::move(interfaceName);
    impl_->endpoint = std::move(endpoint);
}

ClientStub::~ClientStub()
{
    std::lock_guard lock(impl_->mutex);
    impl_->closeNow();
}

const std::string& ClientStub::getInterfaceName() const noexcept
{
    return impl_->interfaceName;
}
const TcpEndpoint& ClientStub::getEndpoint() const noexcept
{
    return impl_->endpoint;
}

#define RCF_STUB_SETTING(Type, Name, member)                                                                           \
    void ClientStub::set##Name(Type value)                                                                             \
    {                                                                                                                  \
        std::lock_guard lock(impl_->mutex);                                                                            \
        impl_->member = value;                                                                                         \
    }                                                                                                                  \
    Type ClientStub::get##Name() const                                                                                 \
    {                                                                                                                  \
        std::lock_guard lock(impl_->mutex);                                                                            \
        return impl_->member;                                                                                          \
    }

RCF_STUB_SETTING(unsigned, ConnectTimeoutMs, connectTimeoutMs)
RCF_STUB_SETTING(unsigned, RemoteCallTimeoutMs, callTimeoutMs)
RCF_STUB_SETTING(int, PingBackIntervalMs, pingBackIntervalMs)
RCF_STUB_SETTING(bool, AutoReconnect, autoReconnect)
RCF_STUB_SETTING(TransportProtocol, TransportProtocol, protocol)
RCF_STUB_SETTING(bool, EnableCompression, compression)
RCF_STUB_SETTING(CertificatePtr, Certificate, certificate)
RCF_STUB_SETTING(bool, VerifyServerHostName, verifyHostName)
RCF_STUB_SETTING(RemoteCallSemantics, DefaultCallingSemantics, defaultSemantics)
#undef RCF_STUB_SETTING

void ClientStub::instantiateTransport()
{
    std::lock_guard lock(impl_->mutex);
    if (!impl_->transport)
        impl_->transport.emplace();
}

ClientTransport& ClientStub::getTransport()
{
    std::lock_guard lock(impl_->mutex);
    if (!impl_->transport)
        impl_->transport.emplace();
    return *impl_->transport;
}

void ClientStub::connect()
{
    std::lock_guard lock(impl_->mutex);
    impl_->connect();
}

void ClientStub::disconnect()
{
    std::lock_guard lock(impl_->mutex);
    impl_->closeNow();
}

bool ClientStub::isConnected() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->connected;
}

void ClientStub::invoke(int methodId, bool twoWay, Writer write, const void* arguments, Reader read, void* result)
{
    std::lock_guard lock(impl_->mutex);
    impl_->invoke(methodId, twoWay, write, arguments, read, result);
}

}  // namespace RCF
