// PumpNDO round trip over loopback with TLS and compression: the client's
// poll against SimServer, empty and with a batch of queued packets.
#include <benchmark/benchmark.h>

#include "Protocol/Packets/Packets.h"
#include "Protocol/Session/RcfClientSession.h"
#include "Platform/Rpc/Init.h"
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
    std::size_t packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!batch.empty())
            loop.server.QueuePackets(batch);
        state.ResumeTiming();
        Remote::PacketList got = loop.proxy->PumpNDO(RCF::Twoway);
        packets += got.size();
        benchmark::DoNotOptimize(got);
    }
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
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
