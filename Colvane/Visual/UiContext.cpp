#include "Colvane/Visual/UiContext.h"

#include "CoreObjLib/QVExcept.h"
#include "Platform/Ui/Screen.h"

namespace Visual {

namespace {
UiContext g_context;

constexpr int kBorder = 1;
constexpr int kTitleBarHeight = 26;
}  // namespace

const UiContext& GetUiContext()
{
    if (!HasUiContext())
        QV_THROW("No UI loop: windows can't be made yet");
    return g_context;
}

bool HasUiContext()
{
    return g_context.loop && g_context.windows && g_context.engine;
}

void SetUiContext(const UiContext& context)
{
    ReleaseRetiredViews();
    g_context = context;
}

ScopedUiContext::ScopedUiContext(const UiContext& context) : previous_(g_context)
{
    g_context = context;
}

ScopedUiContext::~ScopedUiContext()
{
    ReleaseRetiredViews();
    g_context = previous_;
}

void KeepInsideVirtualScreen(int& left, int& top, int width, int height)
{
    const Platform::Ui::Rect screen = Platform::Ui::Screen::Instance().VirtualScreen();
    if (top < screen.top)
        top = screen.top;
    if (top + height > screen.bottom)
        top = screen.bottom - height;
    if (left < screen.left)
        left = screen.left;
    if (left + width > screen.right)
        left = screen.right - width;
}

Platform::Ui::Size FrameExtent(std::uint32_t style)
{
    if ((style & WndStyle::Caption) != WndStyle::Caption)
        return {};
    return {2 * kBorder, 2 * kBorder + kTitleBarHeight};
}

}  // namespace Visual
