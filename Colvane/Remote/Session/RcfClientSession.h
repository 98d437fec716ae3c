#pragma once
// The client proxy of the session interface:
// Remote::RcfClient<Remote::ISession>, one member per method with the
// method's name and arguments in wire order. Each member also exists in a
// form that takes the call options first; the plain form uses the proxy's
// default calling semantics (the connect sequence sets one-way), so the
// client calls PumpNDO, Login, StartExecStrategy and StopExecStrategy with
// RCF::Twoway explicitly.
//
// Failures throw RCF::Exception, server errors RCF::RemoteException. A proxy
// is used by one thread at a time (the client's session mutex).
#include <cstdint>
#include <string>
#include <vector>

#include "Colvane/Remote/Session/ISession.h"
#include "Platform/Rpc/ClientStub.h"
#include "Platform/Rpc/Endpoint.h"

namespace Remote {

template <class Interface>
class RcfClient;

template <>
class RcfClient<ISession> {
public:
    explicit RcfClient(const RCF::TcpEndpoint& endpoint) : stub_(ISession::Name, endpoint) {}
    RcfClient(const RcfClient&) = delete;
    RcfClient& operator=(const RcfClient&) = delete;

    RCF::ClientStub& getClientStub() noexcept { return stub_; }
    const RCF::ClientStub& getClientStub() const noexcept { return stub_; }

    // 0
    PacketList PumpNDO() { return PumpNDO(RCF::CallOptions()); }
    PacketList PumpNDO(const RCF::CallOptions& o) { return stub_.call<PacketList>(o, ISession::Id_PumpNDO); }

    // 1
    void RunConsoleCommand(const std::string& command) { RunConsoleCommand(RCF::CallOptions(), command); }
    void RunConsoleCommand(const RCF::CallOptions& o, const std::string& command)
    {
        stub_.call<void>(o, ISession::Id_RunConsoleCommand, command);
    }

    // 2
    void RequestExpiration(const std::string& account, const std::string& ticker, const Decimal& shares)
    {
        RequestExpiration(RCF::CallOptions(), account, ticker, shares);
    }
    void RequestExpiration(const RCF::CallOptions& o, const std::string& account, const std::string& ticker,
                           const Decimal& shares)
    {
        stub_.call<void>(o, ISession::Id_RequestExpiration, account, ticker, shares);
    }

    // 3
    void ChangePositionGroup(const std::string& account, const std::string& ticker, const std::string& group)
    {
        ChangePositionGroup(RCF::CallOptions(), account, ticker, group);
    }
    void ChangePositionGroup(const RCF::CallOptions& o, const std::string& account, const std::string& ticker,
                             const std::string& group)
    {
        stub_.call<void>(o, ISession::Id_ChangePositionGroup, account, ticker, group);
    }

    // 4
    void SetDefVolatility(const std::string& unused, const std::string& ticker, const Decimal& mmVolatility,
                          const Decimal& posVolatility)
    {
        SetDefVolatility(RCF::CallOptions(), unused, ticker, mmVolatility, posVolatility);
    }
    void SetDefVolatility(const RCF::CallOptions& o, const std::string& unused, const std::string& ticker,
                          const Decimal& mmVolatility, const Decimal& posVolatility)
    {
        stub_.call<void>(o, ISession::Id_SetDefVolatility, unused, ticker, mmVolatility, posVolatility);
    }

    // 5
    void ManageMarketDepthFeed(const std::string& ticker, std::uint16_t requestId, bool on)
    {
        ManageMarketDepthFeed(RCF::CallOptions(), ticker, requestId, on);
    }
    void ManageMarketDepthFeed(const RCF::CallOptions& o, const std::string& ticker, std::uint16_t requestId, bool on)
    {
        stub_.call<void>(o, ISession::Id_ManageMarketDepthFeed, ticker, requestId, on);
    }

    // 6
    void PlaceOrder(const std::string& account, const std::string& ticker, const Decimal& price, const Decimal& shares,
                    const std::string& comment, const std::string& group)
    {
        PlaceOrder(RCF::CallOptions(), account, ticker, price, shares, comment, group);
    }
    void PlaceOrder(const RCF::CallOptions& o, const std::string& account, const std::string& ticker,
                    const Decimal& price, const Decimal& shares, const std::string& comment, const std::string& group)
    {
        stub_.call<void>(o, ISession::Id_PlaceOrder, account, ticker, price, shares, comment, group);
    }

    // 7
    void CancelOrder(const std::string& account, std::int64_t orderId)
    {
        CancelOrder(RCF::CallOptions(), account, orderId);
    }
    void CancelOrder(const RCF::CallOptions& o, const std::string& account, std::int64_t orderId)
    {
        stub_.call<void>(o, ISession::Id_CancelOrder, account, orderId);
    }

    // 8
    void CalcGM(std::uint64_t requestId, const std::string& account, const std::vector<Exchange::GMRequest>& positions)
    {
        CalcGM(RCF::CallOptions(), requestId, account, positions);
    }
    void CalcGM(const RCF::CallOptions& o, std::uint64_t requestId, const std::string& account,
                const std::vector<Exchange::GMRequest>& positions)
    {
        stub_.call<void>(o, ISession::Id_CalcGM, requestId, account, positions);
    }

    // 9
    void ManageQuoteFeed(const std::string& ticker, std::uint16_t requestId, bool on)
    {
        ManageQuoteFeed(RCF::CallOptions(), ticker, requestId, on);
    }
    void ManageQuoteFeed(const RCF::CallOptions& o, const std::string& ticker, std::uint16_t requestId, bool on)
    {
        stub_.call<void>(o, ISession::Id_ManageQuoteFeed, ticker, requestId, on);
    }

    // 10
    void RequestHistory(const std::string& account, std::uint8_t kind, const boost::posix_time::ptime& begin,
                        std::uint32_t pageSize, const std::string& tickerFilter, std::uint64_t lastNumber)
    {
        RequestHistory(RCF::CallOptions(), account, kind, begin, pageSize, tickerFilter, lastNumber);
    }
    void RequestHistory(const RCF::CallOptions& o, const std::string& account, std::uint8_t kind,
                        const boost::posix_time::ptime& begin, std::uint32_t pageSize, const std::string& tickerFilter,
                        std::uint64_t lastNumber)
    {
        stub_.call<void>(o, ISession::Id_RequestHistory, account, kind, begin, pageSize, tickerFilter, lastNumber);
    }

    // 11
    void RequestOrderStatusHistory(const Core::Uuid& orderId)
    {
        RequestOrderStatusHistory(RCF::CallOptions(), orderId);
    }
    void RequestOrderStatusHistory(const RCF::CallOptions& o, const Core::Uuid& orderId)
    {
        stub_.call<void>(o, ISession::Id_RequestOrderStatusHistory, orderId);
    }

    // 12
    void PlaceExecStrategy(const std::string& account, const StrategyData& strategy)
    {
        PlaceExecStrategy(RCF::CallOptions(), account, strategy);
    }
    void PlaceExecStrategy(const RCF::CallOptions& o, const std::string& account, const StrategyData& strategy)
    {
        stub_.call<void>(o, ISession::Id_PlaceExecStrategy, account, strategy);
    }

    // 13
    void ChangeExecStrategy(const Core::Uuid& strategyId, const std::string& name, const std::string& value)
    {
        ChangeExecStrategy(RCF::CallOptions(), strategyId, name, value);
    }
    void ChangeExecStrategy(const RCF::CallOptions& o, const Core::Uuid& strategyId, const std::string& name,
                            const std::string& value)
    {
        stub_.call<void>(o, ISession::Id_ChangeExecStrategy, strategyId, name, value);
    }

    // 14
    std::vector<std::string> StartExecStrategy(const Core::Uuid& strategyId)
    {
        return StartExecStrategy(RCF::CallOptions(), strategyId);
    }
    std::vector<std::string> StartExecStrategy(const RCF::CallOptions& o, const Core::Uuid& strategyId)
    {
        return stub_.call<std::vector<std::string>>(o, ISession::Id_StartExecStrategy, strategyId);
    }

    // 15
    std::vector<std::string> StopExecStrategy(const Core::Uuid& strategyId)
    {
        return StopExecStrategy(RCF::CallOptions(), strategyId);
    }
    std::vector<std::string> StopExecStrategy(const RCF::CallOptions& o, const Core::Uuid& strategyId)
    {
        return stub_.call<std::vector<std::string>>(o, ISession::Id_StopExecStrategy, strategyId);
    }

    // 16
    void DeleteExecStrategy(const Core::Uuid& strategyId) { DeleteExecStrategy(RCF::CallOptions(), strategyId); }
    void DeleteExecStrategy(const RCF::CallOptions& o, const Core::Uuid& strategyId)
    {
        stub_.call<void>(o, ISession::Id_DeleteExecStrategy, strategyId);
    }

    // 17
    LoginResult Login(const std::string& userName, std::uint32_t clientVersion, std::uint32_t lowestServerVersion,
                      const boost::posix_time::ptime& lastLogin)
    {
        return Login(RCF::CallOptions(), userName, clientVersion, lowestServerVersion, lastLogin);
    }
    LoginResult Login(const RCF::CallOptions& o, const std::string& userName, std::uint32_t clientVersion,
                      std::uint32_t lowestServerVersion, const boost::posix_time::ptime& lastLogin)
    {
        return stub_.call<LoginResult>(o, ISession::Id_Login, userName, clientVersion, lowestServerVersion, lastLogin);
    }

    // 18
    void EnableTransactions(const std::string& account, bool enable)
    {
        EnableTransactions(RCF::CallOptions(), account, enable);
    }
    void EnableTransactions(const RCF::CallOptions& o, const std::string& account, bool enable)
    {
        stub_.call<void>(o, ISession::Id_EnableTransactions, account, enable);
    }

    // 19
    void RequestExecStrategyLog(const Core::Uuid& strategyId, std::uint16_t lines)
    {
        RequestExecStrategyLog(RCF::CallOptions(), strategyId, lines);
    }
    void RequestExecStrategyLog(const RCF::CallOptions& o, const Core::Uuid& strategyId, std::uint16_t lines)
    {
        stub_.call<void>(o, ISession::Id_RequestExecStrategyLog, strategyId, lines);
    }

    // 20
    void StartOHLCFeed(std::uint16_t requestId, const std::string& ticker, std::uint16_t barMinutes,
                       std::uint16_t daysBack)
    {
        StartOHLCFeed(RCF::CallOptions(), requestId, ticker, barMinutes, daysBack);
    }
    void StartOHLCFeed(const RCF::CallOptions& o, std::uint16_t requestId, const std::string& ticker,
                       std::uint16_t barMinutes, std::uint16_t daysBack)
    {
        stub_.call<void>(o, ISession::Id_StartOHLCFeed, requestId, ticker, barMinutes, daysBack);
    }

    // 21
    void StopOHLCFeed(std::uint16_t requestId) { StopOHLCFeed(RCF::CallOptions(), requestId); }
    void StopOHLCFeed(const RCF::CallOptions& o, std::uint16_t requestId)
    {
        stub_.call<void>(o, ISession::Id_StopOHLCFeed, requestId);
    }

private:
    RCF::ClientStub stub_;
};

}  // namespace Remote
