#include "SimServer/Calls.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include <cctype>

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

// "Account" -> "account", "MMVolatility" -> "mmVolatility".
std::string Label(std::string_view name)
{
    std::string out(name);
    for (std::size_t i = 0; i < out.size() && std::isupper(static_cast<unsigned char>(out[i])); ++i) {
        if (i > 0 && i + 1 < out.size() && std::islower(static_cast<unsigned char>(out[i + 1])))
            break;
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    }
    return out;
}

}  // namespace

std::string Describe(const CallArgs& args)
{
    return std::visit(
        [](const auto& call) {
            using Call = std::decay_t<decltype(call)>;
            std::string out(Call::MethodName);
            out += '(';
            std::size_t i = 0;
            std::apply(
                [&](const auto&... field) {
                    ((out += (i ? ", " : "") + Label(Call::ArgumentNames[i]) + "=" + Text(field), ++i), ...);
                },
                call.Tie());
            return out + ')';
        },
        args);
}

}  // namespace SimServer
