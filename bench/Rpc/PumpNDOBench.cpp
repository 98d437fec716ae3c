// PumpNDO round trip over loopback with TLS and compression: the client's
// poll against SimServer, empty and with a batch of queued packets, as the
// connection polls (into one list it reuses). And the poll against its plain
// baseline: the same bytes echoed over a bare TLS connection plus their
// archive (written on the server, read on the client), as medians of
// interleaved rounds in one process.
#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include "Platform/Rpc/Init.h"
#include "bench/Common/Interleaved.h"
#include "SimServer/Pki/TestPki.h"
#include "SimServer/SimServer.h"

namespace {

struct Loopback {
    RCF::RcfInit init;
    TestPki::Pki pki;
    std::string clientPem = pki.MakeClient("bench", "pw").string();
    SimServer::Server server{[this] {
        SimServer::Options o;
        o.CertificateFile = pki.MakeServer().string();
        o.CaFile = pki.CaFile().string();
        o.AcceptUnknownUsers = true;
        return o;
    }()};
    std::unique_ptr<Remote::RcfClient<Remote::ISession>> proxy;

    explicit Loopback(bool compression)
    {
        server.Start();
        proxy = std::make_unique<Remote::RcfClient<Remote::ISession>>(server.Endpoint());
        RCF::ClientStub& stub = proxy->getClientStub();
        stub.setConnectTimeoutMs(5000);
        stub.setRemoteCallTimeoutMs(10000);
        stub.setAutoReconnect(false);
        stub.instantiateTransport();
        stub.getTransport().setMaxIncomingMessageLength(104857600);
        stub.setCertificate(std::make_shared<RCF::PemCertificate>(clientPem, "pw"));
        stub.setTransportProtocol(RCF::Tp_Ssl);
        stub.setEnableCompression(compression);
        stub.setDefaultCallingSemantics(RCF::Oneway);
        stub.connect();
        proxy->Login(RCF::Twoway, "bench", 20753, 20445, {});
        proxy->PumpNDO(RCF::Twoway);  // the login packets
    }
    ~Loopback()
    {
        proxy.reset();
        server.Stop();
    }
};

Remote::PacketList Batch(int n)
{
    Remote::PacketList list;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_shared<Remote::UpdateOrderResponse>();
        p->OrderId.bytes[0] = static_cast<std::uint8_t>(i);
        p->Status = 3;
        p->ID = 1000000 + i;
        list.push_back(p);
        auto vm = std::make_shared<Remote::VMChangedResponse>();
        vm->Account = "A-" + std::to_string(i % 7);
        vm->Ticker = "SiZ5";
        vm->AccountVM = Remote::Decimal::FromCount(123456789 + i);
        list.push_back(vm);
    }
    return list;
}

void BM_PumpNDO(benchmark::State& state)
{
    const bool compression = state.range(0) != 0;
    const int pairs = static_cast<int>(state.range(1));
    Loopback loop(compression);
    const Remote::PacketList batch = Batch(pairs);
    Remote::PacketList got;
    std::size_t packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!batch.empty())
            loop.server.QueuePackets(batch);
        state.ResumeTiming();
        loop.proxy->PumpNDO(RCF::Twoway, got);
        packets += got.size();
        benchmark::DoNotOptimize(got.data());
    }
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using asio::ip::tcp;

// The plain baseline of a poll: a TLS server on a thread of its own that
// answers each request (a few bytes) with the batch written by the archive
// into a buffer it reuses, length first; the client reads the answer into a
// buffer it reuses and the archive reads it into a list it reuses.
class TlsEcho {
public:
    TlsEcho(TestPki::Pki& pki, const Remote::PacketList& batch) : batch_(batch)
    {
        const std::string serverPem = pki.MakeServer("echo").string();
        serverCtx_.use_certificate_chain_file(serverPem);
        serverCtx_.use_private_key_file(serverPem, ssl::context::pem);
        clientCtx_.load_verify_file(pki.CaFile().string());
        clientCtx_.set_verify_mode(ssl::verify_peer);
        acceptor_.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        acceptor_.listen();
        const auto endpoint = acceptor_.local_endpoint();
        server_ = std::thread([this] { Serve(); });
        client_.next_layer().connect(endpoint);
        client_.next_layer().set_option(tcp::no_delay(true));
        client_.handshake(ssl::stream_base::client);
    }
    ~TlsEcho()
    {
        boost::system::error_code ec;
        client_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
        client_.next_layer().close(ec);
        server_.join();
    }

    // One round trip; returns the bytes received.
    std::size_t Poll(Remote::PacketList& into)
    {
        static const std::array<char, 32> request{};
        const std::uint32_t size = request.size();
        asio::write(client_, std::array{asio::buffer(&size, sizeof size), asio::buffer(request)});
        std::uint32_t length = 0;
        asio::read(client_, asio::buffer(&length, sizeof length));
        in_.resize(length);
        asio::read(client_, asio::buffer(in_));
        SF::Archive ar(in_.data(), in_.size());
        ar& into;
        ar.ExpectEnd();
        return length;
    }

private:
    void Serve()
    {
        ssl::stream<tcp::socket> peer(acceptor_.accept(), serverCtx_);
        peer.next_layer().set_option(tcp::no_delay(true));
        peer.handshake(ssl::stream_base::server);
        std::string request;
        std::string out;
        for (;;) {
            boost::system::error_code ec;
            std::uint32_t size = 0;
            asio::read(peer, asio::buffer(&size, sizeof size), ec);
            if (ec)
                return;
            request.resize(size);
            asio::read(peer, asio::buffer(request), ec);
            if (ec)
                return;
            out.assign(sizeof(std::uint32_t), '\0');
            {
                SF::Archive ar(out);
                ar& batch_;
            }
            const auto length = static_cast<std::uint32_t>(out.size() - sizeof(std::uint32_t));
            std::memcpy(out.data(), &length, sizeof length);
            asio::write(peer, asio::buffer(out), ec);
            if (ec)
                return;
        }
    }

    const Remote::PacketList& batch_;
    asio::io_context io_;
    ssl::context serverCtx_{ssl::context::tls_server};
    ssl::context clientCtx_{ssl::context::tls_client};
    tcp::acceptor acceptor_{io_, tcp::v4()};
    ssl::stream<tcp::socket> client_{io_, clientCtx_};
    std::thread server_;
    std::string in_;
};

double WallNanosOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// The poll (uncompressed, into the list the connection reuses) against the
// TLS echo of the same bytes plus their archive, in wall time (both sides'
// threads take part). Each round times one of each, in turns which goes
// first; the ratio is the median of the rounds' own ratios, so that a spell
// of load on the machine weighs on both sides of each ratio alike. Counters:
//   poll_us, echo_us   the medians
//   ratio              the median of poll / echo per round
void BM_PumpNDOVersusTlsEcho(benchmark::State& state)
{
    const int pairs = static_cast<int>(state.range(0));
    const int rounds = Bench::Smoke() ? 1 : 1001;
    Loopback loop(false);
    const Remote::PacketList batch = Batch(pairs);
    TlsEcho echo(loop.pki, batch);
    Remote::PacketList polled;
    Remote::PacketList echoed;
    // Both once untimed: buffers, lists and the sessions' first use.
    loop.server.QueuePackets(batch);
    loop.proxy->PumpNDO(RCF::Twoway, polled);
    echo.Poll(echoed);
    if (polled.size() != batch.size() || echoed.size() != batch.size())
        state.SkipWithError("a round trip lost packets");
    auto poll = [&] {
        loop.server.QueuePackets(batch);
        return WallNanosOf([&] { loop.proxy->PumpNDO(RCF::Twoway, polled); });
    };
    auto echoOnce = [&] { return WallNanosOf([&] { echo.Poll(echoed); }); };
    Bench::PairedFigures m;
    for (auto _ : state)
        m = Bench::PairedMedians(rounds, poll, echoOnce);
    state.counters["poll_us"] = m.a / 1e3;
    state.counters["echo_us"] = m.b / 1e3;
    state.counters["ratio"] = m.ratio;
}

}  // namespace

BENCHMARK(BM_PumpNDO)
    ->ArgNames({"compression", "pairs"})
    ->Args({1, 0})
    ->Args({1, 50})
    ->Args({1, 500})
    ->Args({0, 0})
    ->Args({0, 500})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_PumpNDOVersusTlsEcho)->ArgName("pairs")->Arg(50)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
