#include "SimServer/ScriptCommands.h"

#include <chrono>
#include <exception>
#include <sstream>
#include <vector>

#include <boost/json.hpp>

#include "SimServer/SimServer.h"

namespace SimServer {

namespace {

std::vector<std::string> Reasons(const std::string& text)
{
    std::vector<std::string> reasons;
    std::stringstream in(text);
    for (std::string reason; std::getline(in, reason, '|');)
        if (!reason.empty())
            reasons.push_back(reason);
    return reasons;
}

boost::json::object Described(const RecordedCall& call)
{
    boost::json::object o;
    o["method"] = std::string(call.MethodName());
    o["user"] = call.User;
    o["call"] = Describe(call.Args);
    if (const auto* place = call.As<Calls::PlaceExecStrategy>()) {
        o["account"] = place->Account;
        o["class"] = place->Strategy.SrvClassName;
        o["id"] = place->Strategy.StrategyOID.ToString();
        boost::json::object params;
        for (const auto& [name, value] : place->Strategy.Params)
            params[name] = value;
        o["params"] = std::move(params);
    }
    if (const auto* change = call.As<Calls::ChangeExecStrategy>()) {
        o["id"] = change->StrategyId.ToString();
        o["name"] = change->Name;
        o["value"] = change->Value;
    }
    return o;
}

std::string Json(const std::vector<RecordedCall>& calls)
{
    boost::json::array list;
    for (const RecordedCall& call : calls)
        list.push_back(Described(call));
    return boost::json::serialize(list);
}

}  // namespace

std::string RunScriptCommand(Server& server, const std::string& line)
{
    try {
        const std::size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (command == "refuse-placement") {
            if (!server.GetStrategies())
                return "error no strategy desk";
            server.GetStrategies()->RefusePlacement(Reasons(rest));
            return "ok";
        }
        if (command == "refuse-start") {
            server.ScriptStrategyAnswer(Reasons(rest));
            return "ok";
        }
        if (command == "hold-placement") {
            const long long ms = std::stoll(rest);
            if (ms <= 0)
                return "error hold-placement needs a positive number of milliseconds";
            server.InjectFault({.Kind = FaultKind::Stall,
                                .MethodId = Calls::PlaceExecStrategy::MethodId,
                                .StallFor = std::chrono::milliseconds(ms)});
            return "ok";
        }
        if (command == "placements")
            return "ok " + Json(server.CallsOf(Calls::PlaceExecStrategy::MethodId));
        if (command == "changes")
            return "ok " + Json(server.CallsOf(Calls::ChangeExecStrategy::MethodId));
        if (command == "set-param") {
            if (!server.GetStrategies())
                return "error no strategy desk";
            const std::size_t idEnd = rest.find(' ');
            const std::size_t nameEnd = idEnd == std::string::npos ? idEnd : rest.find(' ', idEnd + 1);
            if (nameEnd == std::string::npos)
                return "error set-param needs a strategy id, a name and a value";
            const Core::Uuid id = Core::Uuid::Parse(rest.substr(0, idEnd));
            const std::string name = rest.substr(idEnd + 1, nameEnd - idEnd - 1);
            if (!server.GetStrategies()->SetParam(id, name, rest.substr(nameEnd + 1)))
                return "error no such strategy, parameter or value";
            return "ok";
        }
        if (command == "calls-before-placement")
            return "ok " + Json(server.CallsBeforePlacement(Core::Uuid::Parse(rest)));
        return "error unknown command '" + command + "'";
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    }
}

}  // namespace SimServer
