#include "SimServer/Calls.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

namespace SimServer {

namespace {

std::string Text(const std::string& s)
{
    return "\"" + s + "\"";
}
std::string Text(const Remote::Decimal& d)
{
    return d.ToString();
}
std::string Text(const Core::Uuid& u)
{
    return u.ToString();
}
std::string Text(const boost::posix_time::ptime& t)
{
    return boost::posix_time::to_iso_extended_string(t);
}
std::string Text(bool b)
{
    return b ? "true" : "false";
}
template <class T>
requires std::is_integral_v<T> std::string Text(T v)
{
    return std::to_string(+v);
}
std::string Text(const std::vector<Exchange::GMRequest>& list)
{
    std::string out = "[";
    for (const auto& g : list) {
        if (out.size() > 1)
            out += ", ";
        out += fmt::format("{{{} type={} shares={} price={} asPosition={}}}", Text(g.Ticker),
                           static_cast<int>(g.InstrumentType), g.Shares.ToString(), g.Price.ToString(),
                           Text(g.AsPosition));
    }
    return out + "]";
}
std::string Text(const Remote::StrategyData& d)
{
    return fmt::format("{{class={} id={} params={}}}", Text(d.SrvClassName), d.StrategyOID.ToString(), d.Params.size());
}

struct Describer {
    std::string operator()(const Calls::PumpNDO&) const { return "PumpNDO()"; }
    std::string operator()(const Calls::RunConsoleCommand& c) const
    {
        return "RunConsoleCommand(command=" + Text(c.Command) + ")";
    }
    std::string operator()(const Calls::RequestExpiration& c) const
    {
        return fmt::format("RequestExpiration(account={}, ticker={}, shares={})", Text(c.Account), Text(c.Ticker),
                           Text(c.Shares));
    }
    std::string operator()(const Calls::ChangePositionGroup& c) const
    {
        return fmt::format("ChangePositionGroup(account={}, ticker={}, group={})", Text(c.Account), Text(c.Ticker),
                           Text(c.Group));
    }
    std::string operator()(const Calls::SetDefVolatility& c) const
    {
        return fmt::format("SetDefVolatility(unused={}, ticker={}, mm={}, pos={})", Text(c.Unused), Text(c.Ticker),
                           Text(c.MMVolatility), Text(c.PosVolatility));
    }
    std::string operator()(const Calls::ManageMarketDepthFeed& c) const
    {
        return fmt::format("ManageMarketDepthFeed(ticker={}, request={}, on={})", Text(c.Ticker), c.RequestId,
                           Text(c.On));
    }
    std::string operator()(const Calls::PlaceOrder& c) const
    {
        return fmt::format("PlaceOrder(account={}, ticker={}, price={}, shares={}, comment={}, group={})",
                           Text(c.Account), Text(c.Ticker), Text(c.Price), Text(c.Shares), Text(c.Comment),
                           Text(c.Group));
    }
    std::string operator()(const Calls::CancelOrder& c) const
    {
        return fmt::format("CancelOrder(account={}, order={})", Text(c.Account), c.OrderId);
    }
    std::string operator()(const Calls::CalcGM& c) const
    {
        return fmt::format("CalcGM(request={}, account={}, positions={})", c.RequestId, Text(c.Account),
                           Text(c.Positions));
    }
    std::string operator()(const Calls::ManageQuoteFeed& c) const
    {
        return fmt::format("ManageQuoteFeed(ticker={}, request={}, on={})", Text(c.Ticker), c.RequestId, Text(c.On));
    }
    std::string operator()(const Calls::RequestHistory& c) const
    {
        return fmt::format("RequestHistory(account={}, kind={}, begin={}, pageSize={}, ticker={}, last={})",
                           Text(c.Account), Text(c.Kind), Text(c.Begin), c.PageSize, Text(c.TickerFilter),
                           c.LastNumber);
    }
    std::string operator()(const Calls::RequestOrderStatusHistory& c) const
    {
        return "RequestOrderStatusHistory(order=" + Text(c.OrderId) + ")";
    }
    std::string operator()(const Calls::PlaceExecStrategy& c) const
    {
        return fmt::format("PlaceExecStrategy(account={}, strategy={})", Text(c.Account), Text(c.Strategy));
    }
    std::string operator()(const Calls::ChangeExecStrategy& c) const
    {
        return fmt::format("ChangeExecStrategy(strategy={}, name={}, value={})", Text(c.StrategyId), Text(c.Name),
                           Text(c.Value));
    }
    std::string operator()(const Calls::StartExecStrategy& c) const
    {
        return "StartExecStrategy(strategy=" + Text(c.StrategyId) + ")";
    }
    std::string operator()(const Calls::StopExecStrategy& c) const
    {
        return "StopExecStrategy(strategy=" + Text(c.StrategyId) + ")";
    }
    std::string operator()(const Calls::DeleteExecStrategy& c) const
    {
        return "DeleteExecStrategy(strategy=" + Text(c.StrategyId) + ")";
    }
    std::string operator()(const Calls::Login& c) const
    {
        return fmt::format("Login(user={}, clientVersion={}, lowestServerVersion={}, lastLogin={})", Text(c.UserName),
                           c.ClientVersion, c.LowestServerVersion, Text(c.LastLogin));
    }
    std::string operator()(const Calls::EnableTransactions& c) const
    {
        return fmt::format("EnableTransactions(account={}, enable={})", Text(c.Account), Text(c.Enable));
    }
    std::string operator()(const Calls::RequestExecStrategyLog& c) const
    {
        return fmt::format("RequestExecStrategyLog(strategy={}, lines={})", Text(c.StrategyId), c.Lines);
    }
    std::string operator()(const Calls::StartOHLCFeed& c) const
    {
        return fmt::format("StartOHLCFeed(request={}, ticker={}, minutes={}, daysBack={})", c.RequestId, Text(c.Ticker),
                           c.BarMinutes, c.DaysBack);
    }
    std::string operator()(const Calls::StopOHLCFeed& c) const
    {
        return fmt::format("StopOHLCFeed(request={})", c.RequestId);
    }
};

}  // namespace

std::string Describe(const CallArgs& args)
{
    return std::visit(Describer{}, args);
}

}  // namespace SimServer
