#include "Platform/Docking/DockingControl.h"

#include "Platform/Docking/DockingObjects.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/Screen.h"

#include <algorithm>
#include <functional>
#include <map>

namespace Platform::Docking {

namespace {

constexpr const char* kDockingControlSource = "Docking";
// A floating frame has a border and no caption of the desktop: the pane
// captions inside are its handles.
constexpr std::uint32_t kFrameStyle = 0x00040000u;

std::vector<DockingControl*>& Registry()
{
    static std::vector<DockingControl*> all;
    return all;
}

[[noreturn]] void Refuse(std::int32_t result, const std::string& why)
{
    throw Automation::ComError(result, why);
}

bool Vertical(Side s)
{
    return s == Side::Top || s == Side::Bottom;
}
bool Before(Side s)
{
    return s == Side::Left || s == Side::Top;
}

int Overhead(std::size_t panes)
{
    return Metrics::Caption + (panes > 1 ? Metrics::TabStrip : 0);
}

Node* FindGroup(Node& n, int id)
{
    if (n.kind == Node::Kind::Tabs)
        return n.Contains(id) ? &n : nullptr;
    for (Node& c : n.children)
        if (Node* g = FindGroup(c, id))
            return g;
    return nullptr;
}

Node* FindSplit(Node& n, int uid)
{
    if (n.kind != Node::Kind::Split)
        return nullptr;
    if (n.uid == uid)
        return &n;
    for (Node& c : n.children)
        if (Node* s = FindSplit(c, uid))
            return s;
    return nullptr;
}

// The split that holds a node directly, or null at the root.
Node* ParentOf(Node& root, const Node* target)
{
    for (Node& c : root.children) {
        if (&c == target)
            return &root;
        if (Node* p = ParentOf(c, target))
            return p;
    }
    return nullptr;
}

// Levels of splits down to the deepest group.
int Depth(const Node& n)
{
    int deepest = 0;
    for (const Node& c : n.children)
        deepest = std::max(deepest, Depth(c));
    return n.kind == Node::Kind::Split ? deepest + 1 : 0;
}

// Levels of splits above a node, or -1 when it is not under the root.
int LevelOf(const Node& root, const Node* target, int level = 0)
{
    if (&root == target)
        return level;
    for (const Node& c : root.children)
        if (const int l = LevelOf(c, target, level + 1); l >= 0)
            return l;
    return -1;
}

[[noreturn]] void TooDeep()
{
    throw Automation::ComError(Automation::Result::InvalidArg, "The panes would be nested too deeply there");
}

bool IsEmpty(const Node& n)
{
    return (n.kind == Node::Kind::Tabs && n.panes.empty()) || (n.kind == Node::Kind::Split && n.children.empty());
}

void NormalizeNode(Node& n)
{
    if (n.kind == Node::Kind::Tabs) {
        if (!n.panes.empty() && std::find(n.panes.begin(), n.panes.end(), n.selected) == n.panes.end())
            n.selected = n.panes.front();
        return;
    }
    if (n.kind != Node::Kind::Split)
        return;
    for (Node& c : n.children)
        NormalizeNode(c);
    std::erase_if(n.children, IsEmpty);
    // A split of one part is that part; a part split the same way merges in.
    if (n.children.size() == 1) {
        Node only = std::move(n.children.front());
        only.size = n.size;
        n = std::move(only);
        return;
    }
    std::vector<Node> flat;
    for (Node& c : n.children) {
        if (c.kind == Node::Kind::Split && c.vertical == n.vertical && !c.HasClient()) {
            for (Node& g : c.children)
                flat.push_back(std::move(g));
        } else {
            flat.push_back(std::move(c));
        }
    }
    n.children = std::move(flat);
}

void RemoveIds(Node& n, const std::vector<int>& ids)
{
    if (n.kind == Node::Kind::Tabs) {
        std::erase_if(n.panes, [&](int p) { return std::find(ids.begin(), ids.end(), p) != ids.end(); });
        return;
    }
    for (Node& c : n.children)
        RemoveIds(c, ids);
}

void AssignUids(Node& n, const std::function<int()>& next)
{
    if (n.kind != Node::Kind::Client)
        n.uid = next();
    for (Node& c : n.children)
        AssignUids(c, next);
}

Ui::Rect Inset(const Ui::Rect& r, int by)
{
    return {r.left + by, r.top + by, std::max(r.left + by, r.right - by), std::max(r.top + by, r.bottom - by)};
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

// ---- arrangement -----------------------------------------------------------

void DockingControl::Detach(const std::vector<int>& ids)
{
    RemoveIds(layout_.docked, ids);
    for (FloatingGroup& f : layout_.floating)
        RemoveIds(f.root, ids);
}

void DockingControl::Normalize()
{
    NormalizeNode(layout_.docked);
    std::vector<Ui::WindowId> gone;
    std::erase_if(layout_.floating, [&](FloatingGroup& f) {
        NormalizeNode(f.root);
        if (!IsEmpty(f.root))
            return false;
        if (f.window)
            gone.push_back(f.window);
        return true;
    });
    if (!measuring_)
        for (Ui::WindowId w : gone)
            windows_.Destroy(w);
}

void DockingControl::Place(Node node, const DropTarget& target, Ui::Size size)
{
    const int overhead = Overhead(node.kind == Node::Kind::Tabs ? node.panes.size() : 1);
    switch (target.kind) {
    case DropTarget::Kind::Float: {
        FloatingGroup f;
        f.rect = target.rect;
        if (f.rect.Empty())
            f.rect = Ui::Rect::FromSize(target.rect.left, target.rect.top, size.width + 2 * Metrics::FrameBorder,
                                        size.height + overhead + 2 * Metrics::FrameBorder);
        f.root = std::move(node);
        f.uid = NewUid();
        layout_.floating.push_back(std::move(f));
        return;
    }
    case DropTarget::Kind::Side: {
        const bool vertical = Vertical(target.side);
        node.size = vertical ? size.height + overhead : size.width;
        Node& root = layout_.docked;
        const bool sameWay = root.kind == Node::Kind::Split && root.vertical == vertical;
        if (!sameWay && Depth(root) + 1 > kMaxNesting)
            TooDeep();
        if (sameWay) {
            root.children.insert(Before(target.side) ? root.children.begin() : root.children.end(), std::move(node));
            return;
        }
        Node split;
        split.kind = Node::Kind::Split;
        split.vertical = vertical;
        split.uid = NewUid();
        Node old = std::move(root);
        old.size = 0;
        if (Before(target.side)) {
            split.children.push_back(std::move(node));
            split.children.push_back(std::move(old));
        } else {
            split.children.push_back(std::move(old));
            split.children.push_back(std::move(node));
        }
        root = std::move(split);
        return;
    }
    case DropTarget::Kind::Pane: {
        Node* root = &layout_.docked;
        Node* g = FindGroup(*root, target.pane);
        for (FloatingGroup& f : layout_.floating)
            if (!g && (g = FindGroup(f.root, target.pane)))
                root = &f.root;
        if (!g)
            Refuse(Automation::Result::InvalidArg, "No open pane with id " + std::to_string(target.pane));
        if (target.tab) {
            g->panes.insert(g->panes.end(), node.panes.begin(), node.panes.end());
            g->selected = node.selected;
            return;
        }
        const bool vertical = Vertical(target.side);
        // Half of the target's extent at most.
        Ui::Rect current;
        for (const GroupBox& b : groups_)
            if (b.uid == g->uid)
                current = b.rect;
        const int extent = vertical ? current.Height() : current.Width();
        const int wanted = vertical ? size.height + overhead : size.width;
        const int share = extent > 0 ? std::min(wanted, (extent - Metrics::Splitter) / 2) : wanted;
        node.size = std::max(share, Metrics::MinGroup);
        Node* parent = ParentOf(*root, g);
        if (!(parent && parent->vertical == vertical) && LevelOf(*root, g) + 1 > kMaxNesting)
            TooDeep();
        if (parent && parent->vertical == vertical) {
            auto it =
                std::find_if(parent->children.begin(), parent->children.end(), [g](const Node& c) { return &c == g; });
            if (extent > 0)
                it->size = std::max(Metrics::MinGroup, it->size - node.size - Metrics::Splitter);
            parent->children.insert(Before(target.side) ? it : it + 1, std::move(node));
            return;
        }
        Node split;
        split.kind = Node::Kind::Split;
        split.vertical = vertical;
        split.uid = NewUid();
        split.size = g->size;
        Node old = std::move(*g);
        old.size = extent > 0 ? std::max(Metrics::MinGroup, extent - node.size - Metrics::Splitter) : node.size;
        if (Before(target.side)) {
            split.children.push_back(std::move(node));
            split.children.push_back(std::move(old));
        } else {
            split.children.push_back(std::move(old));
            split.children.push_back(std::move(node));
        }
        *g = std::move(split);
        return;
    }
    }
}

void DockingControl::FloatPane(int id, const Ui::Rect& frame)
{
    COLVANE_DCHECK_UI_THREAD();
    PaneState& p = Find(id);
    if (frame.Empty() || frame.Width() > kMaxExtent || frame.Height() > kMaxExtent)
        Refuse(Automation::Result::InvalidArg, "Bad floating rectangle");
    if (p.closed) {
        p.closed = false;
        Node node = Node::Tabs(id);
        node.uid = NewUid();
        Place(std::move(node), {.kind = DropTarget::Kind::Float, .rect = frame}, p.size);
        Normalize();
        Relayout();
        if (!p.window)
            RaiseAttach(id);
        return;
    }
    MovePane(id, {.kind = DropTarget::Kind::Float, .rect = frame});
}

void DockingControl::MovePane(int id, const DropTarget& target, bool wholeGroup)
{
    COLVANE_DCHECK_UI_THREAD();
    PaneState& p = Find(id);
    if (p.closed)
        Refuse(Automation::Result::InvalidArg, "Pane " + std::to_string(id) + " is closed");
    Node* group = FindGroup(layout_.docked, id);
    FloatingGroup* frame = nullptr;
    for (FloatingGroup& f : layout_.floating)
        if (!group && (group = FindGroup(f.root, id)))
            frame = &f;
    if (!group)
        return;
    std::vector<int> moved = wholeGroup ? group->panes : std::vector<int>{id};
    if (target.kind == DropTarget::Kind::Pane) {
        if (!HasPane(target.pane) || IsClosed(target.pane))
            Refuse(Automation::Result::InvalidArg, "No open pane with id " + std::to_string(target.pane));
        if (std::find(moved.begin(), moved.end(), target.pane) != moved.end())
            return;  // dropped on itself
    }
    if (target.kind == DropTarget::Kind::Float &&
        (target.rect.Empty() || target.rect.Width() > kMaxExtent || target.rect.Height() > kMaxExtent))
        Refuse(Automation::Result::InvalidArg, "Bad floating rectangle");
    // The whole content of a floating frame dropped in the open: the frame moves.
    if (target.kind == DropTarget::Kind::Float && frame && frame->root.kind == Node::Kind::Tabs &&
        moved.size() == frame->root.panes.size()) {
        frame->rect = target.rect;
        if (frame->window)
            windows_.SetRect(frame->window, target.rect);
        Relayout();
        RaiseAction(PaneAction::Floated, id);
        return;
    }
    Node node;
    node.kind = Node::Kind::Tabs;
    node.panes = moved;
    node.selected = std::find(moved.begin(), moved.end(), group->selected) != moved.end() ? group->selected : id;
    node.uid = NewUid();
    const Ui::Size size = p.size;
    // A drop refused where it lands leaves the panes where they were.
    Layout before = layout_;
    Detach(moved);
    Normalize();
    try {
        Place(std::move(node), target, size);
    } catch (...) {
        layout_ = std::move(before);
        Relayout();
        throw;
    }
    Normalize();
    Relayout();
    RaiseAction(target.kind == DropTarget::Kind::Float ? PaneAction::Floated : PaneAction::Docked, id);
}

std::optional<Ui::Rect> DockingControl::PreviewMove(int id, const DropTarget& target, bool wholeGroup)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!HasPane(id) || IsClosed(id))
        return std::nullopt;
    // A floating frame lands where it is dropped.
    if (target.kind == DropTarget::Kind::Float)
        return target.rect.Empty() ? std::nullopt : std::optional<Ui::Rect>(target.rect);
    if (target.kind == DropTarget::Kind::Pane && (!HasPane(target.pane) || IsClosed(target.pane)))
        return std::nullopt;
    Node* group = FindGroup(layout_.docked, id);
    for (FloatingGroup& f : layout_.floating)
        if (!group)
            group = FindGroup(f.root, id);
    if (!group)
        return std::nullopt;
    std::vector<int> moved = wholeGroup ? group->panes : std::vector<int>{id};
    if (target.kind == DropTarget::Kind::Pane && std::find(moved.begin(), moved.end(), target.pane) != moved.end())
        return std::nullopt;
    Node node;
    node.kind = Node::Kind::Tabs;
    node.panes = moved;
    node.selected = id;
    node.uid = NewUid();
    const Ui::Size size = Find(id).size;

    // The move as MovePane makes it, laid out on the side and put back.
    Layout layout = layout_;
    auto groups = groups_;
    auto splitters = splitters_;
    auto clients = clientRects_;
    auto rooms = rooms_;
    std::optional<Ui::Rect> rect;
    measuring_ = true;
    try {
        Detach(moved);
        Normalize();
        Place(std::move(node), target, size);
        Normalize();
        groups_.clear();
        splitters_.clear();
        clientRects_.clear();
        rooms_.clear();
        LayoutNode(layout_.docked, DockArea(), 0);
        for (FloatingGroup& f : layout_.floating)
            LayoutNode(f.root, Inset(f.rect, Metrics::FrameBorder), f.window);
        for (const GroupBox& b : groups_)
            if (std::find(b.panes.begin(), b.panes.end(), id) != b.panes.end())
                rect = b.rect;
    } catch (...) {
        rect.reset();  // a move the control refuses has no preview
    }
    measuring_ = false;
    layout_ = std::move(layout);
    groups_ = std::move(groups);
    splitters_ = std::move(splitters);
    clientRects_ = std::move(clients);
    rooms_ = std::move(rooms);
    return rect;
}

void DockingControl::ClosePane(int id)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!HasPane(id) || IsClosed(id))
        return;
    bool cancel = false;
    RaiseAction(PaneAction::Closing, id, &cancel);
    if (cancel || !HasPane(id) || IsClosed(id))
        return;
    PaneState& p = Find(id);
    p.closed = true;
    if (p.window)
        windows_.Show(p.window, false);
    Detach({id});
    Normalize();
    Relayout();
    RaiseAction(PaneAction::Closed, id);
}

bool DockingControl::MoveSplitter(int splitUid, int index, int delta)
{
    COLVANE_DCHECK_UI_THREAD();
    Node* split = FindSplit(layout_.docked, splitUid);
    for (FloatingGroup& f : layout_.floating)
        if (!split)
            split = FindSplit(f.root, splitUid);
    if (!split || index < 0 || std::size_t(index) + 1 >= split->children.size())
        return false;
    std::size_t after = std::size_t(index) + 1;
    // In fill mode the bare centre between two parts has no room: the
    // splitter is the two parts'.
    if (fill_ && split->children[after].kind == Node::Kind::Client && after + 1 < split->children.size())
        ++after;
    if (fill_ && rooms_.count(splitUid)) {
        // Parts sharing the area by weight: the weights become the parts'
        // pixels first, so that the splitter moves by delta pixels.
        const int room = rooms_[splitUid];
        long sum = 0;
        std::vector<Node*> parts;
        for (Node& c : split->children)
            if (c.kind != Node::Kind::Client) {
                parts.push_back(&c);
                sum += std::max(1, c.size);
            }
        long used = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const int px =
                i + 1 == parts.size() ? int(room - used) : int(long(std::max(1, parts[i]->size)) * room / sum);
            used += px;
            parts[i]->size = px;
        }
    }
    Node& a = split->children[std::size_t(index)];
    Node& b = split->children[after];
    const int total = a.size + b.size;
    if (a.HasClient()) {
        b.size = std::max(Metrics::MinGroup, b.size - delta);
    } else if (b.HasClient()) {
        a.size = std::max(Metrics::MinGroup, a.size + delta);
    } else {
        a.size = std::clamp(a.size + delta, Metrics::MinGroup, std::max(Metrics::MinGroup, total - Metrics::MinGroup));
        b.size = std::max(Metrics::MinGroup, total - a.size);
    }
    Relayout();
    return true;
}

bool DockingControl::ShareSplit(int splitUid, const std::vector<int>& weights)
{
    COLVANE_DCHECK_UI_THREAD();
    Node* split = FindSplit(layout_.docked, splitUid);
    for (FloatingGroup& f : layout_.floating)
        if (!split)
            split = FindSplit(f.root, splitUid);
    if (!split || weights.size() != split->children.size())
        return false;
    // The parts' sizes are pixels or weights (in fill mode): either way the
    // parts keep their total and share it anew.
    long total = 0, sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (split->children[i].kind != Node::Kind::Client) {
            total += std::max(0, split->children[i].size);
            sum += std::max(1, weights[i]);
        }
    if (sum == 0)
        return false;
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (split->children[i].kind != Node::Kind::Client)
            split->children[i].size = std::max(Metrics::MinGroup, int(long(std::max(1, weights[i])) * total / sum));
    Relayout();
    return true;
}

void DockingControl::CaptionHit(int id, Ui::Point screen)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!HasPane(id) || IsClosed(id))
        return;
    const auto sink = sink_;
    if (!sink)
        return;
    try {
        Automation::DispParams params;
        params.args = {Automation::Variant(false), Automation::Variant(std::int32_t(screen.y)),
                       Automation::Variant(std::int32_t(screen.x)), Automation::Variant(Item(id))};
        sink->Invoke(Event::CaptionHit, Automation::InvokeMethod, params);
    } catch (...) {
        Ui::ReportCurrentException(kDockingControlSource);
    }
}

void DockingControl::RecalcLayout()
{
    COLVANE_DCHECK_UI_THREAD();
    // Each group takes the size its panes' limits allow.
    auto limit = [&](const Node& g, Ui::Size client) {
        Ui::Size out = client;
        for (int id : g.panes) {
            const PaneState& p = Pane(id);
            out.width = std::clamp(out.width, p.minSize.width, std::max(p.minSize.width, p.maxSize.width));
            out.height = std::clamp(out.height, p.minSize.height, std::max(p.minSize.height, p.maxSize.height));
        }
        return out;
    };
    std::function<void(Node&, const Node*)> visit = [&](Node& n, const Node* parent) {
        for (Node& c : n.children)
            visit(c, &n);
        if (n.kind != Node::Kind::Tabs || !parent)
            return;
        const Ui::Rect client = ClientRect(n.selected);
        const Ui::Size want = limit(n, {client.Width(), client.Height()});
        n.size = parent->vertical ? want.height + Overhead(n.panes.size()) : want.width;
    };
    visit(layout_.docked, nullptr);
    for (FloatingGroup& f : layout_.floating) {
        visit(f.root, nullptr);
        if (f.root.kind != Node::Kind::Tabs)
            continue;
        const Ui::Rect client = ClientRect(f.root.selected);
        const Ui::Size want = limit(f.root, {client.Width(), client.Height()});
        f.rect = Ui::Rect::FromSize(f.rect.left, f.rect.top, want.width + 2 * Metrics::FrameBorder,
                                    want.height + Overhead(f.root.panes.size()) + 2 * Metrics::FrameBorder);
        if (f.window)
            windows_.SetRect(f.window, f.rect);
    }
    Relayout();
}

// ---- laying out ------------------------------------------------------------

void DockingControl::EnsureFrames()
{
    const bool hostAlive = windows_.Exists(host_);
    for (FloatingGroup& f : layout_.floating) {
        Node* first = &f.root;
        while (first->kind == Node::Kind::Split)
            first = &first->children.front();
        std::string title;
        if (first->kind == Node::Kind::Tabs && HasPane(first->selected))
            title = Pane(first->selected).caption;
        if (f.window && !windows_.Exists(f.window))
            f.window = 0;
        if (!f.window && hostAlive) {
            std::weak_ptr<bool> alive = alive_;
            const int uid = f.uid;
            f.window = windows_.Create(
                {.title = title,
                 .rect = f.rect,
                 .owner = windows_.Root(host_),
                 .style = kFrameStyle,
                 .handler = [this, alive, uid](Ui::WindowId, const Ui::Message& m) -> std::optional<std::int64_t> {
                     auto a = alive.lock();
                     if (!a || !*a)
                         return std::nullopt;
                     if (m.code == Ui::Msg::Close)
                         return 0;  // a frame goes when its last pane does
                     if (m.code == Ui::Msg::Destroy)
                         for (FloatingGroup& g : layout_.floating)
                             if (g.uid == uid)
                                 g.window = 0;
                     return std::nullopt;
                 }});
        } else if (f.window && windows_.Title(f.window) != title) {
            windows_.SetTitle(f.window, title);
        }
    }
}

void DockingControl::LayoutNode(Node& n, const Ui::Rect& r, Ui::WindowId frame)
{
    if (n.kind == Node::Kind::Client)
        return;
    if (n.kind == Node::Kind::Tabs) {
        groups_.push_back({.uid = n.uid, .frame = frame, .rect = r, .panes = n.panes, .selected = n.selected});
        const int tabs = n.panes.size() > 1 ? Metrics::TabStrip : 0;
        const Ui::Rect client{r.left, std::min(r.bottom, r.top + Metrics::Caption), r.right,
                              std::max(std::min(r.bottom, r.top + Metrics::Caption), r.bottom - tabs)};
        for (int id : n.panes) {
            clientRects_.emplace_back(id, client);
            if (measuring_)
                continue;
            PaneState& p = Find(id);
            p.size = {client.Width(), client.Height()};
            if (p.window && windows_.Exists(p.window)) {
                windows_.SetRect(p.window, client);
                windows_.Show(p.window, id == n.selected);
            }
        }
        return;
    }
    const bool vertical = n.vertical;
    const int count = int(n.children.size());
    const int extent = vertical ? r.Height() : r.Width();
    const int avail = std::max(0, extent - Metrics::Splitter * (count - 1));
    int clientIndex = -1;
    for (int i = 0; i < count; ++i)
        if (n.children[std::size_t(i)].HasClient())
            clientIndex = i;
    std::vector<int> sizes(std::size_t(count), 0);
    // The free centre itself beside docked parts: in fill mode it takes no
    // room and has no splitter; the parts share the extent by their sizes.
    const bool bareCentre =
        fill_ && clientIndex >= 0 && count > 1 && n.children[std::size_t(clientIndex)].kind == Node::Kind::Client;
    if (bareCentre) {
        const int parts = count - 1;
        const int room = std::max(0, extent - Metrics::Splitter * (parts - 1));
        rooms_[n.uid] = room;
        long sum = 0;
        for (int i = 0; i < count; ++i)
            if (i != clientIndex)
                sum += std::max(1, n.children[std::size_t(i)].size);
        long used = 0;
        int seen = 0;
        for (int i = 0; i < count; ++i) {
            if (i == clientIndex)
                continue;
            ++seen;
            const long s = long(std::max(1, n.children[std::size_t(i)].size)) * room / sum;
            sizes[std::size_t(i)] = seen == parts ? int(room - used) : int(s);
            used += sizes[std::size_t(i)];
        }
        int pos = vertical ? r.top : r.left;
        seen = 0;
        for (int i = 0; i < count; ++i) {
            Node& c = n.children[std::size_t(i)];
            if (i == clientIndex)
                continue;
            ++seen;
            // The sizes stay weights: a pane that comes and goes changes no
            // other's share.
            const int size = sizes[std::size_t(i)];
            const Ui::Rect part =
                vertical ? Ui::Rect{r.left, pos, r.right, pos + size} : Ui::Rect{pos, r.top, pos + size, r.bottom};
            LayoutNode(c, part, frame);
            pos += size;
            if (seen < parts) {
                // The splitter after this part moves it and the next docked part.
                splitters_.push_back({.uid = n.uid,
                                      .index = i,
                                      .vertical = vertical,
                                      .frame = frame,
                                      .rect = vertical ? Ui::Rect{r.left, pos, r.right, pos + Metrics::Splitter}
                                                       : Ui::Rect{pos, r.top, pos + Metrics::Splitter, r.bottom}});
                pos += Metrics::Splitter;
            }
        }
        return;
    }
    if (clientIndex >= 0) {
        long fixed = 0;
        for (int i = 0; i < count; ++i)
            if (i != clientIndex)
                fixed += (sizes[std::size_t(i)] = std::max(Metrics::MinGroup, n.children[std::size_t(i)].size));
        if (fixed > avail) {
            long used = 0;
            for (int i = 0; i < count; ++i)
                if (i != clientIndex)
                    used += (sizes[std::size_t(i)] = int(long(sizes[std::size_t(i)]) * avail / fixed));
            fixed = used;
        }
        sizes[std::size_t(clientIndex)] = int(avail - fixed);
    } else {
        long sum = 0;
        for (const Node& c : n.children)
            sum += std::max(0, c.size);
        long used = 0;
        for (int i = 0; i < count; ++i) {
            const long s = sum > 0 ? long(std::max(0, n.children[std::size_t(i)].size)) * avail / sum : avail / count;
            sizes[std::size_t(i)] = i + 1 == count ? int(avail - used) : int(s);
            used += sizes[std::size_t(i)];
        }
    }
    int pos = vertical ? r.top : r.left;
    for (int i = 0; i < count; ++i) {
        Node& c = n.children[std::size_t(i)];
        c.size = sizes[std::size_t(i)];
        const Ui::Rect part =
            vertical ? Ui::Rect{r.left, pos, r.right, pos + c.size} : Ui::Rect{pos, r.top, pos + c.size, r.bottom};
        LayoutNode(c, part, frame);
        pos += c.size;
        if (i + 1 < count) {
            splitters_.push_back({.uid = n.uid,
                                  .index = i,
                                  .vertical = vertical,
                                  .frame = frame,
                                  .rect = vertical ? Ui::Rect{r.left, pos, r.right, pos + Metrics::Splitter}
                                                   : Ui::Rect{pos, r.top, pos + Metrics::Splitter, r.bottom}});
            pos += Metrics::Splitter;
        }
    }
}

void DockingControl::Relayout()
{
    EnsureFrames();
    groups_.clear();
    splitters_.clear();
    clientRects_.clear();
    rooms_.clear();
    LayoutNode(layout_.docked, DockArea(), 0);
    for (FloatingGroup& f : layout_.floating)
        LayoutNode(f.root, Inset(f.rect, Metrics::FrameBorder), f.window);
    for (const PaneState& p : layout_.panes)
        if (p.closed && p.window && windows_.Exists(p.window))
            windows_.Show(p.window, false);
    Touch();
}

void DockingControl::SyncFrames()
{
    COLVANE_DCHECK_UI_THREAD();
    bool changed = false;
    for (FloatingGroup& f : layout_.floating) {
        if (!f.window)
            continue;
        const auto r = windows_.GetRect(f.window);
        if (r && *r != f.rect && !r->Empty()) {
            f.rect = *r;
            changed = true;
        }
    }
    if (changed)
        Relayout();
}

// ---- layout text -------------------------------------------------------------

std::string DockingControl::SaveLayout() const
{
    return WriteLayout(layout_);
}

void DockingControl::LoadLayout(std::string_view text)
{
    COLVANE_DCHECK_UI_THREAD();
    Layout next = ReadLayout(text);  // throws before anything changes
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
