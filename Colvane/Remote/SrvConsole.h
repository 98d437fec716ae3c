#pragma once
// The server console: a command typed by the user goes to the server; each
// answer (packet 6) becomes a row. Nothing of it is stored.
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {
class ProcessCall;
}

namespace Remote {

class SrvConsoleRow final : public Core::BizObjImpl<SrvConsoleRow, Core::BizObj> {
public:
    Core::DateTimeAttr<SrvConsoleRow, 0> Received;
    Core::StringAttr<SrvConsoleRow, 1> Text;

    static void DeclareAttrs(Decl& d);
};

class SrvConsole final : public Core::BizObjImpl<SrvConsole, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b8";

    Core::StringAttr<SrvConsole, 0> CurrentCommand;
    // The name the forms bind to.
    Core::One2ManyAssocAttr<SrvConsole, SrvConsoleRow, 1> Responces;

    static void DeclareAttrs(Decl& d);

    SrvConsole();

    // UI thread. Appends one row with the answer and the time service's now.
    void AddResponse(const std::string& text);

    // Processes "Send" and "Clear".
    bool Send(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    bool Clear(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    // Sends CurrentCommand when the user holds the right "admin"; false when
    // nothing was sent (empty command, no right, no connection, a failed
    // call), with the reason in messages.
    bool Send(std::vector<std::string>& messages);
    void Clear();
};

}  // namespace Remote
