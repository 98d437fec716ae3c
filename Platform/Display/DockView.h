#pragma once
// The docking panes in the desktop page: every docking control's groups,
// tabs and splitters as the page draws them (Client/docking.js), the panes'
// windows whose documents the page shows inside them, and the user's docking
// gestures from the page back to the control. UI thread only.
//
// State (one entry per control, in the "dock" member of the windows):
//   {"h": host window, "area": [x, y, w, h],
//    "groups": [{"g": uid, "f": frame window or 0, "r": [x, y, w, h], "sel": pane,
//                "panes": [{"id": pane, "t": caption, "w": window}]}],
//    "splits": [{"s": uid, "i": index, "v": vertical, "f": frame, "r": [x, y, w, h]}]}
// Rectangles of docked parts are on the screen, those inside a floating frame
// relative to the frame's client area.
//
// Page messages {"t": "dock", "h": host window, "op": ...}:
//   move   p g to ("float" x y width height | "side" side | "pane" tp side tab)
//   close  p          select  p          hit  p x y          split  s i d
#include "Platform/Ui/Window.h"

#include <string>
#include <vector>

namespace boost::json {
class object;
}

namespace Platform::Display::DockView {

// Follows frames the user moved or resized and adds the panes' windows to
// the windows the page mirrors.
void Collect(Ui::WindowManager& windows, std::vector<Ui::WindowId>& mirrored);
// The JSON array above.
std::string StateJson(const Ui::WindowManager& windows);
// False for a malformed message (the caller closes the connection); gestures
// that come too late (a pane closed meanwhile) are ignored.
bool Receive(Ui::WindowManager& windows, const boost::json::object& message, std::string& why);

}  // namespace Platform::Display::DockView
