#include "Colvane/Visual/UiContext.h"

#include <algorithm>
#include <cstdint>
#include <limits>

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
    // Worked out in 64 bits: a corner near the end of the range or a huge
    // size must not overflow.
    const Platform::Ui::Rect screen = Platform::Ui::Screen::Instance().VirtualScreen();
    auto fit = [](int& pos, int size, int low, int high) {
        std::int64_t p = pos;
        if (p < low)
            p = low;
        if (p + size > high)
            p = static_cast<std::int64_t>(high) - size;
        pos = static_cast<int>(
            std::clamp<std::int64_t>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    fit(top, height, screen.top, screen.bottom);
    fit(left, width, screen.left, screen.right);
}

Platform::Ui::Size FrameExtent(std::uint32_t style)
{
    if ((style & WndStyle::Caption) != WndStyle::Caption)
        return {};
    return {2 * kBorder, 2 * kBorder + kTitleBarHeight};
}

}  // namespace Visual
