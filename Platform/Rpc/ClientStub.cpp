#include "Platform/Rpc/ClientStub.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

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
// The held calls are written in pieces of this size, each within a call
// time-out of its own (the server's read-ahead: it serves what one piece
// brings before it reads the next).
constexpr std::size_t kHeldWritePiece = 64 << 10;

// The first non-empty buffer of a sequence (an empty one when there is none).
template <class Buffer, class Buffers>
Buffer FirstOf(const Buffers& buffers)
{
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
        Buffer b(*it);
        if (b.size() > 0)
            return b;
    }
    return Buffer();
}

// The connection's socket, and the lower layer of its TLS stream. Connecting
// and the TLS handshake run as asynchronous operations on the stub's
// io_context; once connected the socket blocks, and a call's reads and writes
// are plain blocking system calls, as many as the bytes need (a read takes
// all that has arrived, up to the buffer). Each is bounded by the operation's
// deadline through the socket's receive and send time-outs, which are set
// only when what they hold would not end near the deadline: a connection's
// calls of one time-out set them once, not once per call.
class TimedSocket {
public:
    using lowest_layer_type = tcp::socket::lowest_layer_type;
    using executor_type = tcp::socket::executor_type;

    explicit TimedSocket(asio::io_context& io) : socket_(io) {}

    executor_type get_executor() noexcept { return socket_.get_executor(); }
    lowest_layer_type& lowest_layer() noexcept { return socket_.lowest_layer(); }
    const lowest_layer_type& lowest_layer() const noexcept { return socket_.lowest_layer(); }

    template <class Buffers, class Token>
    decltype(auto) async_read_some(const Buffers& buffers, Token&& token)
    {
        return socket_.async_read_some(buffers, std::forward<Token>(token));
    }
    template <class Buffers, class Token>
    decltype(auto) async_write_some(const Buffers& buffers, Token&& token)
    {
        return socket_.async_write_some(buffers, std::forward<Token>(token));
    }

    // From asynchronous to blocking operation (asio leaves a socket
    // non-blocking after its asynchronous operations).
    void makeBlocking(error_code& ec) { socket_.non_blocking(false, ec); }

    // The deadline of the reads and writes that follow.
    void setDeadline(const Deadline& deadline) noexcept
    {
        deadline_ = deadline;
        timedOut_ = false;
    }
    // Whether the last operation failed because its deadline passed.
    bool timedOut() const noexcept { return timedOut_; }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, error_code& ec)
    {
        const auto b = FirstOf<asio::mutable_buffer>(buffers);
        return transfer(SO_RCVTIMEO, receiveArmed_, b.size(), ec,
                        [&] { return ::recv(socket_.native_handle(), b.data(), b.size(), 0); });
    }

    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, error_code& ec)
    {
        const auto b = FirstOf<asio::const_buffer>(buffers);
        return transfer(SO_SNDTIMEO, sendArmed_, b.size(), ec,
                        [&] { return ::send(socket_.native_handle(), b.data(), b.size(), MSG_NOSIGNAL); });
    }

private:
    // A socket time-out this close to the time left is kept: a blocking call
    // ends at most this long after its deadline.
    static constexpr std::int64_t kSlackUs = 5000;

    template <class Io>
    std::size_t transfer(int option, std::int64_t& armed, std::size_t size, error_code& ec, Io io)
    {
        ec = {};
        if (size == 0)
            return 0;
        for (;;) {
            if (!bound(option, armed, ec))
                return 0;
            const ssize_t n = io();
            if (n > 0)
                return static_cast<std::size_t>(n);
            if (n == 0) {
                ec = asio::error::eof;  // only a read returns 0 for a non-empty buffer
                return 0;
            }
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                armed = -1;  // it ran out before the deadline: set it to the time left
                continue;
            }
            if (error == EINTR)
                continue;
            ec = error_code(error, asio::error::get_system_category());
            return 0;
        }
    }

    // Bounds the next blocking call of the kind option names by the
    // deadline; false (timed out, or the option could not be set) when not.
    bool bound(int option, std::int64_t& armed, error_code& ec)
    {
        std::int64_t want = 0;  // no limit
        if (deadline_.at) {
            const std::int64_t left =
                std::chrono::duration_cast<std::chrono::microseconds>(*deadline_.at - Clock::now()).count();
            if (left <= 0) {
                timedOut_ = true;
                ec = asio::error::timed_out;
                return false;
            }
            if (armed > 0 && armed >= left - kSlackUs && armed <= left + kSlackUs)
                return true;
            want = left;
        } else if (armed == 0) {
            return true;
        }
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(want / 1000000);
        tv.tv_usec = static_cast<suseconds_t>(want % 1000000);
        if (::setsockopt(socket_.native_handle(), SOL_SOCKET, option, &tv, sizeof tv) != 0) {
            ec = error_code(errno, asio::error::get_system_category());
            return false;
        }
        armed = want;
        return true;
    }

    tcp::socket socket_;
    Deadline deadline_;
    bool timedOut_ = false;
    // The receive and send time-outs the socket holds, in microseconds; 0 no
    // limit, -1 not known.
    std::int64_t receiveArmed_ = -1;
    std::int64_t sendArmed_ = -1;
};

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

    // Guards everything here. The connection's reads and writes run with it
    // released, by the one thread that holds the I/O turn (ioBusy); so a
    // thread waiting for its answer does not keep another from sending.
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool ioBusy = false;
    int sendersWaiting = 0;  // threads waiting for the turn to send: they go before a reader
    // The two-way calls sent and not yet answered, and the answers read for
    // them (by whichever thread read), by call id.
    std::set<std::uint32_t> awaited;
    std::map<std::uint32_t, std::string> answers;
    // Counts the connections closed; a call waits on the one it was sent on.
    std::uint64_t generation = 0;
    // The one-way calls held by the thread that holds (holdOneWayCalls),
    // framed in their order, for the connection they were made on; and the
    // failure of a write that took them along, for sendHeldCalls to report.
    std::optional<std::thread::id> holder;
    std::string held;
    std::uint64_t heldOn = 0;
    std::optional<Exception> heldFailure;
    // Why the last connection was closed, for the calls that waited on it.
    std::string lostText = "Connection closed";
    int lostId = RcfError_ConnectionClosed;

    asio::io_context io;
    std::unique_ptr<asio::ssl::context> sslContext;
    std::unique_ptr<TimedSocket> socket;  // clear transport
    std::unique_ptr<asio::ssl::stream<TimedSocket>> ssl;  // TLS transport
    bool connected = false;
    bool everConnected = false;
    std::uint32_t nextCallId = 1;
    // The frames' buffers and zlib streams, reused from call to call (by the
    // thread holding the I/O turn).
    detail::FrameCodec codec;
    // The storage of the last answer read, taken by the next one: a stream
    // of polls does not take a block for each answer.
    std::string spareAnswer;
    // What one answer's result left over for the next to read over (packets
    // of a poll's list that the next poll's list holds fewer of).
    SF::ReadSpares spares;

    std::size_t maxIncoming() const
    {
        return transport ? transport->getMaxIncomingMessageLength() : kDefaultMaxIncomingMessageLength;
    }

    TimedSocket& timed() { return ssl ? ssl->next_layer() : *socket; }
    TimedSocket::lowest_layer_type& lowest() { return timed().lowest_layer(); }

    // Waits for the I/O turn (the lock held).
    void takeTurn(std::unique_lock<std::mutex>& lock)
    {
        ++sendersWaiting;
        changed.wait(lock, [this] { return !ioBusy; });
        --sendersWaiting;
        ioBusy = true;
    }
    void giveTurn()
    {
        ioBusy = false;
        changed.notify_all();
    }

    // Closes the socket at once (no TLS close_notify round trip) and forgets
    // the connection; the calls still waiting on it fail with this reason.
    // An answer already read whole stays filed: its call gets it (each call
    // takes its own answer, so none is left behind). With the lock and the
    // I/O turn held.
    void closeNow(const std::string& why = "Connection closed", int errorId = RcfError_ConnectionClosed) noexcept
    {
        error_code ignored;
        if (ssl || socket) {
            auto& s = lowest();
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
        if (connected || !awaited.empty()) {
            ++generation;
            lostText = why;
            lostId = errorId;
        }
        connected = false;
        changed.notify_all();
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

    // The reads and writes below throw on failure and leave the closing to
    // the caller (which retakes the lock first).
    void writeAll(asio::const_buffer buffer, const Deadline& deadline, unsigned timeoutMs)
    {
        error_code result;
        timed().setDeadline(deadline);
        if (ssl) {
            asio::write(*ssl, buffer, result);
        } else {
            asio::write(*socket, buffer, result);
        }
        if (timed().timedOut()) {
            throw Exception("Remote call time-out of " + std::to_string(timeoutMs) + " ms passed while sending",
                            RcfError_CallTimeout);
        }
        if (result) {
            throw Exception("Cannot send to " + endpoint.asString() + ": " + result.message(),
                            RcfError_ConnectionClosed);
        }
    }

    // Writes held calls: piece by piece, each within the time-out. A peer
    // serves each request before it reads on, so a large batch is taken in
    // at the pace of its serving; one deadline for all of it would fail
    // calls that each go in time. Returns the last piece's deadline.
    Deadline writeHeld(std::string_view bytes, unsigned timeoutMs)
    {
        Deadline deadline;
        do {
            const std::string_view piece = bytes.substr(0, kHeldWritePiece);
            deadline = Deadline::after(timeoutMs);
            writeAll(asio::buffer(piece.data(), piece.size()), deadline, timeoutMs);
            bytes.remove_prefix(piece.size());
        } while (!bytes.empty());
        return deadline;
    }

    [[noreturn]] void throwReadFailure(const error_code& result)
    {
        const bool closed = result == asio::error::eof || result == asio::ssl::error::stream_truncated ||
            result == asio::error::connection_reset;
        throw Exception(closed ? "Connection closed by " + endpoint.asString()
                               : "Cannot receive from " + endpoint.asString() + ": " + result.message(),
                        RcfError_ConnectionClosed);
    }

    void readExact(void* data, std::size_t size, const Deadline& deadline, int timeoutId,
                   const std::string& timeoutText)
    {
        error_code result;
        timed().setDeadline(deadline);
        auto buffer = asio::buffer(data, size);
        if (ssl) {
            asio::read(*ssl, buffer, result);
        } else {
            asio::read(*socket, buffer, result);
        }
        if (timed().timedOut())
            throw Exception(timeoutText, timeoutId);
        if (result)
            throwReadFailure(result);
    }

    // Reads the first byte of a frame if one arrives by `until`; false when
    // none did (the connection stays as it was).
    bool readFirstByte(unsigned char& first, const Deadline& until)
    {
        error_code result;
        timed().setDeadline(until);
        auto buffer = asio::buffer(&first, 1);
        const std::size_t got = ssl ? asio::read(*ssl, buffer, result) : asio::read(*socket, buffer, result);
        if (got == 1)
            return true;
        if (timed().timedOut())
            return false;
        throwReadFailure(result);
    }

    // Reads the rest of a frame whose first byte is read and returns its
    // message (valid until the next read). The frame's declared length is
    // checked against the limit before anything is allocated, and the
    // payload buffer grows as the bytes arrive.
    std::string_view readMessage(unsigned char first, const Deadline& deadline, int timeoutId,
                                 const std::string& timeoutText)
    {
        unsigned char prefix[4] = {first};
        readExact(prefix + 1, sizeof prefix - 1, deadline, timeoutId, timeoutText);
        const std::uint32_t length = detail::DecodeFrameLength(prefix, maxIncoming());
        std::string& payload = codec.Payload();
        payload.clear();
        while (payload.size() < length) {
            std::size_t chunk = std::min<std::size_t>(kClientReadChunk, length - payload.size());
            std::size_t old = payload.size();
            payload.resize(old + chunk);
            readExact(payload.data() + old, chunk, deadline, timeoutId, timeoutText);
        }
        bool compressed = false;
        return codec.DecodePayload(maxIncoming(), compressed);
    }

    std::string_view readMessage(const Deadline& deadline, int timeoutId, const std::string& timeoutText)
    {
        unsigned char first = 0;
        readExact(&first, 1, deadline, timeoutId, timeoutText);
        return readMessage(first, deadline, timeoutId, timeoutText);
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
            ssl = std::make_unique<asio::ssl::stream<TimedSocket>>(io, *sslContext);
        } else {
            socket = std::make_unique<TimedSocket>(io);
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
        // From here on the connection's reads and writes block, each bounded
        // by its deadline.
        timed().makeBlocking(ec);
        if (ec) {
            closeNow();
            throw Exception("Cannot connect to " + where + ": " + ec.message(), RcfError_ConnectFailed);
        }
        // The server's welcome: only an accepted connection gets it (with
        // TLS 1.3 a refused client certificate shows here, not in the
        // handshake).
        try {
            const std::string_view welcome = readMessage(deadline, RcfError_ConnectTimeout, timeoutText);
            SF::Archive ar(welcome.data(), welcome.size());
            std::uint8_t kind = 0, version = 0;
            ar& kind& version;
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

    // How long the I/O turn is kept while no answer arrives: a thread that
    // wants to send waits no longer than this for a thread that is reading.
    static constexpr unsigned kReadSliceMs = 10;

    // One call, with the lock held on entry and on return. Calls from several
    // threads share the connection: each sends its request in turn and waits
    // for its own answer, matched by call id; while waiting, one of them at a
    // time reads what arrives for all, in short turns that let a call be sent.
    void invoke(std::unique_lock<std::mutex>& lock, int methodId, bool twoWay, Writer write, const void* arguments,
                Reader read, void* result)
    {
        takeTurn(lock);
        std::uint32_t callId = 0;
        std::uint64_t sentOn = 0;
        const unsigned timeoutMs = callTimeoutMs;
        Deadline deadline;
        try {
            if (!connected) {
                if (everConnected && !autoReconnect) {
                    throw Exception("Not connected to " + endpoint.asString(), RcfError_NotConnected);
                }
                connect();
            }
            callId = nextCallId++;
            sentOn = generation;
            std::string_view frame;
            {
                std::string& message = codec.BeginMessage();
                SF::Archive ar(message);
                std::uint8_t kind = detail::MsgRequest, version = detail::kProtocolVersion;
                std::uint8_t flags = static_cast<std::uint8_t>((twoWay ? 0 : detail::kRequestOneWay) |
                                                               (compression ? detail::kRequestCompression : 0));
                std::int32_t method = methodId;
                ar& kind& version& callId& flags& interfaceName& method;
                write(ar, arguments);
                frame = codec.FinishFrame(compression);
            }
            const bool holds = holder == std::this_thread::get_id();
            if (holds && !held.empty() && heldOn != generation) {
                // Made on a connection since closed: they are lost with it.
                heldFailure.emplace(lostText, lostId);
                held.clear();
            }
            if (holds && !twoWay) {
                // Once the hold's calls are lost, the ones that follow them
                // are not sent either.
                if (heldFailure)
                    throw Exception(*heldFailure);
                if (held.empty())
                    heldOn = generation;
                held.append(frame);
                codec.Trim();
                giveTurn();
                return;
            }
            const bool takesHeld = holds && !held.empty();
            if (takesHeld) {
                // The held calls go first, in the same write.
                held.append(frame);
                frame = held;
            }
            deadline = Deadline::after(timeoutMs);
            lock.unlock();
            try {
                if (takesHeld)
                    deadline = writeHeld(frame, timeoutMs);
                else
                    writeAll(asio::buffer(frame.data(), frame.size()), deadline, timeoutMs);
            } catch (const Exception& e) {
                lock.lock();
                closeNow(e.what(), e.GetErrorId());
                if (holds && !held.empty()) {
                    heldFailure = e;
                    held.clear();
                }
                throw;
            }
            lock.lock();
            if (holds)
                held.clear();
            codec.Trim();
        } catch (...) {
            giveTurn();
            throw;
        }
        if (!twoWay) {
            giveTurn();
            return;
        }
        awaited.insert(callId);
        giveTurn();

        const std::string timeoutText = "Remote call time-out of " + std::to_string(timeoutMs) +
            " ms passed waiting for the reply of method " + std::to_string(methodId);
        std::string reply = awaitAnswer(lock, callId, sentOn, deadline, timeoutText);
        // Read, the answer's storage serves the next one (the lock is held
        // on return, however the reading ends).
        struct GiveBack {
            std::string& reply;
            std::string& spare;
            ~GiveBack()
            {
                if (reply.capacity() > spare.capacity() && reply.capacity() <= detail::FrameCodec::kKeepBytes)
                    spare = std::move(reply);
            }
        } giveBack{reply, spareAnswer};
        try {
            readAnswer(reply, read, result);
        } catch (const RemoteException&) {
            throw;  // the stream is in step; the connection stays
        } catch (const Exception& e) {
            // The reply frame was complete, so the stream is still in step;
            // a result that cannot be read is the server's fault and the
            // connection goes all the same.
            takeTurn(lock);
            if (generation == sentOn)
                closeNow(e.what(), e.GetErrorId());
            giveTurn();
            throw;
        }
    }

    std::string awaitAnswer(std::unique_lock<std::mutex>& lock, std::uint32_t callId, std::uint64_t sentOn,
                            const Deadline& deadline, const std::string& timeoutText)
    {
        for (;;) {
            if (const auto it = answers.find(callId); it != answers.end()) {
                std::string reply = std::move(it->second);
                answers.erase(it);
                awaited.erase(callId);
                return reply;
            }
            if (generation != sentOn) {
                awaited.erase(callId);
                throw Exception(lostText, lostId);
            }
            if (deadline.at && Clock::now() >= *deadline.at) {
                // The stream may hold the late answer: the connection goes,
                // and the calls still waiting on it fail.
                awaited.erase(callId);
                takeTurn(lock);
                if (generation == sentOn) {
                    closeNow("Connection closed: the remote-call time-out of another call passed",
                             RcfError_ConnectionClosed);
                }
                giveTurn();
                throw Exception(timeoutText, RcfError_CallTimeout);
            }
            if (!ioBusy && sendersWaiting == 0) {
                ioBusy = true;
                readOne(lock, deadline, timeoutText);
                continue;
            }
            if (deadline.at)
                changed.wait_until(lock, *deadline.at);
            else
                changed.wait(lock);
        }
    }

    // With the I/O turn: reads one answer if one begins within a read slice
    // and files it under its call id; gives the turn back.
    void readOne(std::unique_lock<std::mutex>& lock, const Deadline& deadline, const std::string& timeoutText)
    {
        Deadline slice = Deadline::after(kReadSliceMs);
        if (deadline.at && *deadline.at < *slice.at)
            slice = deadline;
        std::string message = std::move(spareAnswer);
        spareAnswer.clear();
        bool got = false;
        std::optional<Exception> failure;
        lock.unlock();
        try {
            unsigned char first = 0;
            if (readFirstByte(first, slice)) {
                message.assign(readMessage(first, deadline, RcfError_CallTimeout, timeoutText));
                got = true;
            }
        } catch (const Exception& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = Exception(e.what(), RcfError_ConnectionClosed);
        }
        lock.lock();
        if (failure) {
            closeNow(failure->what(), failure->GetErrorId());
        } else if (got) {
            SF::Archive ar(message.data(), message.size());
            std::uint8_t kind = 0;
            std::uint32_t replyId = 0;
            bool known = false;
            try {
                ar& kind& replyId;
                // A second answer to one call is as wrong as one to no call.
                known = kind == detail::MsgResponse && awaited.count(replyId) != 0 && answers.count(replyId) == 0;
            } catch (const Exception&) {}
            if (known)
                answers[replyId] = std::move(message);
            else
                closeNow("Unexpected reply from " + endpoint.asString(), RcfError_Protocol);
        }
        // Nothing filed: the storage stays for the next answer.
        if (message.capacity() > spareAnswer.capacity())
            spareAnswer = std::move(message);
        codec.Trim();
        giveTurn();
    }

    void sendHeldCalls(std::unique_lock<std::mutex>& lock)
    {
        if (holder != std::this_thread::get_id())
            return;  // this thread holds nothing
        holder.reset();
        // Emptied however this ends; a large batch's buffer is let go.
        struct Drop {
            std::string& held;
            std::optional<Exception>& failure;
            ~Drop()
            {
                held.clear();
                if (held.capacity() > detail::FrameCodec::kKeepBytes)
                    std::string().swap(held);
                failure.reset();
            }
        } drop{held, heldFailure};
        if (heldFailure)
            throw Exception(*heldFailure);
        if (held.empty())
            return;
        // Another thread may close the connection while this one waits for
        // the turn: what was closed is seen once the turn is taken.
        takeTurn(lock);
        if (heldOn != generation) {
            giveTurn();
            throw Exception(lostText, lostId);
        }
        const unsigned timeoutMs = callTimeoutMs;
        lock.unlock();
        try {
            writeHeld(held, timeoutMs);
        } catch (const Exception& e) {
            lock.lock();
            closeNow(e.what(), e.GetErrorId());
            giveTurn();
            throw;
        }
        lock.lock();
        giveTurn();
    }

    // Reads the answer's status and result (with the lock held, for the
    // spares).
    void readAnswer(const std::string& reply, Reader read, void* result)
    {
        SF::Archive ar(reply.data(), reply.size());
        std::uint8_t kind = 0, status = 0;
        std::uint32_t replyId = 0;
        ar& kind& replyId& status;
        if (status == detail::StatusError) {
            std::int32_t errorId = 0;
            std::string text;
            ar& errorId& text;
            ar.ExpectEnd();
            // A certificate that cannot be loaded is the client's own
            // finding; a server cannot report it.
            if (errorId == RcfError_CertificateLoad)
                errorId = RcfError_Server;
            throw RemoteException(text, errorId);
        }
        if (status != detail::StatusOk)
            throw Exception("Unknown reply status", RcfError_Protocol);
        if (read) {
            SF::Archive in(reply.data() + ar.Position(), reply.size() - ar.Position());
            in.UseSpares(spares);
            read(in, result);
            in.ExpectEnd();
        } else if (ar.Position() != reply.size()) {
            throw Exception("Unexpected result bytes in the reply of a method without result", RcfError_Serialization);
        }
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
    std::unique_lock lock(impl_->mutex);
    impl_->takeTurn(lock);
    try {
        impl_->connect();
    } catch (...) {
        impl_->giveTurn();
        throw;
    }
    impl_->giveTurn();
}

void ClientStub::disconnect()
{
    std::unique_lock lock(impl_->mutex);
    // A thread reading or writing now is woken at once (shutting the
    // descriptor is safe beside its use) rather than waited for.
    if (impl_->ioBusy && (impl_->ssl || impl_->socket))
        ::shutdown(impl_->lowest().native_handle(), SHUT_RDWR);
    impl_->takeTurn(lock);
    impl_->closeNow();
    impl_->giveTurn();
}

bool ClientStub::isConnected() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->connected;
}

bool ClientStub::holdOneWayCalls()
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->holder && *impl_->holder != std::this_thread::get_id())
        return false;
    impl_->holder = std::this_thread::get_id();
    return true;
}

void ClientStub::sendHeldCalls()
{
    std::unique_lock lock(impl_->mutex);
    impl_->sendHeldCalls(lock);
}

void ClientStub::invoke(int methodId, bool twoWay, Writer write, const void* arguments, Reader read, void* result)
{
    std::unique_lock lock(impl_->mutex);
    impl_->invoke(lock, methodId, twoWay, write, arguments, read, result);
}

}  // namespace RCF
