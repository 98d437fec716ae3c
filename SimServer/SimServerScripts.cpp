// What the tests and the program ask of a running server: its port, its users,
// scripted answers and faults, the connections, and the record of calls.
#include "SimServer/SimServer.h"

#include <algorithm>

#include "Platform/Rpc/Server.h"
#include "SimServer/SimServerState.h"

namespace SimServer {

int Server::Port() const
{
    return server_ ? server_->getPort() : 0;
}

RCF::TcpEndpoint Server::Endpoint() const
{
    return RCF::TcpEndpoint(state_->options.Address, Port());
}

void Server::AddUser(const std::string& name, User user)
{
    std::lock_guard lock(state_->mutex);
    state_->users[name] = std::move(user);
}

void Server::SetUserDisabled(const std::string& name, bool disabled)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->users[name].Disabled = disabled;
    }
    // The desk takes the server's lock after its own.
    if (disabled && desk_)
        desk_->StopPlacedBy(name, "user " + name + " was disabled");
}

void Server::ScriptLoginResult(Remote::LoginResult result)
{
    std::lock_guard lock(state_->mutex);
    state_->scriptedLogins.push_back(std::move(result));
}

void Server::QueuePacket(Remote::PacketPtr packet, const std::string& user)
{
    std::lock_guard lock(state_->mutex);
    state_->queueLocked(packet, user);
}

void Server::QueuePackets(const Remote::PacketList& packets, const std::string& user)
{
    std::lock_guard lock(state_->mutex);
    for (const auto& p : packets)
        state_->queueLocked(p, user);
}

std::size_t Server::QueuedPacketCount() const
{
    std::lock_guard lock(state_->mutex);
    std::size_t n = 0;
    for (auto& [id, s] : state_->sessions)
        n += s->Queue.size() - static_cast<std::size_t>(std::count(s->Queue.begin(), s->Queue.end(), nullptr));
    return n;
}

void Server::ScriptStrategyAnswer(std::vector<std::string> reasons)
{
    std::lock_guard lock(state_->mutex);
    state_->strategyAnswers.push_back(std::move(reasons));
}

void Server::SetConsoleHandler(std::function<std::string(const std::string&, const std::string&)> handler)
{
    std::lock_guard lock(state_->mutex);
    state_->consoleHandler = std::move(handler);
}

void Server::InjectFault(Fault fault)
{
    std::lock_guard lock(state_->mutex);
    if (fault.Count > 0)
        state_->faults.push_back(std::move(fault));
}

void Server::ClearFaults()
{
    std::lock_guard lock(state_->mutex);
    state_->faults.clear();
}

void Server::SetRefuseConnections(bool refuse)
{
    if (server_)
        server_->setRefuseConnections(refuse);
}

void Server::SetDropOnAccept(bool drop)
{
    if (server_)
        server_->setDropOnAccept(drop);
}

void Server::DropAllConnections()
{
    if (server_)
        server_->closeAllConnections();
}

std::size_t Server::ConnectionCount() const
{
    return server_ ? server_->getConnectionCount() : 0;
}

std::vector<RecordedCall> Server::Calls() const
{
    std::lock_guard lock(state_->mutex);
    return {state_->calls.begin(), state_->calls.end()};
}

std::vector<RecordedCall> Server::CallsOf(int methodId) const
{
    std::lock_guard lock(state_->mutex);
    std::vector<RecordedCall> out;
    for (const auto& c : state_->calls) {
        if (c.MethodId() == methodId)
            out.push_back(c);
    }
    return out;
}

std::vector<RecordedCall> Server::CallsBeforePlacement(const Core::Uuid& strategy) const
{
    std::lock_guard lock(state_->mutex);
    std::vector<RecordedCall> out;
    for (const auto& c : state_->calls) {
        if (const auto* place = c.As<Calls::PlaceExecStrategy>(); place && place->Strategy.StrategyOID == strategy)
            break;
        const bool names = std::visit(
            [&strategy](const auto& args) {
                if constexpr (requires { args.StrategyId; })
                    return args.StrategyId == strategy;
                else
                    return false;
            },
            c.Args);
        if (names)
            out.push_back(c);
    }
    return out;
}

void Server::ClearCalls()
{
    std::lock_guard lock(state_->mutex);
    state_->calls.clear();
    state_->callBytes = 0;
    state_->callsReceived = 0;
}

bool Server::WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(state_->mutex);
    return state_->callsChanged.wait_for(lock, timeout, [&] { return state_->callsReceived >= count; });
}

std::size_t Server::LoginCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->loginCount;
}

bool Server::DeleteInstrument(const std::string& ticker)
{
    if (!market_ || !market_->DeleteInstrument(ticker))
        return false;
    auto packet = std::make_shared<Remote::DeleteInstrumentResponse>();
    packet->Ticker = ticker;
    QueuePacket(std::move(packet));
    return true;
}

void Server::ClearMarketDepth()
{
    QueuePacket(std::make_shared<Remote::MarketDepthFeedClearedResponse>());
    if (market_)
        market_->ResendDepth();
}

void Server::RepeatInstruments()
{
    if (!market_)
        return;
    QueuePackets({market_->BoardsPacket(), market_->InstrumentsPacket()});
}

}  // namespace SimServer
