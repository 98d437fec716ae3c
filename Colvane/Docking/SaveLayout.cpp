#include "Colvane/Docking/SaveLayout.h"

#include "Colvane/Docking/DockPaneHostWnd.h"
#include "Colvane/Docking/Pane.h"
#include "Colvane/Settings/Settings.h"
#include "Colvane/Docking/UI.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Persistent/IContext.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace Visual {

bool SaveLayout(DockPaneHostWnd& host, int x, int y)
{
    COLVANE_DCHECK_UI_THREAD();
    // Without its control the host has no arrangement to give: saving would
    // replace the trader's stored layout and panes with nothing.
    if (!host.Control()) {
        Core::Logging::Error("The layout is not saved: the docking panes are not available");
        return false;
    }
    auto settings = Core::Settings::GetInstance();
    const int oldX = settings->MainFrameX.Get(), oldY = settings->MainFrameY.Get();
    const std::string oldLayout = settings->LayoutXML.Get();
    try {
        // A maximised pane is stored where the user put it: the arrangement is
        // taken with the pane back in its place, then it is maximised again.
        std::shared_ptr<Pane> maximised;
        for (const auto& [id, pane] : host.Panes())
            if (pane->IsMaximized())
                maximised = pane;
        if (maximised)
            maximised->ToggleMaximized();
        const std::string layout = host.GetLayoutText();
        if (maximised)
            maximised->ToggleMaximized();
        Core::Persistent::IMapper* mapper = Core::Meta::ClassInfo<Pane>::Instance().GetMapper();
        Core::Persistent::WorkUnit work(mapper ? mapper->GetContext() : nullptr);
        if (mapper) {
            // The mapper reports a failed delete as nothing deleted: count instead.
            mapper->Delete(Core::ICondition());
            if (Core::Persistent::Count(Core::Meta::ClassInfo<Pane>::Instance(), Core::ICondition()) != 0)
                QV_THROW("The stored panes could not be deleted");
        }
        for (const auto& [id, pane] : host.Panes())
            if (!pane->Save())
                QV_THROW("Pane id={} could not be stored", id);
        if (!settings->SaveLayout(x, y, layout))
            QV_THROW("The settings could not be stored");
        work.Commit();
        return true;
    }
    QV_CATCH_ALL_LOG
    // The settings in memory match the store again: a later save of the
    // settings must not write this layout beside the old pane records.
    try {
        if (settings->LayoutXML.Get() != oldLayout)
            settings->LayoutXML = oldLayout;
        if (settings->MainFrameX.Get() != oldX)
            settings->MainFrameX = oldX;
        if (settings->MainFrameY.Get() != oldY)
            settings->MainFrameY = oldY;
    }
    QV_CATCH_ALL_LOG
    Core::Logging::Error("Layout not saved: the previous layout is kept");
    return false;
}

bool SaveLayoutPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    if (IUI* ui = GetUI())
        ui->SaveLayout();
    return true;
}

}  // namespace Visual
