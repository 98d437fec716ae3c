#include "Platform/Rpc/Server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <list>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "Platform/Rpc/Detail/Tls.h"
#include "Platform/Rpc/Detail/Wire.h"

namespace RCF {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {
thread_local ServerCall* tCurrentCall = nullptr;
constexpr std::size_t kServerReadChunk = 1 << 20;
// The most one read takes in beyond what the frame being read needs (a TLS
// read yields at most one record, 16 KiB).
constexpr std::size_t kServerReadAhead = 64 << 10;
// The pause before accepting again after accepting failed.
constexpr std::chrono::milliseconds kAcceptBackoff{100};
using SteadyTicks = std::chrono::steady_clock::duration::rep;

SteadyTicks TicksAfter(std::chrono::milliseconds timeout)
{
    return (std::chrono::steady_clock::now() + timeout).time_since_epoch().count();
}
}  // namespace

ServerCall* getCurrentServerCall() noexcept
{
    return tCurrentCall;
}

// ----------------------------------------------------------------- RcfServer

struct RcfServer::Impl {
    struct Connection {
        std::shared_ptr<ServerSession> session = std::make_shared<ServerSession>();
        std::unique_ptr<tcp::socket> socket;
        std::unique_ptr<asio::ssl::stream<tcp::socket>> ssl;
        std::thread thread;
        std::mutex closeMutex;
        bool closed = false;
        std::atomic<bool> finished{false};
        // When the current handshake or frame must be done (steady clock
        // ticks); 0 while waiting for a request, which has no limit.
        std::atomic<SteadyTicks> deadline{0};
        std::atomic<bool> timedOut{false};
        // Until the welcome is sent: a peer that has not authenticated. spoke:
        // it has sent its first bytes. evicted: closed to make room (under
        // the server's mutex).
        std::atomic<bool> handshaking{true};
        std::atomic<bool> spoke{false};
        bool evicted = false;
        // The frames' buffers and zlib streams, reused from call to call.
        detail::FrameCodec codec;
        // What a read took in beyond the bytes asked for: [inboxBegin,
        // inboxEnd) of inbox. A peer that sends several requests at once is
        // served them all from one read.
        std::unique_ptr<char[]> inbox;
        std::size_t inboxBegin = 0;
        std::size_t inboxEnd = 0;
        // Answers held back, each framed, by when they are due (the
        // connection's thread alone touches them).
        std::multimap<std::chrono::steady_clock::time_point, std::string> held;

        tcp::socket& lowest() { return ssl ? ssl->next_layer() : *socket; }

        // Wakes the connection's thread out of a blocking read or write; safe
        // from any thread (the descriptor stays valid until closed is set).
        void interrupt()
        {
            std::lock_guard lock(closeMutex);
            if (!closed)
                ::shutdown(lowest().native_handle(), SHUT_RDWR);
        }
        void closeSocket()
        {
            std::lock_guard lock(closeMutex);
            if (closed)
                return;
            closed = true;
            error_code ignored;
            lowest().shutdown(tcp::socket::shutdown_both, ignored);
            lowest().close(ignored);
        }
    };

    RcfServer& owner;
    TcpEndpoint endpoint;
    TransportProtocol protocol = Tp_Ssl;
    std::shared_ptr<PemCertificate> certificate;
    std::string caFile;
    bool clientCertRequired = true;
    std::size_t maxIncoming = kDefaultMaxIncomingMessageLength;
    std::size_t maxConnections = 256;
    std::chrono::milliseconds handshakeTimeout{10000};
    std::chrono::milliseconds frameTimeout{30000};
    // What requests being read and decoded may take together, across
    // connections: each reserves its frame and its decoding budget first,
    // waiting (within the frame time-out) while others hold it.
    std::size_t memoryBudget = std::size_t(512) << 20;
    std::mutex budgetMutex;
    std::condition_variable budgetCv;
    std::size_t budgetUsed = 0;
    std::map<std::string, Dispatcher> bindings;
    std::function<void(ServerSession&)> onStart;
    std::function<void(ServerSession&)> onEnd;

    asio::io_context acceptIo;
    // The context of the connections' sockets, which no thread runs: each
    // connection's thread serves its socket with blocking calls, and a
    // socket left on acceptIo would wake the accept thread at every request
    // that arrives (its reactor watches every descriptor of its context).
    asio::io_context connectionIo;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::optional<tcp::acceptor> acceptor;
    std::unique_ptr<asio::ssl::context> sslContext;
    std::thread acceptThread;
    std::atomic<int> port{0};
    std::atomic<bool> dropOnAccept{false};
    std::atomic<int> failThreads{0};
    std::uint64_t nextSessionId = 1;
    // On the accept thread: the back-off and the watchdog, and whether a
    // failing accept or the connection cap has been reported.
    std::optional<asio::steady_timer> backoffTimer;
    std::optional<asio::steady_timer> watchdogTimer;
    bool acceptFailing = false;
    bool atCapacity = false;
    // Set on the accept thread when stopping: no timer is started again (a
    // handler already due when its timer is cancelled still runs).
    bool acceptStopped = false;

    mutable std::mutex mutex;  // connections, stopping, started
    std::condition_variable stopCv;
    std::list<std::shared_ptr<Connection>> connections;
    bool stopping = false;
    bool started = false;

    explicit Impl(RcfServer& o) : owner(o) {}

    void openAcceptor(int wantedPort)
    {
        auto address = asio::ip::make_address(endpoint.getIp());
        tcp::endpoint ep(address, static_cast<unsigned short>(wantedPort));
        acceptor.emplace(acceptIo);
        acceptor->open(ep.protocol());
        acceptor->set_option(tcp::acceptor::reuse_address(true));
        acceptor->bind(ep);
        acceptor->listen();
        port = acceptor->local_endpoint().port();
        // connectionIo's reactor (its descriptors) is made now, with the
        // acceptor, rather than by the first connection.
        tcp::socket first(connectionIo);
        first.open(ep.protocol());
    }

    void doAccept()
    {
        if (!acceptor || !acceptor->is_open())
            return;
        acceptor->async_accept([this](const error_code& ec, tcp::socket socket) {
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor || !acceptor->is_open())
                    return;
                // Out of descriptors (or another lasting failure): accepting
                // again at once would spin. Pause, and say so once.
                if (!acceptFailing) {
                    acceptFailing = true;
                    spdlog::warn("RcfServer: cannot accept connections on port {}: {}; retrying every {} ms",
                                 port.load(), ec.message(), kAcceptBackoff.count());
                }
                backoffTimer.emplace(acceptIo, kAcceptBackoff);
                backoffTimer->async_wait([this](const error_code& waitEc) {
                    if (!waitEc && !acceptStopped)
                        doAccept();
                });
                return;
            }
            if (acceptFailing) {
                acceptFailing = false;
                spdlog::info("RcfServer: accepting connections on port {} again", port.load());
            }
            try {
                accepted(std::move(socket));
            } catch (const std::exception& e) {
                // No thread or no TLS stream for this peer: drop it, keep serving.
                spdlog::error("RcfServer: can't serve a new connection: {}", e.what());
            }
            doAccept();
        });
    }

    // The same connection on connectionIo.
    tcp::socket OffTheAcceptLoop(tcp::socket socket)
    {
        error_code ec;
        const auto local = socket.local_endpoint(ec);
        if (ec)
            return socket;  // unusable already: its serving fails at once
        const tcp::socket::native_handle_type handle = socket.release(ec);
        if (ec)
            return socket;
        tcp::socket moved(connectionIo);
        moved.assign(local.protocol(), handle, ec);
        if (ec) {
            ::close(handle);
            throw std::system_error(ec, "can't take over the accepted connection");
        }
        return moved;
    }

    void accepted(tcp::socket socket)
    {
        if (dropOnAccept) {
            error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            return;
        }
        auto c = std::make_shared<Connection>();
        error_code ec;
        auto remote = socket.remote_endpoint(ec);
        c->session->peerAddress_ =
            ec ? std::string() : remote.address().to_string() + ":" + std::to_string(remote.port());
        socket.set_option(tcp::no_delay(true), ec);
        socket = OffTheAcceptLoop(std::move(socket));
        if (sslContext) {
            c->ssl = std::make_unique<asio::ssl::stream<tcp::socket>>(std::move(socket), *sslContext);
        } else {
            c->socket = std::make_unique<tcp::socket>(std::move(socket));
        }
        std::lock_guard lock(mutex);
        reapLocked();
        if (stopping) {
            c->closeSocket();
            return;
        }
        if (connections.size() >= maxConnections && !evictHandshakingLocked()) {
            c->closeSocket();
            if (!atCapacity) {
                atCapacity = true;
                spdlog::warn("RcfServer: {} connections open, the most allowed; refusing new ones", maxConnections);
            }
            return;
        }
        atCapacity = false;
        c->session->id_ = nextSessionId++;
        connections.push_back(c);
        try {
            if (failThreads > 0) {
                --failThreads;
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "thread creation refused (fault injection)");
            }
            c->thread = std::thread([this, c] { serve(*c); });
        } catch (...) {
            connections.pop_back();
            c->closeSocket();
            throw;
        }
    }

    // At the cap, a peer that has not authenticated gives way to a new one:
    // the oldest that has sent nothing yet, else the oldest still in its
    // handshake. So peers that never authenticate cannot keep a real client
    // out however many they open; an authenticated one is never evicted.
    // Evicted connections whose threads have not yet ended count against a
    // second cap, so the list stays bounded.
    bool evictHandshakingLocked()
    {
        std::size_t live = 0;
        for (auto& o : connections)
            live += o->evicted ? 0 : 1;
        if (live < maxConnections)
            return connections.size() < 2 * maxConnections;
        if (connections.size() >= 2 * maxConnections)
            return false;
        Connection* victim = nullptr;
        for (bool silentOnly : {true, false}) {
            for (auto& o : connections) {
                if (!o->evicted && !o->finished && o->handshaking && (!silentOnly || !o->spoke)) {
                    victim = o.get();
                    break;
                }
            }
            if (victim)
                break;
        }
        if (!victim)
            return false;
        victim->evicted = true;
        victim->interrupt();
        spdlog::debug("RcfServer: connection {} from {} closed before it authenticated, to make room",
                      victim->session->getId(), victim->session->getPeerAddress());
        return true;
    }

    // Ends the connections whose handshake or frame is overdue. Runs on the
    // accept thread every quarter of the shorter time-out.
    void startWatchdog()
    {
        auto shortest = std::chrono::milliseconds::max();
        for (auto t : {handshakeTimeout, frameTimeout}) {
            if (t.count() > 0)
                shortest = std::min(shortest, t);
        }
        if (shortest == std::chrono::milliseconds::max())
            return;
        watchdogTimer.emplace(acceptIo);
        armWatchdog(std::clamp(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000)));
    }

    void armWatchdog(std::chrono::milliseconds tick)
    {
        watchdogTimer->expires_after(tick);
        watchdogTimer->async_wait([this, tick](const error_code& ec) {
            if (ec || acceptStopped)
                return;
            const SteadyTicks now = std::chrono::steady_clock::now().time_since_epoch().count();
            {
                std::lock_guard lock(mutex);
                for (auto& c : connections) {
                    const SteadyTicks due = c->deadline;
                    if (due != 0 && due < now && !c->finished && !c->timedOut.exchange(true))
                        c->interrupt();
                }
            }
            armWatchdog(tick);
        });
    }

    void setDeadline(Connection& c, std::chrono::milliseconds timeout)
    {
        c.deadline = timeout.count() > 0 ? TicksAfter(timeout) : 0;
    }

    // Joins the threads of finished connections (they are about to return).
    void reapLocked()
    {
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->finished) {
                if ((*it)->thread.joinable())
                    (*it)->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Reads what has arrived, at least one byte, into the empty inbox.
    std::size_t fillInbox(Connection& c, error_code& ec)
    {
        if (!c.inbox)
            c.inbox = std::make_unique<char[]>(kServerReadAhead);
        const auto room = asio::buffer(c.inbox.get(), kServerReadAhead);
        const std::size_t got = c.ssl ? c.ssl->read_some(room, ec) : c.socket->read_some(room, ec);
        c.inboxBegin = 0;
        c.inboxEnd = ec ? 0 : got;
        return c.inboxEnd;
    }

    // Fills data with the next size bytes: first those the inbox holds, then
    // reads; a large remainder is read in place, a small one through the
    // inbox (which keeps whatever arrived with it).
    void readExact(Connection& c, void* data, std::size_t size)
    {
        auto* out = static_cast<char*>(data);
        for (;;) {
            const std::size_t take = std::min(size, c.inboxEnd - c.inboxBegin);
            if (take > 0) {
                std::memcpy(out, c.inbox.get() + c.inboxBegin, take);
                c.inboxBegin += take;
                out += take;
                size -= take;
            }
            if (size == 0)
                return;
            error_code ec;
            if (size >= kServerReadAhead) {
                if (c.ssl) {
                    asio::read(*c.ssl, asio::buffer(out, size), ec);
                } else {
                    asio::read(*c.socket, asio::buffer(out, size), ec);
                }
                if (ec)
                    throw Exception("connection closed: " + ec.message(), RcfError_ConnectionClosed);
                return;
            }
            fillInbox(c, ec);
            if (ec)
                throw Exception("connection closed: " + ec.message(), RcfError_ConnectionClosed);
        }
    }

    void writeAll(Connection& c, std::string_view bytes)
    {
        error_code ec;
        if (c.ssl) {
            asio::write(*c.ssl, asio::buffer(bytes.data(), bytes.size()), ec);
        } else {
            asio::write(*c.socket, asio::buffer(bytes.data(), bytes.size()), ec);
        }
        if (ec)
            throw Exception("cannot send: " + ec.message(), RcfError_ConnectionClosed);
    }

    // A share of the memory budget, given back when it ends.
    struct Reservation {
        Impl* impl = nullptr;
        std::size_t bytes = 0;
        Reservation() = default;
        Reservation(Reservation&& other) noexcept { *this = std::move(other); }
        Reservation& operator=(Reservation&& other) noexcept
        {
            std::swap(impl, other.impl);
            std::swap(bytes, other.bytes);
            return *this;
        }
        ~Reservation()
        {
            if (!impl)
                return;
            {
                std::lock_guard lock(impl->budgetMutex);
                impl->budgetUsed -= bytes;
            }
            impl->budgetCv.notify_all();
        }
    };

    // What a request of this frame length may take: the frame, its inflated
    // payload and what decoding it may allocate.
    std::size_t RequestCost(std::size_t length) const
    {
        const std::size_t payload = std::min(maxIncoming, std::max<std::size_t>(length, length * 4));
        return length + payload +
            std::min(SF::Archive::kBudgetFactor * payload + SF::Archive::kBudgetBase, SF::Archive::kBudgetCeiling);
    }

    Reservation reserve(std::size_t bytes)
    {
        bytes = std::min(bytes, memoryBudget);
        std::unique_lock lock(budgetMutex);
        const auto enough = [&] { return budgetUsed + bytes <= memoryBudget || isStopping(); };
        const bool got = frameTimeout.count() > 0 ? budgetCv.wait_for(lock, frameTimeout, enough)
                                                  : (budgetCv.wait(lock, enough), true);
        if (!got || isStopping())
            throw Exception("the server's memory for requests stays taken", RcfError_Server);
        budgetUsed += bytes;
        Reservation r;
        r.impl = this;
        r.bytes = bytes;
        return r;
    }

    // Reads one request frame into the connection's buffer; the message is
    // valid until the next read. Waiting for a frame to begin has no limit;
    // once begun, every chunk must arrive within the frame time-out.
    std::string_view readMessage(Connection& c, bool& compressed, Reservation& reservation)
    {
        unsigned char prefix[4];
        awaitRequest(c, prefix[0]);
        setDeadline(c, frameTimeout);
        readExact(c, prefix + 1, sizeof prefix - 1);
        std::uint32_t length = detail::DecodeFrameLength(prefix, maxIncoming);
        c.deadline = 0;
        reservation = reserve(RequestCost(length));
        // The buffer grows as the bytes arrive, not to the stated length at once.
        std::string& payload = c.codec.Payload();
        payload.clear();
        while (payload.size() < length) {
            std::size_t chunk = std::min<std::size_t>(kServerReadChunk, length - payload.size());
            std::size_t old = payload.size();
            payload.resize(old + chunk);
            setDeadline(c, frameTimeout);
            readExact(c, payload.data() + old, chunk);
        }
        c.deadline = 0;
        return c.codec.DecodePayload(maxIncoming, compressed);
    }

    // Sends the held answers that are due.
    void sendDueReplies(Connection& c)
    {
        const auto now = std::chrono::steady_clock::now();
        while (!c.held.empty() && c.held.begin()->first <= now) {
            const std::string frame = std::move(c.held.begin()->second);
            c.held.erase(c.held.begin());
            writeAll(c, frame);
        }
    }

    // Reads the first byte of the next request. Without held answers it waits
    // as long as it takes; with some, no longer than until the earliest is
    // due, which goes first. A request already taken in by the TLS layer is
    // seen by a read that does not block (the socket alone would not show it).
    void awaitRequest(Connection& c, unsigned char& first)
    {
        for (;;) {
            sendDueReplies(c);
            if (c.held.empty()) {
                readExact(c, &first, 1);
                return;
            }
            const auto due = c.held.begin()->first;
            if (c.held.size() >= RcfServer::kMaxHeldReplies) {
                // At the bound: nothing more is read before the earliest goes.
                if (!owner.sleepFor(
                        std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now())))
                    throw Exception("server stopping", RcfError_ServerStopped);
                continue;
            }
            if (c.inboxBegin < c.inboxEnd) {
                readExact(c, &first, 1);  // read already
                return;
            }
            error_code ec;
            std::size_t got = 0;
            c.lowest().non_blocking(true, ec);
            if (!ec) {
                got = fillInbox(c, ec);
                error_code restored;
                c.lowest().non_blocking(false, restored);
                if (!ec && restored)
                    ec = restored;
            }
            if (!ec && got > 0) {
                readExact(c, &first, 1);
                return;
            }
            if (ec && ec != asio::error::would_block && ec != asio::error::try_again)
                throw Exception("connection closed: " + ec.message(), RcfError_ConnectionClosed);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            pollfd p{c.lowest().native_handle(), POLLIN | POLLRDHUP, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) < 0 && errno != EINTR)
                throw Exception("connection closed: cannot wait for a request", RcfError_ConnectionClosed);
        }
    }

    bool isStopping()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Serves one request; returns false when the connection must end.
    bool serveOne(Connection& c)
    {
        ServerSession& session = *c.session;
        bool frameCompressed = false;
        Reservation reservation;
        const std::string_view message = readMessage(c, frameCompressed, reservation);
        SF::Archive ar(message.data(), message.size());
        std::uint8_t kind = 0, version = 0;
        std::uint32_t callId = 0;
        std::uint8_t flags = 0;
        std::string interfaceName;
        std::int32_t methodId = 0;
        ar& kind& version& callId& flags& interfaceName& methodId;
        const bool oneWay = (flags & detail::kRequestOneWay) != 0;
        const bool compressed = (flags & detail::kRequestCompression) != 0;
        if (kind != detail::MsgRequest || version != detail::kProtocolVersion) {
            throw Exception("not a request of protocol version " + std::to_string(detail::kProtocolVersion),
                            RcfError_Protocol);
        }
        const std::size_t argsAt = ar.Position();
        ServerCall call(owner, session, interfaceName, methodId, callId, oneWay, compressed, message.data() + argsAt,
                        message.size() - argsAt, c.codec.BeginMessage());
        auto binding = bindings.find(interfaceName);
        if (binding == bindings.end()) {
            call.setError("No interface '" + interfaceName + "' on this server", RcfError_Protocol);
        } else {
            tCurrentCall = &call;
            try {
                binding->second(call);
            } catch (const Exception& e) {
                call.setError(e.what(), e.GetErrorId() == RcfError_Unspecified ? RcfError_Server : e.GetErrorId());
            } catch (const std::exception& e) {
                call.setError(e.what(), RcfError_Server);
            } catch (...) {
                call.setError("unknown server error", RcfError_Server);
            }
            tCurrentCall = nullptr;
        }
        switch (call.getReplyKind()) {
        case ServerCall::Reply::Drop: return false;
        case ServerCall::Reply::Raw: writeAll(c, call.getRawBytes()); return !call.closeAfterRaw();
        case ServerCall::Reply::Normal:
            if (!oneWay) {
                call.completeReply();
                const std::string_view frame = c.codec.FinishFrame(compressed);
                if (call.getReplyHold().count() > 0)
                    c.held.emplace(std::chrono::steady_clock::now() + call.getReplyHold(), std::string(frame));
                else
                    writeAll(c, frame);
            }
            if (oneWay && call.hasError())
                spdlog::debug("RcfServer: one-way call {} failed", methodId);
            c.codec.Trim();
            return true;
        }
        return true;
    }

    void serve(Connection& c)
    {
        ServerSession& session = *c.session;
        bool sessionStarted = false;
        try {
            setDeadline(c, handshakeTimeout);
            if (c.ssl) {
                // A TLS client speaks first: wait for its first bytes, so
                // that a peer that never does is known as silent.
                char first = 0;
                ssize_t got = 0;
                do {
                    got = ::recv(c.lowest().native_handle(), &first, 1, MSG_PEEK);
                } while (got < 0 && errno == EINTR);
                if (got <= 0)
                    throw Exception("closed before the handshake", RcfError_Tls);
                c.spoke = true;
                error_code ec;
                c.ssl->handshake(asio::ssl::stream_base::server, ec);
                if (ec) {
                    throw Exception(
                        detail::HandshakeFailureText(c.ssl->native_handle(), "TLS handshake failed: " + ec.message()),
                        RcfError_Tls);
                }
                session.peerCommonName_ = detail::PeerCommonName(c.ssl->native_handle());
            }
            {
                // Out of the handshake under the server's lock, where eviction
                // chooses: a connection chosen is not served, one that got
                // this far can no longer be chosen.
                std::lock_guard lock(mutex);
                if (c.evicted)
                    throw Exception("closed to make room", RcfError_Tls);
                c.handshaking = false;
            }
            {
                std::string welcome;
                SF::Archive ar(welcome);
                std::uint8_t kind = detail::MsgWelcome, version = detail::kProtocolVersion;
                ar& kind& version;
                writeAll(c, detail::EncodeFrame(welcome, false));
            }
            c.deadline = 0;
            sessionStarted = true;
            if (onStart)
                onStart(session);
            while (!isStopping() && !session.isCloseRequested()) {
                if (!serveOne(c))
                    break;
            }
        } catch (const std::exception& e) {
            if (c.timedOut) {
                spdlog::info("RcfServer: connection {} from {} timed out {}", session.getId(), session.getPeerAddress(),
                             sessionStarted ? "in the middle of a request" : "in the handshake");
            } else {
                spdlog::debug("RcfServer: connection {} from {} ends: {}", session.getId(), session.getPeerAddress(),
                              e.what());
            }
        }
        if (sessionStarted && onEnd) {
            try {
                onEnd(session);
            } catch (const std::exception& e) {
                spdlog::debug("RcfServer: session end callback failed: {}", e.what());
            }
        }
        c.closeSocket();
        c.finished = true;
    }

    void setAcceptorOpen(bool open)
    {
        std::promise<void> done;
        auto future = done.get_future();
        asio::post(acceptIo, [this, open, &done] {
            try {
                if (open) {
                    if (!acceptor || !acceptor->is_open()) {
                        openAcceptor(port);
                        doAccept();
                    }
                } else if (acceptor) {
                    error_code ignored;
                    acceptor->close(ignored);
                }
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        future.get();
    }
};

RcfServer::RcfServer(TcpEndpoint endpoint) : impl_(std::make_unique<Impl>(*this))
{
    impl_->endpoint = std::move(endpoint);
}

RcfServer::~RcfServer()
{
    try {
        stop();
    } catch (...) {}
}

void RcfServer::setTransportProtocol(TransportProtocol protocol)
{
    impl_->protocol = protocol;
}
void RcfServer::setCertificate(std::shared_ptr<PemCertificate> certificate)
{
    impl_->certificate = std::move(certificate);
}
void RcfServer::setCaCertificateFile(std::string path)
{
    impl_->caFile = std::move(path);
}
void RcfServer::setClientCertificateRequired(bool required)
{
    impl_->clientCertRequired = required;
}
void RcfServer::setMaxIncomingMessageLength(std::size_t length)
{
    impl_->maxIncoming = length;
}
void RcfServer::setMaxConnections(std::size_t count)
{
    impl_->maxConnections = count;
}
void RcfServer::setHandshakeTimeout(std::chrono::milliseconds timeout)
{
    impl_->handshakeTimeout = timeout;
}
void RcfServer::setFrameTimeout(std::chrono::milliseconds timeout)
{
    impl_->frameTimeout = timeout;
}
void RcfServer::setMemoryBudget(std::size_t bytes)
{
    impl_->memoryBudget = bytes;
}
void RcfServer::bind(const std::string& interfaceName, Dispatcher dispatcher)
{
    impl_->bindings[interfaceName] = std::move(dispatcher);
}
void RcfServer::setOnSessionStart(std::function<void(ServerSession&)> callback)
{
    impl_->onStart = std::move(callback);
}
void RcfServer::setOnSessionEnd(std::function<void(ServerSession&)> callback)
{
    impl_->onEnd = std::move(callback);
}

void RcfServer::start()
{
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.mutex);
        if (m.started)
            throw Exception("server already started", RcfError_Unspecified);
        if (m.stopping)
            throw Exception("a stopped server cannot be started again", RcfError_ServerStopped);
    }
    if (m.protocol == Tp_Ssl) {
        if (!m.certificate)
            throw Exception("Cannot load certificate file: no server certificate set", RcfError_CertificateLoad);
        auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        SSL_CTX* native = ctx->native_handle();
        detail::ConfigureContext(native);
        // Sessions that verify the peer are resumed only within this
        // context; without it OpenSSL ends a resumption with an alert.
        static const unsigned char kSessionContext[] = "colvane-rpc";
        SSL_CTX_set_session_id_context(native, kSessionContext, sizeof kSessionContext - 1);
        // CA certificates in the server's own file complete its chain; client
        // certificates are checked against the CA file alone.
        detail::LoadPemIdentity(native, m.certificate->getPath(), m.certificate->getPassword(), false);
        if (!m.caFile.empty())
            detail::LoadCaFile(native, m.caFile);
        int mode = SSL_VERIFY_PEER;
        if (m.clientCertRequired)
            mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
        SSL_CTX_set_verify(native, mode, nullptr);
        m.sslContext = std::move(ctx);
    }
    if (m.endpoint.getPort() < 0 || m.endpoint.getPort() > 65535) {
        throw Exception("Cannot listen on " + m.endpoint.asString() + ": the port must be 1 to 65535 (0: a free one)",
                        RcfError_ConnectFailed);
    }
    try {
        m.openAcceptor(m.endpoint.getPort());
    } catch (const std::exception& e) {
        throw Exception("Cannot listen on " + m.endpoint.asString() + ": " + e.what(), RcfError_ConnectFailed);
    }
    m.work.emplace(m.acceptIo.get_executor());
    m.doAccept();
    m.startWatchdog();
    m.acceptThread = std::thread([&m] { m.acceptIo.run(); });
    std::lock_guard lock(m.mutex);
    m.started = true;
}

void RcfServer::stop()
{
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.mutex);
        if (!m.started || m.stopping)
            return;
        m.stopping = true;
    }
    m.stopCv.notify_all();
    {
        std::lock_guard lock(m.budgetMutex);
    }
    m.budgetCv.notify_all();
    asio::post(m.acceptIo, [&m] {
        if (m.acceptor) {
            error_code ignored;
            m.acceptor->close(ignored);
        }
        m.acceptStopped = true;
        if (m.backoffTimer)
            m.backoffTimer->cancel();
        if (m.watchdogTimer)
            m.watchdogTimer->cancel();
    });
    m.work.reset();
    if (m.acceptThread.joinable())
        m.acceptThread.join();
    std::list<std::shared_ptr<Impl::Connection>> all;
    {
        std::lock_guard lock(m.mutex);
        all.swap(m.connections);
    }
    for (auto& c : all)
        c->interrupt();
    for (auto& c : all) {
        if (c->thread.joinable())
            c->thread.join();
    }
    m.acceptor.reset();
    std::lock_guard lock(m.mutex);
    m.started = false;
}

bool RcfServer::isStarted() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->started && !impl_->stopping;
}

int RcfServer::getPort() const
{
    return impl_->port;
}

void RcfServer::setRefuseConnections(bool refuse)
{
    if (!isStarted())
        throw Exception("server not started", RcfError_Unspecified);
    impl_->setAcceptorOpen(!refuse);
}

void RcfServer::setDropOnAccept(bool drop)
{
    impl_->dropOnAccept = drop;
}

void RcfServer::setFailConnectionThreads(int count)
{
    impl_->failThreads = count;
}

void RcfServer::closeAllConnections()
{
    std::lock_guard lock(impl_->mutex);
    for (auto& c : impl_->connections)
        c->interrupt();
}

bool RcfServer::closeIfPeerGone(std::uint64_t sessionId)
{
    std::lock_guard lock(impl_->mutex);
    for (auto& c : impl_->connections) {
        if (c->session->getId() != sessionId)
            continue;
        if (c->finished)
            return true;
        std::lock_guard closeLock(c->closeMutex);
        if (c->closed)
            return true;
        // The peer's end shut, seen without reading: the connection's own
        // thread may be busy with a call and not reading now.
        pollfd p{c->lowest().native_handle(), POLLRDHUP, 0};
        if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            return false;
        ::shutdown(p.fd, SHUT_RDWR);
        return true;
    }
    return true;
}

std::size_t RcfServer::getConnectionCount() const
{
    std::lock_guard lock(impl_->mutex);
    std::size_t n = 0;
    for (auto& c : impl_->connections)
        n += c->finished ? 0 : 1;
    return n;
}

bool RcfServer::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(impl_->mutex);
    return !impl_->stopCv.wait_for(lock, duration, [this] { return impl_->stopping; });
}

}  // namespace RCF
