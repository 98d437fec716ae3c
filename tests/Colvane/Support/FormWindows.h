#pragma once
// What the browser tests' hosts of the program's forms share: the desk window
// whose closing ends the host, and the program's form services set up as the
// program sets them up.
#include "Colvane/Grid/GridBhv.h"
#include "Colvane/Script/ScriptBridge.h"
#include "Colvane/Visual/MessageListBhv.h"
#include "Colvane/Visual/SciterWnd.h"
#include "Colvane/Visual/UiContext.h"
#include "Colvane/Visual/WindowUiHost.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"

namespace ColvaneTest {

// A form window whose closing ends the host's loop.
class DeskWindow : public Visual::SciterWnd {
public:
    using SciterWnd::SciterWnd;

protected:
    bool OnWindowMessage(const Platform::Ui::Message& m, std::int64_t&) override
    {
        if (m.code == Platform::Ui::Msg::Close)
            GetView()->GetEngine().Loop().Quit();
        return false;
    }
};

// The forms' behaviours and grids, the script classes, the UI context and the
// window host of processes, for the life of the object; forms' windows made
// meanwhile must be gone before it ends.
class ProgramForms {
public:
    ProgramForms(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows, Platform::Html::Engine& engine)
        : bridge_((Register(engine), engine)), context_({&loop, &windows, &engine})
    {
        Visual::SetUiHost(&host_);
    }
    ~ProgramForms()
    {
        Visual::ReleaseRetiredViews();
        Visual::SetUiHost(nullptr);
    }
    ProgramForms(const ProgramForms&) = delete;
    ProgramForms& operator=(const ProgramForms&) = delete;

    Visual::WindowUiHost& Host() { return host_; }

private:
    static void Register(Platform::Html::Engine& engine)
    {
        Visual::RegisterVisualBehaviors(engine);
        Grid::GridBhv::Register(engine.Behaviors());
    }
    Script::ScopedScriptBridge bridge_;
    Visual::ScopedUiContext context_;
    Visual::WindowUiHost host_;
};

}  // namespace ColvaneTest
