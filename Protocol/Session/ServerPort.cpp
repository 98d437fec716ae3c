#include "Protocol/Session/ServerPort.h"

#include "CoreObjLib/QVExcept.h"

namespace Remote {

std::shared_ptr<ServerPort> ServerPort::Shared()
{
    static const std::shared_ptr<ServerPort> port = std::make_shared<ServerPort>();
    return port;
}

ServerPort& ServerPort::Instance()
{
    return *Shared();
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

void CallServer(const ServerLink& link, const SessionCall& call)
{
    const std::shared_ptr<const ServerPort> port = link.Lock();
    if (!port)
        QV_THROW("Not connected to the server");
    CallServer(*port, call);
}

void CallServerAsync(const ServerLink& link, const SessionCall& call, AnswerHandler done)
{
    const std::shared_ptr<const ServerPort> port = link.Lock();
    if (!port || !port->CallAsync)
        QV_THROW("Not connected to the server");
    port->CallAsync(call, std::move(done));
}

TextList AnswerLines(const CallAnswer& answer)
{
    if (answer.Result == CallAnswer::Outcome::Answered || answer.Result == CallAnswer::Outcome::Refused)
        return answer.Texts;
    return {answer.Error};
}

void PostMessage(const ServerLink& link, const std::string& sender, const std::string& text)
{
    const std::shared_ptr<const ServerPort> port = link.Lock();
    if (port && port->PostMessage)
        port->PostMessage(sender, text);
}

namespace {

bool HasRightOn(const ServerPort& port, const std::string& right)
{
    return port.HasRight && port.HasRight(right);
}

std::string DefaultAccountNameOn(const ServerPort& port)
{
    return port.DefaultAccountName ? port.DefaultAccountName() : std::string();
}

std::string UserNameOn(const ServerPort& port)
{
    return port.UserName ? port.UserName() : std::string();
}

}  // namespace

bool HasRight(const std::string& right)
{
    return HasRightOn(ServerPort::Instance(), right);
}

bool HasRight(const ServerLink& link, const std::string& right)
{
    const std::shared_ptr<const ServerPort> port = link.Lock();
    return port && HasRightOn(*port, right);
}

std::string DefaultAccountName()
{
    return DefaultAccountNameOn(ServerPort::Instance());
}

std::string DefaultAccountName(const ServerLink& link)
{
    const std::shared_ptr<const ServerPort> port = link.Lock();
    return port ? DefaultAccountNameOn(*port) : std::string();
}

std::string UserName()
{
    return UserNameOn(ServerPort::Instance());
}

std::string UserName(const ServerLink& link)
{
    const std::shared_ptr<const ServerPort> port = link.Lock();
    return port ? UserNameOn(*port) : std::string();
}

}  // namespace Remote
