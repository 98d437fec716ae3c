#include "Colvane/Remote/ScriptSessionLink.h"

#include "Colvane/Remote/Client.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/RcfClientSession.h"

namespace Remote {

bool ScriptSessionLink::HasRight(const std::string& right) const
{
    return Client::GetInstance()->HasRight(right);
}

bool ScriptSessionLink::IsConnected() const
{
    return Client::GetInstance()->Connected.Get();
}

void ScriptSessionLink::RunConsoleCommand(const std::string& command)
{
    // The reply comes back as a console packet to the server console.
    // Sent from the session's queue: the UI thread never waits for the server.
    CallServer(Calls::RunConsoleCommand{command});
}

ScopedScriptSessionLink::ScopedScriptSessionLink() : previous_(Script::GetScriptServices().session)
{
    Script::GetScriptServices().session = &link_;
}

ScopedScriptSessionLink::~ScopedScriptSessionLink()
{
    Script::GetScriptServices().session = previous_;
}

}  // namespace Remote
