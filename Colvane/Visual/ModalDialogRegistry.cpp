#include "Colvane/Visual/ModalDialogRegistry.h"

namespace Visual {

ModalDialogRegistry& ModalDialogRegistry::Instance()
{
    static ModalDialogRegistry registry;
    return registry;
}

void ModalDialogRegistry::Register(const Core::IBizObj* obj, Platform::Ui::WindowId window)
{
    dialogs_.emplace(obj, window);
}

void ModalDialogRegistry::UnregisterWindow(Platform::Ui::WindowId window)
{
    for (auto it = dialogs_.begin(); it != dialogs_.end(); ++it) {
        if (it->second == window) {
            dialogs_.erase(it);
            return;
        }
    }
}

Platform::Ui::WindowId ModalDialogRegistry::FindDialogWindow(const Core::IBizObj* obj) const
{
    auto it = dialogs_.find(obj);
    return it == dialogs_.end() ? 0 : it->second;
}

}  // namespace Visual
