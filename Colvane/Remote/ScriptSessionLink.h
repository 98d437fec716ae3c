#pragma once
// The forms' scripts reach the server session through this link:
// ZODade.HasRole answers from the logged-in user's rights, ZODade.DoSrvCommand
// sends to the server's console. The program sets it at its start and clears
// it at its end. UI thread only.
#include <string>

#include "Colvane/Script/ScriptServices.h"

namespace Remote {

class ScriptSessionLink final : public Script::ISessionAccess {
public:
    bool HasRight(const std::string& right) const override;
    bool IsConnected() const override;
    void RunConsoleCommand(const std::string& command) override;
};

// Sets the link in the script services for its lifetime; the previous link
// comes back after.
class ScopedScriptSessionLink {
public:
    ScopedScriptSessionLink();
    ~ScopedScriptSessionLink();
    ScopedScriptSessionLink(const ScopedScriptSessionLink&) = delete;
    ScopedScriptSessionLink& operator=(const ScopedScriptSessionLink&) = delete;

private:
    ScriptSessionLink link_;
    Script::ISessionAccess* previous_ = nullptr;
};

}  // namespace Remote
