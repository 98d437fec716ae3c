#pragma once
// Commands a test gives a running SimServer, one a line (simserver
// --script-stdin reads them from its standard input), each answered on one
// line of its standard output:
//
//   refuse-placement <reason>[|<reason>...]   the next placement is refused
//   refuse-start <reason>[|<reason>...]       the next start or stop is refused
//   hold-placement <ms>                       the next placement is made, its
//                                             answer held back for so long
//   placements                                every placement recorded, as JSON
//   changes                                   every parameter change recorded
//                                             (strategy id, name, value), as JSON
//   calls-before-placement <strategy id>      the calls naming the strategy before
//                                             its placement, as JSON
//   set-param <strategy id> <name> <value>    the server sets the strategy's
//                                             parameter itself, running or not,
//                                             and tells the owners (the value is
//                                             the rest of the line)
//
// The answer is "ok" and, for a query, a space and the JSON text; an unknown
// or malformed command is answered "error <why>".
#include <string>

namespace SimServer {

class Server;

std::string RunScriptCommand(Server& server, const std::string& line);

}  // namespace SimServer
