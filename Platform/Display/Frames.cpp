#include "Platform/Display/Frames.h"

#include "Platform/Display/DockView.h"
#include "Platform/Display/Wire.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace Platform::Display {

bool TakesInput(const Ui::WindowManager& windows, Ui::WindowId id)
{
    for (Ui::WindowId w = id; w;) {
        if (!windows.IsEnabled(w))
            return false;
        const Ui::WindowId up = windows.Owner(w);
        const std::uint32_t style = windows.Style(w);
        const bool inside = up &&
            ((style & Ui::Style::Child) || (!(style & Ui::Style::Popup) && (windows.Style(up) & Ui::Style::Child)));
        w = inside ? up : 0;
    }
    return true;
}

Frame FrameOf(std::uint32_t style)
{
    Frame f;
    if (style == 0)
        return f;
    f.caption = (style & Style::Caption) == Style::Caption;
    f.close = f.caption && (style & Style::SysMenu);
    f.resize = (style & Style::ThickFrame) != 0;
    f.popup = (style & Style::Popup) && !f.caption;
    return f;
}

bool Stacking::Contains(Ui::WindowId id) const
{
    return std::find(zOrder_.begin(), zOrder_.end(), id) != zOrder_.end();
}

void Stacking::Update()
{
    // Windows: stacking follows activation; owned windows stay above their owners.
    std::vector<Ui::WindowId> now;
    for (Ui::WindowId id : windows_.Windows())
        if (!(windows_.Style(id) & Style::Child))
            now.push_back(id);
    // The docking panes' windows are shown inside their panes.
    DockView::Collect(windows_, now);
    std::erase_if(zOrder_, [&](Ui::WindowId id) { return std::find(now.begin(), now.end(), id) == now.end(); });
    // An activated window comes to the front; new windows open in front of all.
    const Ui::WindowId active = windows_.Active();
    if (active != active_ && active) {
        auto it = std::find(zOrder_.begin(), zOrder_.end(), active);
        if (it != zOrder_.end()) {
            zOrder_.erase(it);
            zOrder_.push_back(active);
        }
    }
    active_ = active;
    for (Ui::WindowId id : now)
        if (std::find(zOrder_.begin(), zOrder_.end(), id) == zOrder_.end())
            zOrder_.push_back(id);
    {
        std::vector<Ui::WindowId> sorted;
        std::function<void(Ui::WindowId)> place = [&](Ui::WindowId id) {
            sorted.push_back(id);
            for (Ui::WindowId o : zOrder_)
                if (o != id && windows_.Owner(o) == id)
                    place(o);
        };
        // Top-most windows (the splash) stay above the others.
        for (bool topmost : {false, true})
            for (Ui::WindowId id : zOrder_) {
                const Ui::WindowId owner = windows_.Owner(id);
                const bool root = !owner || std::find(zOrder_.begin(), zOrder_.end(), owner) == zOrder_.end();
                if (root && ((windows_.ExStyle(id) & ExStyle::TopMost) != 0) == topmost)
                    place(id);
            }
        zOrder_ = std::move(sorted);
    }
}

std::string Stacking::Json(bool wait, double zoom) const
{
    std::string out = "{\"list\":[";
    bool first = true;
    for (Ui::WindowId id : zOrder_) {
        const auto r = windows_.GetRect(id);
        if (!r)
            continue;
        const Frame f = FrameOf(windows_.Style(id));
        if (!first)
            out += ',';
        first = false;
        out += "{\"id\":" + std::to_string(id) + ",\"title\":";
        AppendJsonString(out, windows_.Title(id));
        out += ",\"x\":" + std::to_string(r->left) + ",\"y\":" + std::to_string(r->top) +
            ",\"w\":" + std::to_string(r->Width()) + ",\"h\":" + std::to_string(r->Height()) +
            ",\"owner\":" + std::to_string(windows_.Owner(id));
        out += windows_.IsVisible(id) ? ",\"visible\":true" : ",\"visible\":false";
        out += TakesInput(windows_, id) ? ",\"enabled\":true" : ",\"enabled\":false";
        out += f.caption ? ",\"caption\":true" : ",\"caption\":false";
        out += f.close ? ",\"close\":true" : ",\"close\":false";
        out += f.resize ? ",\"resize\":true" : ",\"resize\":false";
        out += f.popup ? ",\"popup\":true}" : ",\"popup\":false}";
    }
    out += "],\"dock\":" + DockView::StateJson(windows_);
    out += ",\"active\":" + std::to_string(windows_.Active());
    out += wait ? ",\"wait\":true" : ",\"wait\":false";
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, zoom);
    out += ",\"zoom\":";
    out.append(text, written.ec == std::errc() ? written.ptr : text);
    if (written.ec != std::errc())
        out += '1';
    out += '}';
    return out;
}

}  // namespace Platform::Display
