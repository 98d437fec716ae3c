#include "Platform/Docking/DockingControl.h"

#include "Platform/Docking/DockingObjects.h"
#include "Platform/Docking/DockingTree.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace Platform::Docking {

namespace {

std::vector<DockingControl*>& Registry()
{
    static std::vector<DockingControl*> all;
    return all;
}

}  // namespace

struct DockingControl::Impl {
    std::shared_ptr<Automation::IDispatch> control;
    std::map<int, std::shared_ptr<ItemObject>> items;
};

DockingControl::DockingControl(Ui::WindowManager& windows, Ui::WindowId host)
    : windows_(windows), host_(host), impl_(std::make_shared<Impl>())
{
    COLVANE_DCHECK_UI_THREAD();
    AssignUids(layout_.docked, [this] { return NewUid(); });
    Registry().push_back(this);
}

DockingControl::~DockingControl()
{
    *alive_ = false;
    std::erase(Registry(), this);
    for (const FloatingGroup& f : layout_.floating)
        if (f.window)
            windows_.Destroy(f.window);
    for (auto& [id, item] : impl_->items)
        item->Detach();
}

const std::vector<DockingControl*>& DockingControl::All()
{
    return Registry();
}

PaneState& DockingControl::Find(int id)
{
    for (PaneState& p : layout_.panes)
        if (p.id == id)
            return p;
    Refuse(Automation::Result::InvalidArg, "No pane with id " + std::to_string(id));
}

const PaneState& DockingControl::Pane(int id) const
{
    return const_cast<DockingControl*>(this)->Find(id);
}

bool DockingControl::HasPane(int id) const
{
    return std::any_of(layout_.panes.begin(), layout_.panes.end(), [id](const PaneState& p) { return p.id == id; });
}

int DockingControl::PaneCount() const
{
    return int(layout_.panes.size());
}

std::optional<int> DockingControl::PaneAt(int index) const
{
    if (index < 0 || index >= PaneCount())
        return std::nullopt;
    return layout_.panes[std::size_t(index)].id;
}

bool DockingControl::IsClosed(int id) const
{
    return Pane(id).closed;
}

Ui::Rect DockingControl::DockArea() const
{
    Ui::Rect area = Ui::Screen::Instance().WorkArea();
    const Ui::WindowId top = windows_.Root(host_);
    if (top && top != host_ && windows_.IsVisible(top))
        if (const auto r = windows_.GetRect(top);
            r && r->top <= area.top && r->bottom > area.top && r->left <= area.left && r->right >= area.right)
            area.top = std::min(area.bottom, r->bottom);
    return area;
}

void DockingControl::SetFillArea(bool fill)
{
    COLVANE_DCHECK_UI_THREAD();
    if (fill_ == fill)
        return;
    fill_ = fill;
    Relayout();
}

void DockingControl::FitToScreen()
{
    COLVANE_DCHECK_UI_THREAD();
    const Ui::Rect area = Ui::Screen::Instance().WorkArea();
    for (FloatingGroup& f : layout_.floating) {
        const int w = std::min(f.rect.Width(), area.Width());
        const int h = std::min(f.rect.Height(), area.Height());
        const int left = std::clamp(f.rect.left, area.left, area.right - w);
        const int top = std::clamp(f.rect.top, area.top, area.bottom - h);
        const Ui::Rect fitted = Ui::Rect::FromSize(left, top, w, h);
        if (fitted == f.rect)
            continue;
        f.rect = fitted;
        if (f.window && windows_.Exists(f.window))
            windows_.SetRect(f.window, fitted);
    }
    Relayout();
}

Ui::WindowId DockingControl::FrameOf(int id) const
{
    for (const FloatingGroup& f : layout_.floating)
        if (f.root.Contains(id))
            return f.window;
    return 0;
}

Ui::Rect DockingControl::ClientRect(int id) const
{
    for (const auto& [pane, r] : clientRects_)
        if (pane == id)
            return r;
    return {};
}

// ---- items ---------------------------------------------------------------

void DockingControl::CreatePane(int id, int width, int height, Side side, std::optional<int> neighbour)
{
    COLVANE_DCHECK_UI_THREAD();
    if (HasPane(id))
        Refuse(Automation::Result::InvalidArg, "A pane with id " + std::to_string(id) + " exists");
    if (width < 0 || height < 0 || width > kMaxExtent || height > kMaxExtent)
        Refuse(Automation::Result::InvalidArg, "Bad pane size");
    if (int(side) < 0 || int(side) > 3)
        Refuse(Automation::Result::InvalidArg, "Bad docking direction");
    DropTarget target{.kind = DropTarget::Kind::Side, .side = side};
    if (neighbour) {
        if (!HasPane(*neighbour) || IsClosed(*neighbour))
            Refuse(Automation::Result::InvalidArg, "No open pane with id " + std::to_string(*neighbour));
        target = {.kind = DropTarget::Kind::Pane, .side = side, .pane = *neighbour};
    }
    PaneState p;
    p.id = id;
    p.size = {width, height};
    layout_.panes.push_back(p);
    Node node = Node::Tabs(id);
    node.uid = NewUid();
    try {
        Place(std::move(node), target, {width, height});
    } catch (...) {
        layout_.panes.pop_back();  // no item without a place
        throw;
    }
    Normalize();
    Relayout();
}

bool DockingControl::RemovePane(int id)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!HasPane(id))
        return false;
    const Ui::WindowId window = Find(id).window;
    Detach({id});
    std::erase_if(layout_.panes, [id](const PaneState& p) { return p.id == id; });
    if (auto it = impl_->items.find(id); it != impl_->items.end()) {
        it->second->Detach();
        impl_->items.erase(it);
    }
    if (window)
        windows_.Show(window, false);
    Normalize();
    Relayout();
    return true;
}

void DockingControl::SetCaption(int id, std::string caption)
{
    COLVANE_DCHECK_UI_THREAD();
    Find(id).caption = std::move(caption);
    EnsureFrames();
    Touch();
}

void DockingControl::SetWindow(int id, Ui::WindowId window)
{
    COLVANE_DCHECK_UI_THREAD();
    PaneState& p = Find(id);
    if (p.window && p.window != window)
        windows_.Show(p.window, false);
    p.window = window;
    Relayout();
}

void DockingControl::SetFlag(int id, bool flag)
{
    Find(id).flag = flag;
}

void DockingControl::SetMinSize(int id, Ui::Size size)
{
    Find(id).minSize = {std::clamp(size.width, 0, kMaxExtent), std::clamp(size.height, 0, kMaxExtent)};
    Touch();
}

void DockingControl::SetMaxSize(int id, Ui::Size size)
{
    Find(id).maxSize = {std::clamp(size.width, 0, kMaxExtent), std::clamp(size.height, 0, kMaxExtent)};
    Touch();
}

void DockingControl::Select(int id)
{
    COLVANE_DCHECK_UI_THREAD();
    PaneState& p = Find(id);
    if (p.closed) {
        // Shown again floating in the middle of the work area.
        p.closed = false;
        const Ui::Rect area = DockArea();
        const int w = p.size.width + 2 * Metrics::FrameBorder;
        const int h = p.size.height + Metrics::Caption + 2 * Metrics::FrameBorder;
        Node node = Node::Tabs(id);
        node.uid = NewUid();
        Place(
            std::move(node),
            {.kind = DropTarget::Kind::Float,
             .rect = Ui::Rect::FromSize(area.left + (area.Width() - w) / 2, area.top + (area.Height() - h) / 2, w, h)},
            p.size);
        Normalize();
        Relayout();
        if (!p.window)
            RaiseAttach(id);
        return;
    }
    Node* g = FindGroup(layout_.docked, id);
    FloatingGroup* frame = nullptr;
    for (FloatingGroup& f : layout_.floating)
        if (!g && (g = FindGroup(f.root, id)))
            frame = &f;
    if (g)
        g->selected = id;
    Relayout();
    if (frame && frame->window)
        windows_.Activate(frame->window);
}

// ---- layout text -------------------------------------------------------------

std::string DockingControl::SaveLayout() const
{
    // The zoom the trader shows the screen at goes with the arrangement.
    Layout saved = layout_;
    saved.zoomPercent = int(std::lround(Ui::Screen::Instance().Zoom() * 100));
    return WriteLayout(saved);
}

void DockingControl::LoadLayout(std::string_view text)
{
    COLVANE_DCHECK_UI_THREAD();
    Layout next = ReadLayout(text);  // throws before anything changes
    if (next.zoomPercent > 0)
        Ui::Screen::Instance().SetZoom(next.zoomPercent / 100.0);
    next.zoomPercent = 0;  // the screen holds it
    for (PaneState& p : next.panes)
        for (const PaneState& old : layout_.panes)
            if (old.id == p.id) {
                p.window = old.window;
                p.flag = old.flag;
            }
    for (const PaneState& old : layout_.panes) {
        const bool kept =
            std::any_of(next.panes.begin(), next.panes.end(), [&](const PaneState& p) { return p.id == old.id; });
        if (kept)
            continue;
        if (old.window)
            windows_.Show(old.window, false);
        if (auto it = impl_->items.find(old.id); it != impl_->items.end()) {
            it->second->Detach();
            impl_->items.erase(it);
        }
    }
    for (const FloatingGroup& f : layout_.floating)
        if (f.window)
            windows_.Destroy(f.window);
    const auto next_uid = [this] { return NewUid(); };
    AssignUids(next.docked, next_uid);
    for (FloatingGroup& f : next.floating) {
        f.uid = NewUid();
        AssignUids(f.root, next_uid);
    }
    layout_ = std::move(next);
    Normalize();
    Relayout();
    std::vector<int> waiting;
    for (const PaneState& p : layout_.panes)
        if (!p.closed && !p.window)
            waiting.push_back(p.id);
    for (int id : waiting)
        if (HasPane(id) && !IsClosed(id) && !Pane(id).window)
            RaiseAttach(id);
}

// ---- events -------------------------------------------------------------------

void DockingControl::Advise(std::shared_ptr<Automation::IDispatch> sink)
{
    COLVANE_DCHECK_UI_THREAD();
    if (sink_)
        Refuse(Automation::Result::Fail, "An event sink is connected already");
    sink_ = std::move(sink);
}

void DockingControl::Unadvise()
{
    sink_.reset();
}

void DockingControl::RaiseAttach(int id)
{
    const auto sink = sink_;
    if (!sink)
        return;
    try {
        Automation::DispParams params;
        params.args = {Automation::Variant(Item(id))};
        sink->Invoke(Event::Attach, Automation::InvokeMethod, params);
    } catch (...) {
        Ui::ReportCurrentException(kDockingControlSource);
    }
}

void DockingControl::RaiseAction(PaneAction action, int id, bool* cancel)
{
    const auto sink = sink_;
    if (!sink)
        return;
    try {
        Automation::DispParams params;
        params.args = {Automation::Variant(false), Automation::Variant(Automation::DispatchPtr(Dispatch())),
                       Automation::Variant(Item(id)), Automation::Variant(std::int32_t(action))};
        sink->Invoke(Event::Action, Automation::InvokeMethod, params);
        if (cancel && !params.args.empty())
            *cancel = params.args[0].ToBool();
    } catch (...) {
        Ui::ReportCurrentException(kDockingControlSource);
    }
}

std::shared_ptr<Automation::IDispatch> DockingControl::Item(int id)
{
    if (!HasPane(id))
        return nullptr;
    auto& item = impl_->items[id];
    if (!item)
        item = std::make_shared<ItemObject>(*this, alive_, id);
    return item;
}

std::shared_ptr<Automation::IDispatch> DockingControl::Dispatch()
{
    if (!impl_->control)
        impl_->control = std::make_shared<ControlObject>(*this, alive_);
    return impl_->control;
}

}  // namespace Platform::Docking
