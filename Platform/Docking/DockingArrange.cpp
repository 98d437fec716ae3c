// Arranging the panes: detaching, placing, floating, moving and closing them,
// the splitters and the captions.
#include "Platform/Docking/DockingControl.h"

#include "Platform/Docking/DockingTree.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/ErrorReport.h"

#include <algorithm>
#include <functional>

namespace Platform::Docking {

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

}  // namespace Platform::Docking
