#pragma once
// Saving the layout: the main window's corner, the docking control's layout
// text and one record per open pane, written together in one transaction so
// that a failure part-way keeps the previously stored layout whole. The
// hidden process "SaveLayout" of the client object saves on request.
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/IProcess.h"

namespace Visual {

class DockPaneHostWnd;

// UI thread. Replaces the stored pane records by the host's panes and stores
// the position and the layout text in the settings, all or nothing; false
// (logged) when anything failed, and then nothing stored changed.
bool SaveLayout(DockPaneHostWnd& host, int x, int y);

class SaveLayoutPrc final : public Core::BizObjImpl<SaveLayoutPrc, Core::IProcess> {
public:
    static void DeclareAttrs(Decl& d) { d.Final(); }

    // Asks the current UI to save the layout; true (also when no UI is up).
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override { return {}; }
    bool IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>&) override { return true; }
};

}  // namespace Visual
