#include "Colvane/Shell/UI.h"

namespace Visual {

namespace {
IUI* g_ui = nullptr;
}

IUI* GetUI()
{
    return g_ui;
}

void SetUI(IUI* ui)
{
    g_ui = ui;
}

}  // namespace Visual
