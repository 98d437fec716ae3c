// Laying the panes out: the floating frames, the rectangles of the tree's
// nodes and the windows that follow them.
#include "Platform/Docking/DockingControl.h"

#include "Platform/Docking/DockingTree.h"
#include "Platform/System/ThreadCheck.h"

#include <algorithm>

namespace Platform::Docking {

namespace {

// A floating frame has a border and no caption of the desktop: the pane
// captions inside are its handles.
constexpr std::uint32_t kFrameStyle = 0x00040000u;

}  // namespace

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

}  // namespace Platform::Docking
