#pragma once
// The program's side of the browser display: which windows exist and what
// their documents hold, mirrored into every connected page, and the pages'
// input turned into engine events and window messages. No networking here:
// the server hands each page's messages in and sends out what `Send` gets.
// The windows' frames and stacking order are Frames.h's.
//
// A page first gets "hello": every window and every document whole. From then
// on it gets "batch" messages: at most one until the page says it is ready
// for the next (it does so once per animation frame, after painting the last
// one), holding the coalesced changes since the previous batch. The batch
// goes out as soon as the page is ready and something changed; changes that
// input caused go out at once to a page that is ready. What a page's input
// changed goes out in a batch of its own, ahead of the changes collected
// before the input reached the program, when the two cannot be told apart in
// the end (no structural change in either, and no element changed by both
// except in ways the input's changes repeat): the frame that shows the
// input's effect then draws little else. Otherwise everything travels in
// order: what changed before the input, its effect, and what changed after.
// Every batch says how many of the page's input messages (all but ready,
// minsize, screen and rows) the program had handled when it was collected ("in").
// A page may leave a batch unapplied when it was collected before input the
// page has sent since (its effect is not in it) and ask for it again: the
// next batch then holds it, merged with what changed since, and is marked
// "again" (the page applies that one). A page that connects again (a reload)
// starts over with "hello".
//
// A window that is not shown (a docked pane's tab behind another, a hidden
// window) gets no patches: its changes wait, coalesced, and no page holds
// a row of its windowed tables (their rows are off the page). The batch that
// shows the window again brings it up to date: what waited, and its rows
// whole.
//
// Page messages are JSON objects; "t" names the kind:
//   ready    [again]               the previous batch is shown (again: it was
//                                  left unapplied; send it with the next)
//   click, dblclick   w n m        a click on node n of window w (m: modifiers)
//   pointer  w n k px py b m [d]   k "down" | "up" | "move" over a drawing, or
//                                  "wheel": d notches of the wheel over node
//                                  n, an element marked wheelsteps="true"
//   key      w k c m               k "down" | "up" | "char", c the key code
//   input    w n v q               the user changed a control's value to v
//   focus    w n                   the focus moved to node n
//   scroll   w n x y               node n was scrolled to x, y
//   activate w                     the user brought window w to the front
//   move     w x y                 the user moved window w
//   resize   w width height        ... or resized it
//   close    w                     the close button of window w
//   minsize  w width height        the form's measured minimum size
//   screen   width height          the page's viewport: the screen (on connect
//                                  and on every resize; the page that reported
//                                  last wins)
//   rows     w n first count       the rows of table n the page wants to hold
//                                  (see RowWindow.h)
//   dragstart w n                  the user began to drag node n (the form
//                                  decides, on its drag request, what travels)
//   dragover  w n                  the dragged pointer is over node n now
//   drop      w n                  ... and was let go over node n
//   dragcancel                     Escape, or let go outside every form
// A drag over or onto a window that takes no input (a modal dialog's owner)
// reaches no element there; a drop there cancels the drag.
// q is the page's sequence number of the input (values and focus moves share
// it and it only rises: a number not above the last is refused as sent
// again); every batch carries the last one applied ("ack"), so the page does
// not overwrite what the user typed since with an older value.
//
// UI thread only.
#include "Platform/Display/Frames.h"
#include "Platform/Display/RowWindow.h"
#include "Platform/Ui/Geometry.h"
#include "Platform/Ui/Window.h"
#include "Platform/Ui/WindowStyle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Platform::Html {
class Document;
class Element;
class Engine;
class View;
}  // namespace Platform::Html

namespace Platform::Display {

class PatchQueue;

// Command ids a dialog gets for Enter and Escape that its form left alone.
inline constexpr std::int64_t kCommandOk = 1;
inline constexpr std::int64_t kCommandCancel = 2;

class Desktop {
public:
    using Send = std::function<void(std::shared_ptr<const std::string>)>;

    struct Stats {
        std::uint64_t batches = 0;
        std::uint64_t patches = 0;  // patch entries sent, after coalescing
        std::uint64_t bytes = 0;  // batch bytes sent
    };

    Desktop(Ui::WindowManager& windows, Html::Engine& engine);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // A page connected: it gets "hello" through send at once.
    std::uint64_t Open(Send send);
    void Close(std::uint64_t session);
    void CloseAll();
    std::size_t Sessions() const { return sessions_.size(); }

    // A message of a page. False when it is malformed or hostile: the caller
    // closes that connection (the reason is in `why`).
    bool Receive(std::uint64_t session, std::string_view message, std::string* why = nullptr);

    // Collects what changed (windows, documents, the wait cursor) and sends a
    // batch to every page that is ready for one.
    void Tick();

    // Sounds of message boxes: the pages play them (kind: the message box's
    // icon type, 0 for the default beep).
    void Beep(int kind);

    // The size the page measured for a window's form, when it reported one.
    std::optional<Ui::Size> MeasuredMinSize(Ui::WindowId id) const;

    const Stats& GetStats() const { return stats_; }

private:
    struct Session;
    struct Mirrored;
    // effectOf: the session whose page sent the input that just ran; what
    // changed is kept apart for it as that input's effect.
    void Collect(Session* effectOf = nullptr);
    void Fold(Session& s);
    // Where a change goes now: the input's effect (effect), or the queue
    // before it or after it.
    static std::map<Ui::WindowId, PatchQueue>& PartFor(Session& s, bool effect);
    // Window w is shown again: what waited for it goes to the pages.
    void ReleaseHeld(Ui::WindowId w);
    // Window w is hidden: no page holds a row of its tables.
    void LetRowsGo(Ui::WindowId w);
    // Whether a page (but except) holds row of table in window w.
    bool HeldByAPage(Ui::WindowId w, std::uint64_t table, std::uint64_t row, const Session* except = nullptr) const;
    bool EffectGoesAhead(const Session& s) const;
    void Flush(Session& s);
    void Resend(Session& s);
    std::string DocumentJson(Ui::WindowId id) const;
    Html::View* ViewOf(Ui::WindowId id) const;
    // input: the message was the user's input (collected apart, see Collect).
    bool Apply(Session& s, std::string_view message, std::string& why, bool& input);
    void ApplyScreen(int width, int height);

    // A page message as far as every kind reads it (DesktopInput.cpp): the
    // window of a window's message, its modifiers and whether it takes input.
    // Each kind's function below checks the rest and applies it; false when
    // the message is malformed (the reason in the message's `why`).
    struct PageMessage;
    bool ApplyReady(Session& s, const PageMessage& m);
    bool ApplyToWindow(Session& s, PageMessage m);
    bool ReadNode(const PageMessage& m, Html::Element& el) const;
    void ActivateFromPage(Ui::WindowId id);
    bool ApplyScreenSize(Session& s, const PageMessage& m);
    // The zoom the page shows the desktop at: kept as the screen's (and so
    // with the layout); a number out of range is brought within it.
    bool ApplyZoom(Session& s, const PageMessage& m);
    bool ApplyClick(const PageMessage& m);
    bool ApplyPointer(const PageMessage& m);
    bool ApplyKey(const PageMessage& m);
    void ApplyKeyDown(const PageMessage& m, Html::Document& doc, std::uint32_t c, std::uint32_t mods, bool fromFrame);
    bool ApplyInput(Session& s, const PageMessage& m);
    void SendValueBack(Session& s, Ui::WindowId id, const Html::Element& el);
    bool ApplyFocus(Session& s, const PageMessage& m);
    bool ApplyScroll(const PageMessage& m);
    bool ApplyMoveOrResize(const PageMessage& m);
    bool ApplyMinSize(const PageMessage& m);
    bool ApplyRows(Session& s, const PageMessage& m);
    // Whether a row window of s is due (in window w only, when given).
    bool RowWindowsDue(const Session& s, std::optional<Ui::WindowId> w = std::nullopt) const;
    // The row windows of s that are due, as patches into queues.
    void SendRowWindows(Session& s, std::map<Ui::WindowId, PatchQueue>& queues);

    // The page's drags (DesktopDrag.cpp).
    bool DragLive(const Session& s) const;
    void CancelDrag(Session& s);
    bool ApplyDragStart(Session& s, const PageMessage& m);
    bool ApplyDragOver(Session& s, const PageMessage& m);
    bool ApplyDrop(Session& s, const PageMessage& m);

    Ui::WindowManager& windows_;
    Html::Engine& engine_;
    std::map<std::uint64_t, std::unique_ptr<Session>> sessions_;
    std::uint64_t nextSession_ = 1;
    // Every view's document as last seen: patches are taken from it each tick.
    std::map<Ui::WindowId, Html::View*> views_;
    // The tables of each document that pages see through row windows.
    std::map<Ui::WindowId, RowTables> rowTables_;
    // The mirrored windows no page shows (hidden), as of the last collect.
    std::set<Ui::WindowId> hidden_;
    std::string windowsJson_;  // as last sent
    Stacking stacking_;
    bool wait_ = false;
    std::map<Ui::WindowId, Ui::Size> measured_;
    std::uint64_t screenSerial_ = 0;  // orders the pages' reports of their size
    std::vector<int> beeps_;
    Stats stats_;
};

}  // namespace Platform::Display
