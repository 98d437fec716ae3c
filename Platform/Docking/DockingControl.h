#pragma once
// The docking-pane control: pane items with an id, a caption, sizes and a
// window of the program shown in them; docked to the sides of the screen's
// work area around its free centre, split and tabbed together, or floating in
// frames of their own; closed items are kept until removed. The control lays
// the panes out (each pane's window gets its client rectangle, only the
// selected pane of a tab group is visible) and saves the arrangement to text
// and reads it back (Layout.h).
//
// Two faces: the C++ calls below (tests and the browser display use them) and
// an automation object (Dispatch) with the member numbers the program's host
// code calls it by. Events go to one connected sink, an automation object
// (DockingEvents.h):
//   1  attach   (item)                                an open item has no window
//   4  action   (action, item, container, cancel&)    PaneAction below
//   9  caption hit (item, x, y, cancel&)              a click on a pane caption
//
// UI thread only.
#include "Platform/Automation/Dispatch.h"
#include "Platform/Docking/Layout.h"
#include "Platform/Ui/Window.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Docking {

// Action codes of event 4.
enum class PaneAction {
    Floated = 1,
    Closing = 2,  // the user closes the pane; the sink may cancel
    Closed = 3,
    Docked = 5,
    Attached = 7,
    Selected = 11,
};

// Event numbers of the sink.
namespace Event {
inline constexpr Automation::DispId Attach = 1;
inline constexpr Automation::DispId Action = 4;
inline constexpr Automation::DispId CaptionHit = 9;
}  // namespace Event

// Sizes of what the control draws around each pane.
namespace Metrics {
inline constexpr int Caption = 22;
inline constexpr int TabStrip = 24;
inline constexpr int Splitter = 5;
inline constexpr int FrameBorder = 1;  // around a floating frame's client area
inline constexpr int MinGroup = 40;
}  // namespace Metrics

// Where a moved pane goes.
struct DropTarget {
    enum class Kind { Float, Side, Pane };
    Kind kind = Kind::Float;
    Ui::Rect rect{};  // Float: the frame
    Side side = Side::Left;  // Side: of the docked area; Pane: of the target's group
    int pane = 0;  // Pane: the target pane
    bool tab = false;  // Pane: into the target's tab group
};

class DockingControl {
public:
    // The host window owns the panes' windows; floating frames are owned by
    // its top-level window. The control must not outlive the window manager.
    DockingControl(Ui::WindowManager& windows, Ui::WindowId host);
    ~DockingControl();
    DockingControl(const DockingControl&) = delete;
    DockingControl& operator=(const DockingControl&) = delete;

    // ---- items (a failure throws Automation::ComError) ----
    // A new open item docked to the side of the neighbour's group, or of the
    // docked area without a neighbour. The size is the pane's client size.
    void CreatePane(int id, int width, int height, Side side, std::optional<int> neighbour = std::nullopt);
    // Forgets the item; its window is hidden, not destroyed. False when absent.
    bool RemovePane(int id);
    bool HasPane(int id) const;
    int PaneCount() const;
    // Id of the item at an index of creation order; nullopt out of range.
    std::optional<int> PaneAt(int index) const;
    const PaneState& Pane(int id) const;

    void SetCaption(int id, std::string caption);
    void SetWindow(int id, Ui::WindowId window);
    void SetFlag(int id, bool flag);
    void SetMinSize(int id, Ui::Size size);
    void SetMaxSize(int id, Ui::Size size);
    bool IsClosed(int id) const;
    // Selects the pane in its tab group; a closed pane opens floating again.
    void Select(int id);
    // The pane's client rectangle on the screen (empty while closed).
    Ui::Rect ClientRect(int id) const;

    // ---- arrangement ----
    // Floats the pane alone in a frame at that screen rectangle.
    void FloatPane(int id, const Ui::Rect& frame);
    // Moves the pane (or its whole tab group) to a target.
    void MovePane(int id, const DropTarget& target, bool wholeGroup = false);
    // The screen rectangle the pane's group would get from that move, the
    // arrangement left as it is; none when the move would be refused or
    // change nothing.
    std::optional<Ui::Rect> PreviewMove(int id, const DropTarget& target, bool wholeGroup = false);
    // Closes as the user does: the sink hears Closing (it may cancel), then Closed.
    void ClosePane(int id);
    // Resizes the parts on both sides of a splitter (split uid, index of the
    // part before it) by moving it delta pixels.
    bool MoveSplitter(int splitUid, int index, int delta);
    // Shares a split's extent among its parts in proportion to the weights
    // (one for each part, in order; the free centre's is ignored), as the
    // user would by moving its splitters; each part keeps the least a group
    // keeps. False when there is no such split or the count differs.
    bool ShareSplit(int splitUid, const std::vector<int>& weights);
    // A click on a pane's caption at a screen point: raises the caption-hit event.
    void CaptionHit(int id, Ui::Point screen);
    // Lays everything out again, honouring the panes' minimum and maximum sizes.
    void RecalcLayout();

    std::string SaveLayout() const;
    // Replaces the arrangement; items of the text that exist keep their
    // windows, the others are removed; open items without a window raise
    // attach. Throws LayoutError (and changes nothing) for text it cannot read.
    void LoadLayout(std::string_view text);
    const Layout& GetLayout() const { return layout_; }

    // The docked area: the screen's work area, below the host's top-level
    // window when that window lies along the top of it, full width.
    Ui::Rect DockArea() const;
    // The docked panes share the whole docked area, leaving no free centre
    // beside them (the centre shows only while nothing is docked). Off by default.
    void SetFillArea(bool fill);
    bool FillsArea() const { return fill_; }
    // After the screen or the host's window changed: floating frames are
    // moved (and shrunk when they must) back inside the screen's work area
    // and everything is laid out again.
    void FitToScreen();
    // The splitters and groups as laid out, for the display.
    struct GroupBox {
        int uid = 0;
        Ui::WindowId frame = 0;  // 0: docked
        Ui::Rect rect;  // screen
        std::vector<int> panes;
        int selected = 0;
    };
    struct SplitterBox {
        int uid = 0;
        int index = 0;
        bool vertical = false;  // the split stacks its parts vertically (the bar is horizontal)
        Ui::WindowId frame = 0;
        Ui::Rect rect;
    };
    const std::vector<GroupBox>& Groups() const { return groups_; }
    const std::vector<SplitterBox>& Splitters() const { return splitters_; }
    // The floating frame window of a pane, 0 when it is docked or closed.
    Ui::WindowId FrameOf(int id) const;
    Ui::WindowId Host() const { return host_; }
    Ui::WindowManager& Windows() const { return windows_; }
    // Changes whenever the arrangement, a caption or a window changes.
    std::uint64_t Revision() const { return revision_; }
    // Follows frames the user moved or resized (the display calls it).
    void SyncFrames();

    // ---- automation face and events ----
    std::shared_ptr<Automation::IDispatch> Dispatch();
    // The automation object of an item (one per item); null when absent.
    std::shared_ptr<Automation::IDispatch> Item(int id);
    // Connects the event sink; a second one is refused with ComError(Fail).
    void Advise(std::shared_ptr<Automation::IDispatch> sink);
    void Unadvise();

    // Every live control (the display shows them).
    static const std::vector<DockingControl*>& All();

private:
    struct Impl;
    PaneState& Find(int id);
    void Place(Node node, const DropTarget& target, Ui::Size size);
    void Detach(const std::vector<int>& ids);
    void Normalize();
    void Relayout();
    void LayoutNode(Node& n, const Ui::Rect& r, Ui::WindowId frame);
    void EnsureFrames();
    void RaiseAttach(int id);
    void RaiseAction(PaneAction action, int id, bool* cancel = nullptr);
    int NewUid() { return ++uidCounter_; }
    void Touch() { ++revision_; }

    Ui::WindowManager& windows_;
    Ui::WindowId host_;
    Layout layout_;
    std::vector<GroupBox> groups_;
    std::vector<SplitterBox> splitters_;
    std::vector<std::pair<int, Ui::Rect>> clientRects_;
    std::map<int, int> rooms_;  // fill mode: the pixels the parts of a split share, by split uid
    std::shared_ptr<Automation::IDispatch> sink_;
    std::shared_ptr<Impl> impl_;
    int uidCounter_ = 0;
    bool fill_ = false;
    // A move is tried on the arrangement for its preview: no window is
    // touched and the arrangement is put back after.
    bool measuring_ = false;
    std::uint64_t revision_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Platform::Docking
