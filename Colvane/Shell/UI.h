#pragma once
// What the rest of the program asks of the main window. Null until the main
// window registers itself and again after it has closed.
namespace Visual {

class IUI {
public:
    virtual ~IUI() = default;
    // Starts (true) or stops the periodic saving of the window layout.
    virtual void SetAutoSaveLayout(bool enabled) = 0;
};

IUI* GetUI();
void SetUI(IUI* ui);

}  // namespace Visual
