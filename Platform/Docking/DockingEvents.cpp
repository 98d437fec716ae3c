#include "Platform/Docking/DockingEvents.h"

#include "Platform/Automation/ComError.h"
#include "Platform/Docking/DockingControl.h"

namespace Platform::Docking {

Automation::DispId DockingEvents::GetIdOfName(std::string_view name) const
{
    throw Automation::ComError(Automation::Result::UnknownName, "Unknown event " + std::string(name));
}

Automation::Variant DockingEvents::Invoke(Automation::DispId id, Automation::InvokeFlags,
                                          Automation::DispParams& params)
{
    auto& a = params.args;  // last argument first
    if (id == Event::Attach && a.size() == 1) {
        OnAttachPane(a[0].ToDispatch());
    } else if (id == Event::Action && a.size() == 4) {
        bool cancel = a[0].ToBool();
        OnPaneAction(a[3].ToInt32(), a[2].ToDispatch(), a[1].ToDispatch(), cancel);
        a[0] = Automation::Variant(cancel);
    } else if (id == Event::CaptionHit && a.size() == 4) {
        bool cancel = a[0].ToBool();
        OnPaneCaptionHit(a[3].ToDispatch(), a[2].ToInt32(), a[1].ToInt32(), cancel);
        a[0] = Automation::Variant(cancel);
    }
    return {};
}

}  // namespace Platform::Docking
