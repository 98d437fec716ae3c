#include "Protocol/Session/ServerPort.h"

#include "CoreObjLib/QVExcept.h"

namespace Remote {

ServerPort& ServerPort::Instance()
{
    static ServerPort port;
    return port;
}

void CallServer(const SessionCall& call)
{
    CallServer(ServerPort::Instance(), call);
}

void CallServer(const ServerPort& port, const SessionCall& call)
{
    if (!port.Call)
        QV_THROW("Not connected to the server");
    port.Call(call);
}

bool HasRight(const std::string& right)
{
    const ServerPort& port = ServerPort::Instance();
    return port.HasRight && port.HasRight(right);
}

std::string DefaultAccountName()
{
    const ServerPort& port = ServerPort::Instance();
    return port.DefaultAccountName ? port.DefaultAccountName() : std::string();
}

std::string UserName()
{
    const ServerPort& port = ServerPort::Instance();
    return port.UserName ? port.UserName() : std::string();
}

}  // namespace Remote
