#pragma once
// The arrangement of the docking panes, as data: every pane item with its
// caption and sizes, the docked area around the free centre, the floating
// groups and the closed items. The text form is a small XML document that
// reads back into exactly the same arrangement; text that is damaged or was
// not written by this code is refused with a LayoutError that says why.
//
//   <DockingLayout version="1" zoom="125">
//    <Panes><Pane id="3" caption="Quotes" width="300" height="200" .../></Panes>
//    <Docked><Split vertical="0"><Tabs size="300" selected="3"><Item id="3"/></Tabs>
//      <Client size="1617"/></Split></Docked>
//    <Floating left="100" top="80" right="500" bottom="380"><Tabs ...>...</Tabs></Floating>
//   </DockingLayout>
//
// Pane items keep their creation order; a closed item appears in <Panes> only.
#include "Platform/Automation/ComError.h"
#include "Platform/Ui/Geometry.h"
#include "Platform/Ui/Window.h"

#include <string>
#include <string_view>
#include <vector>

namespace Platform::Docking {

// The sides a pane docks to, in the numbers the program passes.
enum class Side { Left = 0, Right = 1, Top = 2, Bottom = 3 };

inline constexpr int kMaxExtent = 32000;
// Splits within splits: the control arranges no deeper than this, and the
// reader accepts deeper texts than the control writes.
inline constexpr int kMaxNesting = 250;

struct PaneState {
    int id = 0;
    std::string caption;
    Ui::Size size{200, 120};  // the pane's client size when it was last shown
    Ui::Size minSize{0, 0};
    Ui::Size maxSize{kMaxExtent, kMaxExtent};
    bool closed = false;
    // Not part of the layout text: the program's window and item setting.
    Ui::WindowId window = 0;
    bool flag = false;
    friend bool operator==(const PaneState& a, const PaneState& b)
    {
        return a.id == b.id && a.caption == b.caption && a.size == b.size && a.minSize == b.minSize &&
            a.maxSize == b.maxSize && a.closed == b.closed;
    }
};

struct Node {
    enum class Kind { Split, Tabs, Client };
    Kind kind = Kind::Tabs;
    int size = 0;  // extent along the parent split's axis
    bool vertical = false;  // Split: children from top to bottom (else left to right)
    std::vector<Node> children;  // Split
    std::vector<int> panes;  // Tabs: pane ids in tab order
    int selected = 0;  // Tabs: the pane shown
    int uid = 0;  // runtime identity of a split or group; not part of the text

    static Node Tabs(int paneId, int size = 0);
    static Node Client()
    {
        Node n;
        n.kind = Kind::Client;
        return n;
    }
    bool Contains(int paneId) const;
    bool HasClient() const;
    friend bool operator==(const Node& a, const Node& b)
    {
        return a.kind == b.kind && a.size == b.size && a.vertical == b.vertical && a.children == b.children &&
            a.panes == b.panes && a.selected == b.selected;
    }
};

struct FloatingGroup {
    Ui::Rect rect;  // the floating frame on the screen
    Node root;
    int uid = 0;
    Ui::WindowId window = 0;  // the frame's window, while it exists
    friend bool operator==(const FloatingGroup& a, const FloatingGroup& b)
    {
        return a.rect == b.rect && a.root == b.root;
    }
};

struct Layout {
    std::vector<PaneState> panes;  // every item, in creation order
    Node docked = Node::Client();  // holds the free centre exactly once
    std::vector<FloatingGroup> floating;  // back to front
    // The zoom the screen was shown at, in percent (0: not stated). Read
    // back from 25 to 500: a stored value beyond is brought to the nearer
    // end, one that is not a number is left out (the layout still reads).
    int zoomPercent = 0;

    friend bool operator==(const Layout&, const Layout&) = default;
};

// A layout text that cannot be read. The control keeps its arrangement.
class LayoutError : public Automation::ComError {
public:
    explicit LayoutError(const std::string& why);
};

std::string WriteLayout(const Layout& layout);
// Reads and checks a layout text: every open pane placed exactly once, no
// closed pane placed, ids unique, sizes within range, the centre present once.
Layout ReadLayout(std::string_view text);

}  // namespace Platform::Docking
