#include "Platform/Display/DockView.h"

#include "Platform/Automation/ComError.h"
#include "Platform/Display/Wire.h"
#include "Platform/Docking/DockingControl.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <map>
#include <optional>

namespace json = boost::json;

namespace Platform::Display::DockView {

namespace {

using Docking::DockingControl;

constexpr std::int64_t kMaxCoordinate = 32768;

void AppendRect(std::string& out, const Ui::Rect& r)
{
    out += '[' + std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.Width()) + ',' +
        std::to_string(r.Height()) + ']';
}

bool Str(const json::object& o, const char* key, std::string_view& out)
{
    const json::value* v = o.if_contains(key);
    if (!v || !v->is_string())
        return false;
    out = v->get_string();
    return true;
}

bool SideOf(std::string_view s, Docking::Side& side)
{
    if (s == "left")
        side = Docking::Side::Left;
    else if (s == "right")
        side = Docking::Side::Right;
    else if (s == "top")
        side = Docking::Side::Top;
    else if (s == "bottom")
        side = Docking::Side::Bottom;
    else
        return false;
    return true;
}

// The last drop preview asked for, by docking host: the page's number of the
// question and the rectangle the program would give (none: refused).
struct Preview {
    std::int64_t question = 0;
    std::optional<Ui::Rect> rect;
};
std::map<Ui::WindowId, Preview>& Previews()
{
    static std::map<Ui::WindowId, Preview> previews;
    return previews;
}

bool Shown(const Ui::WindowManager& windows, const DockingControl& c)
{
    return windows.Exists(c.Host()) && &c.Windows() == &windows;
}

}  // namespace

void Collect(Ui::WindowManager& windows, std::vector<Ui::WindowId>& mirrored)
{
    for (DockingControl* c : DockingControl::All()) {
        if (!Shown(windows, *c))
            continue;
        c->SyncFrames();
        for (const auto& g : c->Groups())
            for (int id : g.panes) {
                const Ui::WindowId w = c->Pane(id).window;
                if (w && windows.Exists(w) && std::find(mirrored.begin(), mirrored.end(), w) == mirrored.end())
                    mirrored.push_back(w);
            }
    }
}

std::string StateJson(const Ui::WindowManager& windows)
{
    std::string out = "[";
    bool firstControl = true;
    for (const DockingControl* c : DockingControl::All()) {
        if (!Shown(windows, *c))
            continue;
        if (!firstControl)
            out += ',';
        firstControl = false;
        out += "{\"h\":" + std::to_string(c->Host()) + ",\"area\":";
        AppendRect(out, c->DockArea());
        if (const auto p = Previews().find(c->Host()); p != Previews().end()) {
            out += ",\"pv\":{\"q\":" + std::to_string(p->second.question) + ",\"r\":";
            if (p->second.rect)
                AppendRect(out, *p->second.rect);
            else
                out += "null";
            out += '}';
        }
        // Parts of a floating frame are placed relative to its client area.
        auto local = [&](Ui::WindowId frame, Ui::Rect r) {
            if (const auto f = frame ? windows.GetRect(frame) : std::nullopt) {
                const int dx = f->left + Docking::Metrics::FrameBorder, dy = f->top + Docking::Metrics::FrameBorder;
                r = {r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
            }
            return r;
        };
        out += ",\"groups\":[";
        bool first = true;
        for (const auto& g : c->Groups()) {
            if (!first)
                out += ',';
            first = false;
            out += "{\"g\":" + std::to_string(g.uid) + ",\"f\":" + std::to_string(g.frame) + ",\"r\":";
            AppendRect(out, local(g.frame, g.rect));
            out += ",\"sel\":" + std::to_string(g.selected) + ",\"panes\":[";
            for (std::size_t i = 0; i < g.panes.size(); ++i) {
                const auto& p = c->Pane(g.panes[i]);
                out += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(p.id) + ",\"t\":";
                AppendJsonString(out, p.caption);
                out += ",\"w\":" + std::to_string(p.window && windows.Exists(p.window) ? p.window : 0) + '}';
            }
            out += "]}";
        }
        out += "],\"splits\":[";
        first = true;
        for (const auto& s : c->Splitters()) {
            if (!first)
                out += ',';
            first = false;
            out += "{\"s\":" + std::to_string(s.uid) + ",\"i\":" + std::to_string(s.index) +
                (s.vertical ? ",\"v\":true" : ",\"v\":false") + ",\"f\":" + std::to_string(s.frame) + ",\"r\":";
            AppendRect(out, local(s.frame, s.rect));
            out += '}';
        }
        out += "]}";
    }
    out += ']';
    return out;
}

bool Receive(Ui::WindowManager& windows, const json::object& o, std::string& why)
{
    std::int64_t host = 0, pane = 0;
    std::string_view op;
    if (!ReadInt(o, "h", 1, UINT32_MAX, host) || !Str(o, "op", op)) {
        why = "bad docking message";
        return false;
    }
    DockingControl* control = nullptr;
    for (DockingControl* c : DockingControl::All())
        if (c->Host() == Ui::WindowId(host) && Shown(windows, *c))
            control = c;
    // A control gone since the page last heard of it: the gesture comes too late.
    if (!control)
        return true;
    const bool needsPane = op == "move" || op == "preview" || op == "close" || op == "select" || op == "hit";
    if (needsPane && !ReadInt(o, "p", INT32_MIN, INT32_MAX, pane)) {
        why = "bad pane";
        return false;
    }
    // While a modal dialog disables the main window, the panes stay where they are.
    const bool enabled = windows.IsEnabled(windows.Root(control->Host()));
    const bool open = needsPane && control->HasPane(int(pane)) && !control->IsClosed(int(pane));
    try {
        if (op == "move" || op == "preview") {
            Docking::DropTarget target;
            std::string_view to, side;
            const json::value* g = o.if_contains("g");
            if (!Str(o, "to", to) || (g && !g->is_bool())) {
                why = "bad move";
                return false;
            }
            const bool group = g && g->get_bool();
            if (to == "float") {
                std::int64_t x = 0, y = 0, w = 0, h = 0;
                if (!ReadInt(o, "x", -kMaxCoordinate, kMaxCoordinate, x) ||
                    !ReadInt(o, "y", -kMaxCoordinate, kMaxCoordinate, y) ||
                    !ReadInt(o, "width", 1, kMaxCoordinate, w) || !ReadInt(o, "height", 1, kMaxCoordinate, h)) {
                    why = "bad floating rectangle";
                    return false;
                }
                target = {.kind = Docking::DropTarget::Kind::Float,
                          .rect = Ui::Rect::FromSize(int(x), int(y), int(w), int(h))};
            } else if (to == "side") {
                if (!Str(o, "side", side) || !SideOf(side, target.side)) {
                    why = "bad side";
                    return false;
                }
                target.kind = Docking::DropTarget::Kind::Side;
            } else if (to == "pane") {
                std::int64_t tp = 0;
                const json::value* tab = o.if_contains("tab");
                if (!ReadInt(o, "tp", INT32_MIN, INT32_MAX, tp) || !tab || !tab->is_bool() ||
                    (!tab->get_bool() && (!Str(o, "side", side) || !SideOf(side, target.side)))) {
                    why = "bad drop target";
                    return false;
                }
                target.kind = Docking::DropTarget::Kind::Pane;
                target.pane = int(tp);
                target.tab = tab->get_bool();
                if (!control->HasPane(target.pane) || control->IsClosed(target.pane))
                    return true;
            } else {
                why = "bad drop target";
                return false;
            }
            if (op == "preview") {
                // Where the drop would put the pane, drawn by the page while it drags.
                std::int64_t question = 0;
                if (!ReadInt(o, "q", 0, INT32_MAX, question)) {
                    why = "bad preview";
                    return false;
                }
                Previews()[control->Host()] = {
                    question, open && enabled ? control->PreviewMove(int(pane), target, group) : std::nullopt};
                return true;
            }
            if (open && enabled)
                control->MovePane(int(pane), target, group);
            return true;
        }
        if (op == "close") {
            if (open && enabled)
                control->ClosePane(int(pane));
            return true;
        }
        if (op == "select") {
            if (open && enabled)
                control->Select(int(pane));
            return true;
        }
        if (op == "hit") {
            std::int64_t x = 0, y = 0;
            if (!ReadInt(o, "x", -kMaxCoordinate, kMaxCoordinate, x) ||
                !ReadInt(o, "y", -kMaxCoordinate, kMaxCoordinate, y)) {
                why = "bad point";
                return false;
            }
            if (open && enabled)
                control->CaptionHit(int(pane), {int(x), int(y)});
            return true;
        }
        if (op == "split") {
            std::int64_t s = 0, i = 0, d = 0;
            if (!ReadInt(o, "s", 1, INT32_MAX, s) || !ReadInt(o, "i", 0, 1000, i) ||
                !ReadInt(o, "d", -kMaxCoordinate, kMaxCoordinate, d)) {
                why = "bad splitter move";
                return false;
            }
            if (enabled)
                control->MoveSplitter(int(s), int(i), int(d));
            return true;
        }
    } catch (const Automation::ComError&) {
        // The arrangement changed under the gesture (a target closed meanwhile).
        return true;
    }
    why = "unknown docking operation";
    return false;
}

}  // namespace Platform::Display::DockView
