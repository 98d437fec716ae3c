#pragma once
// The calls SimServer records: one struct per method of Remote::ISession with
// its decoded arguments under the names of the session interface, gathered in a variant.
#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Colvane/Remote/Session/ISession.h"

namespace SimServer {

namespace Calls {

using Remote::Decimal;
using DateTime = boost::posix_time::ptime;

struct PumpNDO {
    bool operator==(const PumpNDO&) const = default;
};
struct RunConsoleCommand {
    std::string Command;
    bool operator==(const RunConsoleCommand&) const = default;
};
struct RequestExpiration {
    std::string Account;
    std::string Ticker;
    Decimal Shares;
    bool operator==(const RequestExpiration&) const = default;
};
struct ChangePositionGroup {
    std::string Account;
    std::string Ticker;
    std::string Group;
    bool operator==(const ChangePositionGroup&) const = default;
};
struct SetDefVolatility {
    std::string Unused;
    std::string Ticker;
    Decimal MMVolatility;
    Decimal PosVolatility;
    bool operator==(const SetDefVolatility&) const = default;
};
struct ManageMarketDepthFeed {
    std::string Ticker;
    std::uint16_t RequestId = 0;
    bool On = false;
    bool operator==(const ManageMarketDepthFeed&) const = default;
};
struct PlaceOrder {
    std::string Account;
    std::string Ticker;
    Decimal Price;
    Decimal Shares;
    std::string Comment;
    std::string Group;
    bool operator==(const PlaceOrder&) const = default;
};
struct CancelOrder {
    std::string Account;
    std::int64_t OrderId = 0;
    bool operator==(const CancelOrder&) const = default;
};
struct CalcGM {
    std::uint64_t RequestId = 0;
    std::string Account;
    std::vector<Exchange::GMRequest> Positions;
    bool operator==(const CalcGM&) const = default;
};
struct ManageQuoteFeed {
    std::string Ticker;
    std::uint16_t RequestId = 0;
    bool On = false;
    bool operator==(const ManageQuoteFeed&) const = default;
};
struct RequestHistory {
    std::string Account;
    std::uint8_t Kind = 0;
    DateTime Begin;
    std::uint32_t PageSize = 0;
    std::string TickerFilter;
    std::uint64_t LastNumber = 0;
    bool operator==(const RequestHistory&) const = default;
};
struct RequestOrderStatusHistory {
    Core::Uuid OrderId;
    bool operator==(const RequestOrderStatusHistory&) const = default;
};
struct PlaceExecStrategy {
    std::string Account;
    Remote::StrategyData Strategy;
    bool operator==(const PlaceExecStrategy&) const = default;
};
struct ChangeExecStrategy {
    Core::Uuid StrategyId;
    std::string Name;
    std::string Value;
    bool operator==(const ChangeExecStrategy&) const = default;
};
struct StartExecStrategy {
    Core::Uuid StrategyId;
    bool operator==(const StartExecStrategy&) const = default;
};
struct StopExecStrategy {
    Core::Uuid StrategyId;
    bool operator==(const StopExecStrategy&) const = default;
};
struct DeleteExecStrategy {
    Core::Uuid StrategyId;
    bool operator==(const DeleteExecStrategy&) const = default;
};
struct Login {
    std::string UserName;
    std::uint32_t ClientVersion = 0;
    std::uint32_t LowestServerVersion = 0;
    DateTime LastLogin;
    bool operator==(const Login&) const = default;
};
struct EnableTransactions {
    std::string Account;
    bool Enable = false;
    bool operator==(const EnableTransactions&) const = default;
};
struct RequestExecStrategyLog {
    Core::Uuid StrategyId;
    std::uint16_t Lines = 0;
    bool operator==(const RequestExecStrategyLog&) const = default;
};
struct StartOHLCFeed {
    std::uint16_t RequestId = 0;
    std::string Ticker;
    std::uint16_t BarMinutes = 0;
    std::uint16_t DaysBack = 0;
    bool operator==(const StartOHLCFeed&) const = default;
};
struct StopOHLCFeed {
    std::uint16_t RequestId = 0;
    bool operator==(const StopOHLCFeed&) const = default;
};

}  // namespace Calls

// The alternatives in method-number order: index() is the method number.
using CallArgs =
    std::variant<Calls::PumpNDO, Calls::RunConsoleCommand, Calls::RequestExpiration, Calls::ChangePositionGroup,
                 Calls::SetDefVolatility, Calls::ManageMarketDepthFeed, Calls::PlaceOrder, Calls::CancelOrder,
                 Calls::CalcGM, Calls::ManageQuoteFeed, Calls::RequestHistory, Calls::RequestOrderStatusHistory,
                 Calls::PlaceExecStrategy, Calls::ChangeExecStrategy, Calls::StartExecStrategy, Calls::StopExecStrategy,
                 Calls::DeleteExecStrategy, Calls::Login, Calls::EnableTransactions, Calls::RequestExecStrategyLog,
                 Calls::StartOHLCFeed, Calls::StopOHLCFeed>;
static_assert(std::variant_size_v<CallArgs> == Remote::ISession::MethodCount);

// One call as the server received it.
struct RecordedCall {
    std::uint64_t SessionId = 0;
    // The login name of the session when the call arrived; empty before a
    // successful login.
    std::string User;
    // The common name of the client certificate.
    std::string CertificateName;
    bool LoggedIn = false;
    CallArgs Args;
    std::chrono::steady_clock::time_point ReceivedAt;

    int MethodId() const noexcept { return static_cast<int>(Args.index()); }
    std::string_view MethodName() const noexcept { return Remote::SessionMethodName(MethodId()); }
    template <class T>
    const T* As() const noexcept
    {
        return std::get_if<T>(&Args);
    }
};

// "PlaceOrder(account="A1", ticker="SiZ5", price=12.345679, ...)".
std::string Describe(const CallArgs& args);

}  // namespace SimServer
