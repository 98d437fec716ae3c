#pragma once
// Which modal dialog shows which business object, so that code holding only
// the object (a process that closes its form) can close the dialog. An object
// (null too) has at most one entry: a second dialog on the same object keeps
// the first one's. Holds no reference to the objects. UI thread only.
#include <unordered_map>

#include "CoreObjLib/Value.h"
#include "Platform/Ui/Window.h"

namespace Visual {

class ModalDialogRegistry {
public:
    static ModalDialogRegistry& Instance();

    void Register(const Core::IBizObj* obj, Platform::Ui::WindowId window);
    // Removes the entry of that window, if any.
    void UnregisterWindow(Platform::Ui::WindowId window);
    // The dialog window of the object; 0 when none shows it.
    Platform::Ui::WindowId FindDialogWindow(const Core::IBizObj* obj) const;

private:
    std::unordered_map<const Core::IBizObj*, Platform::Ui::WindowId> dialogs_;
};

}  // namespace Visual
