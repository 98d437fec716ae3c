#pragma once
// The visual actions through which processes reach the user: a modal form
// ("ShowFormAction"), a docked view ("ShowViewAction"), nothing at all
// ("NoAction") and running a command that closes its form ("CloseFormAction").
// Their attributes come from the process's element of the class metadata.
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Visual {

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
    bool CanRun() override { return !Form.IsEmpty(); }
};

// Opens Form as a docked view on the process's object; never runs the process.
class ShowViewAction : public Core::BizObjImpl<ShowViewAction, Core::VisualAction> {
public:
    Core::StringAttr<ShowViewAction, 0> Form;

    static void DeclareAttrs(Decl& d);
    void Run(Core::ProcessCall& call) override;
    bool CanRun() override { return !Form.IsEmpty(); }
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
