#pragma once
// The visual actions through which processes reach the user: a modal form
// ("ShowFormAction"), a docked view ("ShowViewAction"), nothing at all
// ("NoAction") and running a command that closes its form ("CloseFormAction").
// Their attributes come from the process's element of the class metadata.
#include <cstdint>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Visual {

// The run of a process on behalf of a visual action. UI thread only.
//
// True when the target (none passes) satisfies the restrictions of its class
// and its own checks; otherwise shows them all in an error box over the owner
// window ("The following restrictions violated:") and answers false.
bool CheckRestrictions(const Core::IBizObjPtr& target, std::int32_t ownerWindow);
// Runs the process under the wait cursor and answers its result; with
// showResult and messages, shows them: an OK box titled with the process's
// display name after success, an error box ("The process ended with
// errors:") after failure. An exception of the process passes on, the
// cursor restored.
bool RunProcessAndReport(Core::IProcess& process, const Core::IBizObjPtr& target, Core::ProcessCall& call,
                         bool showResult);
// The restriction check (its box owned by the call's window), then the run.
bool RunCheckedProcess(Core::IProcess& process, const Core::IBizObjPtr& target, Core::ProcessCall& call,
                       bool showResult);
// The box RunProcessAndReport shows for a process that ended: an OK box
// titled with the process's display name after success, an error box ("The
// process ended with errors:") after failure. For a process that reports
// later than its run (its work went on off the UI thread). UI thread.
void ShowProcessResult(std::int32_t ownerWindow, const Core::IProcess& process, bool succeeded,
                       const std::vector<std::string>& messages);
// A message box: the list's form ("Common/MsgBoxOK.htm" for success, else
// "Common/MsgBoxError.htm") on a new message list of the title and lines,
// modal over the owner window.
void ShowMessageList(std::int32_t ownerWindow, bool success, const std::string& title,
                     const std::vector<std::string>& messages);

// Shows Form modally on the process's object; on OK checks the object's
// restrictions and runs the process, showing the form again after a failure.
class ShowFormAction : public Core::BizObjImpl<ShowFormAction, Core::VisualAction> {
public:
    Core::StringAttr<ShowFormAction, 0> Form;
    Core::BoolAttr<ShowFormAction, 1> ShowResult;  // report the process's messages
    Core::IntAttr<ShowFormAction, 2> X;
    Core::IntAttr<ShowFormAction, 3> Y;

    static void DeclareAttrs(Decl& d);
    void Run(Core::ProcessCall& call) override;
    bool IsReady() override { return !Form.IsEmpty(); }
};

// Opens Form as a docked view on the process's object; never runs the process.
// When the object cannot be made, the failure is logged and shown in an error
// box, without its source place.
class ShowViewAction : public Core::BizObjImpl<ShowViewAction, Core::VisualAction> {
public:
    Core::StringAttr<ShowViewAction, 0> Form;

    static void DeclareAttrs(Decl& d);
    void Run(Core::ProcessCall& call) override;
    bool IsReady() override { return !Form.IsEmpty(); }
};

// No form: checks the restrictions and runs the process.
class NoAction : public Core::BizObjImpl<NoAction, Core::VisualAction> {
public:
    Core::BoolAttr<NoAction, 0> ShowResult;

    static void DeclareAttrs(Decl& d);
    void Run(Core::ProcessCall& call) override;
};

// Runs the process without checking restrictions; after success closes the
// dialog that shows the object, else the call's window.
class CloseFormAction : public Core::BizObjImpl<CloseFormAction, Core::VisualAction> {
public:
    Core::BoolAttr<CloseFormAction, 0> ShowResult;

    static void DeclareAttrs(Decl& d);
    void Run(Core::ProcessCall& call) override;
};

}  // namespace Visual
