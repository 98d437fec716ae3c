#pragma once
// The remote-call interface of the trading server, declared to
// the kit under the name "ISession": 22 methods with fixed numbers 0 to 21,
// arguments in wire order.
//
// Remote::ISession is the servant side: a server implements it, and
// Remote::BindSession (SessionDispatch.h) routes the kit's calls to it. The
// client side is the proxy Remote::RcfClient<Remote::ISession>
// (RcfClientSession.h), one member per method with the same names and
// arguments.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Colvane/Remote/Packets/Decimal.h"
#include "Colvane/Remote/Packets/IPacket.h"
#include "Colvane/Remote/Packets/StrategyData.h"
#include "Colvane/Remote/Packets/WireForms.h"
#include "Colvane/Remote/Session/GMRequest.h"
#include "Colvane/Remote/Session/LoginResult.h"
#include "CoreObjLib/Uuid.h"

namespace Remote {

class ISession {
public:
    // The name the interface is declared under.
    static constexpr const char* Name = "ISession";

    // The method numbers the kit sends with each call.
    enum MethodId : int {
        Id_PumpNDO = 0,
        Id_RunConsoleCommand = 1,
        Id_RequestExpiration = 2,
        Id_ChangePositionGroup = 3,
        Id_SetDefVolatility = 4,
        Id_ManageMarketDepthFeed = 5,
        Id_PlaceOrder = 6,
        Id_CancelOrder = 7,
        Id_CalcGM = 8,
        Id_ManageQuoteFeed = 9,
        Id_RequestHistory = 10,
        Id_RequestOrderStatusHistory = 11,
        Id_PlaceExecStrategy = 12,
        Id_ChangeExecStrategy = 13,
        Id_StartExecStrategy = 14,
        Id_StopExecStrategy = 15,
        Id_DeleteExecStrategy = 16,
        Id_Login = 17,
        Id_EnableTransactions = 18,
        Id_RequestExecStrategyLog = 19,
        Id_StartOHLCFeed = 20,
        Id_StopOHLCFeed = 21,
    };
    static constexpr int MethodCount = 22;

    virtual ~ISession() = default;

    // 0 "R0": the packets queued for this client, possibly none.
    virtual PacketList PumpNDO() = 0;
    // 1 "V1"
    virtual void RunConsoleCommand(const std::string& command) = 0;
    // 2 "V3"
    virtual void RequestExpiration(const std::string& account, const std::string& ticker, const Decimal& shares) = 0;
    // 3 "V3": an empty group takes the position out of its group.
    virtual void ChangePositionGroup(const std::string& account, const std::string& ticker,
                                     const std::string& group) = 0;
    // 4 "V4": the first text is always empty from this client.
    virtual void SetDefVolatility(const std::string& unused, const std::string& ticker, const Decimal& mmVolatility,
                                  const Decimal& posVolatility) = 0;
    // 5 "V3"
    virtual void ManageMarketDepthFeed(const std::string& ticker, std::uint16_t requestId, bool on) = 0;
    // 6 "V6": shares positive buys, negative sells.
    virtual void PlaceOrder(const std::string& account, const std::string& ticker, const Decimal& price,
                            const Decimal& shares, const std::string& comment, const std::string& group) = 0;
    // 7 "V2": the order number the server gave the order.
    virtual void CancelOrder(const std::string& account, std::int64_t orderId) = 0;
    // 8 "V3"
    virtual void CalcGM(std::uint64_t requestId, const std::string& account,
                        const std::vector<Exchange::GMRequest>& positions) = 0;
    // 9 "V3"
    virtual void ManageQuoteFeed(const std::string& ticker, std::uint16_t requestId, bool on) = 0;
    // 10 "V6": kind 0 account changes, 1 trades, 2 orders; last number 0 for
    // the first page.
    virtual void RequestHistory(const std::string& account, std::uint8_t kind, const boost::posix_time::ptime& begin,
                                std::uint32_t pageSize, const std::string& tickerFilter, std::uint64_t lastNumber) = 0;
    // 11 "V1"
    virtual void RequestOrderStatusHistory(const Core::Uuid& orderId) = 0;
    // 12 "V2"
    virtual void PlaceExecStrategy(const std::string& account, const StrategyData& strategy) = 0;
    // 13 "V3"
    virtual void ChangeExecStrategy(const Core::Uuid& strategyId, const std::string& name,
                                    const std::string& value) = 0;
    // 14 "R1": the reasons the server refused; empty when the strategy started.
    virtual std::vector<std::string> StartExecStrategy(const Core::Uuid& strategyId) = 0;
    // 15 "R1": as 14.
    virtual std::vector<std::string> StopExecStrategy(const Core::Uuid& strategyId) = 0;
    // 16 "V1"
    virtual void DeleteExecStrategy(const Core::Uuid& strategyId) = 0;
    // 17 "R4"
    virtual LoginResult Login(const std::string& userName, std::uint32_t clientVersion,
                              std::uint32_t lowestServerVersion, const boost::posix_time::ptime& lastLogin) = 0;
    // 18 "V2"
    virtual void EnableTransactions(const std::string& account, bool enable) = 0;
    // 19 "V2"
    virtual void RequestExecStrategyLog(const Core::Uuid& strategyId, std::uint16_t lines) = 0;
    // 20 "V4"
    virtual void StartOHLCFeed(std::uint16_t requestId, const std::string& ticker, std::uint16_t barMinutes,
                               std::uint16_t daysBack) = 0;
    // 21 "V1"
    virtual void StopOHLCFeed(std::uint16_t requestId) = 0;
};

// One row of the method table.
struct SessionMethodInfo {
    int Id;
    std::string_view Name;
    // "R" + argument count for a method with a result, "V" + count without.
    std::string_view Tag;
    // Whether the client calls it two-way (the four methods with a result).
    bool TwoWay;
};

inline constexpr std::array<SessionMethodInfo, ISession::MethodCount> kSessionMethods{{
    {0, "PumpNDO", "R0", true},
    {1, "RunConsoleCommand", "V1", false},
    {2, "RequestExpiration", "V3", false},
    {3, "ChangePositionGroup", "V3", false},
    {4, "SetDefVolatility", "V4", false},
    {5, "ManageMarketDepthFeed", "V3", false},
    {6, "PlaceOrder", "V6", false},
    {7, "CancelOrder", "V2", false},
    {8, "CalcGM", "V3", false},
    {9, "ManageQuoteFeed", "V3", false},
    {10, "RequestHistory", "V6", false},
    {11, "RequestOrderStatusHistory", "V1", false},
    {12, "PlaceExecStrategy", "V2", false},
    {13, "ChangeExecStrategy", "V3", false},
    {14, "StartExecStrategy", "R1", true},
    {15, "StopExecStrategy", "R1", true},
    {16, "DeleteExecStrategy", "V1", false},
    {17, "Login", "R4", true},
    {18, "EnableTransactions", "V2", false},
    {19, "RequestExecStrategyLog", "V2", false},
    {20, "StartOHLCFeed", "V4", false},
    {21, "StopOHLCFeed", "V1", false},
}};

// The method's name, or "?" for a number outside 0 to 21.
constexpr std::string_view SessionMethodName(int id) noexcept
{
    return id >= 0 && id < ISession::MethodCount ? kSessionMethods[static_cast<std::size_t>(id)].Name
                                                 : std::string_view("?");
}

}  // namespace Remote
