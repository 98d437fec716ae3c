#include "Colvane/Remote/SrvConsole.h"

#include "Colvane/Remote/Client.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Session/RcfClientSession.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/System/ThreadCheck.h"

namespace Remote {

void SrvConsoleRow::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);  // held for this run only
    COLVANE_ATTR(d, Received);
    COLVANE_ATTR(d, Text);
}

void SrvConsole::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);  // held for this run only
    COLVANE_ATTR(d, CurrentCommand);
    COLVANE_ATTR(d, Responces);
    using SendFn = bool (SrvConsole::*)(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&);
    for (auto [name, func] : {std::pair<const char*, SendFn>{"Send", &SrvConsole::Send},
                              std::pair<const char*, SendFn>{"Clear", &SrvConsole::Clear}}) {
        auto process = Core::InnerProcess::Make<SrvConsole>(func);
        process->Name = name;
        process->IsHidden = true;
        d.GetClassInfo().RegisterProcess(process);
    }
}

SrvConsole::SrvConsole()
{
    Responces.MarkLoaded();
}

void SrvConsole::AddResponse(const std::string& text)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        auto row = SrvConsoleRow::Create();
        row->Text.Set(text);
        row->Received.Set(Core::Now());
        Responces.AddObject(row);
    }
    QV_CATCH_ALL_LOG
}

bool SrvConsole::Send(std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::string command = CurrentCommand.Get();
    if (command.empty())
        return false;
    try {
        auto client = Client::GetInstance();
        if (!client->Connected.Get()) {
            messages.emplace_back("Not connected");
            return false;
        }
        if (!client->HasRight("admin")) {
            messages.emplace_back("Server commands need the right 'admin'.");
            Core::Logging::Error("Server console: the command was not sent, the right 'admin' is missing");
            return false;
        }
        // Sent from the session's queue: the UI thread never waits for the server.
        CallServer(Calls::RunConsoleCommand{command});
        // The command sent, above its answers (they arrive as packets on
        // this thread, after this).
        AddResponse("> " + command);
        return true;
    } catch (const Core::QVExcept& e) {
        Core::QVExcept::Log(e);
        messages.emplace_back(std::string("The command was not sent: ") + e.what());
    } catch (const std::exception& e) {
        Core::LogStdException(__FILE__, __LINE__, e);
        messages.emplace_back(std::string("The command was not sent: ") + e.what());
    } catch (...) {
        Core::LogUnknownException(__FILE__, __LINE__);
        messages.emplace_back("The command was not sent");
    }
    return false;
}

bool SrvConsole::Send(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    return Send(messages);
}

void SrvConsole::Clear()
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        Responces.Clear();
    }
    QV_CATCH_ALL_LOG
}

bool SrvConsole::Clear(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    Clear();
    return true;
}

}  // namespace Remote
