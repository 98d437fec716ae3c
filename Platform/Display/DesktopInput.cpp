// The page's messages: each one read, checked and applied (clicks, the pointer
// over a drawing, keys, values, focus, scrolling, the windows' moves); its
// drags are DesktopDrag.cpp's.
#include "Platform/Display/Desktop.h"

#include "Platform/Display/DockView.h"
#include "Platform/Display/DesktopMessage.h"
#include "Platform/Display/DesktopSession.h"
#include "Platform/Display/PatchQueue.h"
#include "Platform/Display/Wire.h"
#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/Screen.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cmath>

namespace json = boost::json;

namespace Platform::Display {

namespace {

constexpr std::size_t kMaxMessage = 256 * 1024;
constexpr std::size_t kMaxValue = 64 * 1024;
constexpr std::int64_t kMaxCoordinate = 32768;
constexpr std::int64_t kMaxSize = 16384;

constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;

// The value of an input message: text, a check box's state or none.
bool ReadValue(const json::object& o, Html::Value& value, std::string& why)
{
    const json::value* v = o.if_contains("v");
    if (!v) {
        why = "no value";
        return false;
    }
    if (v->is_string()) {
        if (v->get_string().size() > kMaxValue) {
            why = "value too long";
            return false;
        }
        value = Html::Value(std::string(v->get_string()));
    } else if (v->is_bool()) {
        value = Html::Value(v->get_bool());
    } else if (v->is_null()) {
        value = Html::Value();
    } else {
        why = "bad value";
        return false;
    }
    return true;
}

}  // namespace

bool Desktop::Receive(std::uint64_t session, std::string_view message, std::string* why)
{
    auto it = sessions_.find(session);
    if (it == sessions_.end())
        return false;
    std::string reason;
    bool ok = false;
    bool input = false;
    try {
        ok = Apply(*it->second, message, reason, input);
    } catch (...) {
        // A handler's failure is the program's, not the page's: report it and go on.
        Ui::ReportCurrentException("Display");
        ok = true;
    }
    if (!ok) {
        if (why)
            *why = reason;
        return false;
    }
    // What the input changed (a modal loop it ran may have closed the page).
    if (input)
        if (auto again = sessions_.find(session); again != sessions_.end())
            Collect(again->second.get());
    Tick();
    return true;
}

bool Desktop::Apply(Session& s, std::string_view message, std::string& why, bool& input)
{
    if (message.size() > kMaxMessage) {
        why = "message too long";
        return false;
    }
    boost::system::error_code ec;
    json::value parsed = json::parse(json::string_view(message.data(), message.size()), ec);
    if (ec || !parsed.is_object()) {
        why = "not a JSON object";
        return false;
    }
    const json::object& o = parsed.get_object();
    const json::value* tv = o.if_contains("t");
    if (!tv || !tv->is_string()) {
        why = "no message kind";
        return false;
    }
    const PageMessage m{o, tv->get_string(), why};
    if (m.t == "ready")
        return ApplyReady(s, m);
    // The user's input: what changed up to now was not its doing.
    input = m.t != "screen" && m.t != "minsize" && m.t != "rows";
    if (input) {
        ++s.inputs;
        Collect();
    }

    if (m.t == "dock")
        return DockView::Receive(windows_, o, why);
    if (m.t == "screen")
        return ApplyScreenSize(s, m);
    if (m.t == "zoom")
        return ApplyZoom(s, m);
    if (m.t == "rows")
        return ApplyRows(s, m);
    if (m.t == "dragcancel") {
        CancelDrag(s);
        return true;
    }
    return ApplyToWindow(s, m);
}

bool Desktop::ApplyReady(Session& s, const PageMessage& m)
{
    const json::value* again = m.o.if_contains("again");
    if (again && !again->is_bool()) {
        m.why = "bad ready";
        return false;
    }
    if (again && again->get_bool())
        Resend(s);
    else
        s.last = {};
    // The batch goes out at once (Receive ticks), with everything that
    // changed up to now.
    s.ready = true;
    return true;
}

bool Desktop::ApplyRows(Session& s, const PageMessage& m)
{
    std::int64_t w = 0, n = 0, first = 0, count = 0;
    if (!ReadInt(m.o, "w", 1, UINT32_MAX, w) || !s.known.count(Ui::WindowId(w))) {
        m.why = "unknown window";
        return false;
    }
    if (!ReadInt(m.o, "n", 1, INT64_MAX, n) || !ReadInt(m.o, "first", 0, 100'000'000, first) ||
        !ReadInt(m.o, "count", 0, 100'000'000, count)) {
        m.why = "bad rows";
        return false;
    }
    // A table that is gone (or no longer windowed) since the page asked.
    const auto tables = rowTables_.find(Ui::WindowId(w));
    if (tables == rowTables_.end() || !tables->second.Find(std::uint64_t(n)))
        return true;
    RowWindow& window = s.rows[Ui::WindowId(w)][std::uint64_t(n)];
    window.first = std::size_t(first);
    window.count = std::min(std::size_t(count), kMaxWindowRows);
    window.due = true;
    return true;
}

bool Desktop::ApplyScreenSize(Session& s, const PageMessage& m)
{
    std::int64_t width = 0, height = 0;
    if (!ReadInt(m.o, "width", 1, kMaxSize, width) || !ReadInt(m.o, "height", 1, kMaxSize, height)) {
        m.why = "bad screen size";
        return false;
    }
    s.screen = {int(width), int(height)};
    s.screenAt = ++screenSerial_;
    ApplyScreen(int(width), int(height));
    return true;
}

bool Desktop::ApplyZoom(Session& s, const PageMessage& m)
{
    const json::value* z = m.o.if_contains("z");
    std::int64_t seq = 0;
    if (!z || !z->is_number() || !std::isfinite(z->to_number<double>())) {
        m.why = "bad zoom";
        return false;
    }
    if (!ReadInt(m.o, "q", 0, INT64_MAX, seq)) {
        m.why = "bad sequence";
        return false;
    }
    Ui::Screen::Instance().SetZoom(z->to_number<double>());
    s.ack = std::max(s.ack, std::uint64_t(seq));
    return true;
}

bool Desktop::ApplyToWindow(Session& s, PageMessage m)
{
    std::int64_t w = 0;
    if (!ReadInt(m.o, "w", 1, UINT32_MAX, w) || !s.known.count(Ui::WindowId(w))) {
        m.why = "unknown window";
        return false;
    }
    m.id = Ui::WindowId(w);
    // A window closed since the page last heard of it: the input comes too late.
    if (!windows_.Exists(m.id))
        return true;
    std::int64_t modifiers = 0;
    if (m.o.contains("m") && !ReadInt(m.o, "m", 0, 7, modifiers)) {
        m.why = "bad modifiers";
        return false;
    }
    m.modifiers = std::uint32_t(modifiers);
    // A disabled window (the owner of a modal dialog) takes no input.
    m.enabled = TakesInput(windows_, m.id);
    // Pointer events carry where the pointer is on the desktop: the screen
    // model's cursor follows it (a form opened "next to the pointer" reads it).
    if (m.o.contains("dx") || m.o.contains("dy")) {
        std::int64_t dx = 0, dy = 0;
        if (!ReadInt(m.o, "dx", -100000, 100000, dx) || !ReadInt(m.o, "dy", -100000, 100000, dy)) {
            m.why = "bad pointer";
            return false;
        }
        Ui::Screen::Instance().SetCursorPos({int(dx), int(dy)});
    }

    const std::string_view t = m.t;
    if (t == "click" || t == "dblclick")
        return ApplyClick(m);
    if (t == "pointer")
        return ApplyPointer(m);
    if (t == "dragstart")
        return ApplyDragStart(s, m);
    if (t == "dragover")
        return ApplyDragOver(s, m);
    if (t == "drop")
        return ApplyDrop(s, m);
    if (t == "key")
        return ApplyKey(m);
    if (t == "input")
        return ApplyInput(s, m);
    if (t == "focus")
        return ApplyFocus(s, m);
    if (t == "scroll")
        return ApplyScroll(m);
    if (t == "activate") {
        if (m.enabled)
            ActivateFromPage(m.id);
        return true;
    }
    if (t == "move" || t == "resize")
        return ApplyMoveOrResize(m);
    if (t == "close") {
        if (m.enabled && FrameOf(windows_.Style(m.id)).close)
            windows_.RequestClose(m.id);
        return true;
    }
    if (t == "minsize")
        return ApplyMinSize(m);
    m.why = "unknown message kind";
    return false;
}

bool Desktop::ReadNode(const PageMessage& m, Html::Element& el) const
{
    std::int64_t n = 0;
    if (!ReadInt(m.o, "n", 1, INT64_MAX, n)) {
        m.why = "bad node";
        return false;
    }
    if (Html::View* v = ViewOf(m.id))
        el = v->GetDocument().FindById(std::uint64_t(n));
    return true;
}

void Desktop::ActivateFromPage(Ui::WindowId id)
{
    if (windows_.Active() == id)
        return;
    // Popups close when another window is activated.
    for (Ui::WindowId other : stacking_.Order()) {
        if (other == id || !windows_.Exists(other) || !FrameOf(windows_.Style(other)).popup || !windows_.Owner(other))
            continue;
        bool ownsTarget = false;
        for (Ui::WindowId x = windows_.Owner(id); x; x = windows_.Owner(x))
            ownsTarget |= x == other;
        if (!ownsTarget)
            windows_.RequestClose(other);
    }
    windows_.Activate(id);
}

bool Desktop::ApplyClick(const PageMessage& m)
{
    Html::Element el;
    if (!ReadNode(m, el))
        return false;
    Html::Value pointer;
    if (m.o.contains("px") || m.o.contains("py")) {
        std::int64_t px = 0, py = 0;
        if (!ReadInt(m.o, "px", -100000, 100000, px) || !ReadInt(m.o, "py", -100000, 100000, py)) {
            m.why = "bad pointer";
            return false;
        }
        pointer = Html::Value(Html::Value::Map{{"x", Html::Value(int(px))}, {"y", Html::Value(int(py))}});
    }
    if (!m.enabled)
        return true;
    ActivateFromPage(m.id);
    if (el && el.GetDocument()) {
        if (m.t == "click")
            el.GetDocument()->Click(el, m.modifiers, pointer);
        else
            el.GetDocument()->DoubleClick(el, m.modifiers, pointer);
    }
    return true;
}

// The pointer pressed, moved or released over a drawing (a chart).
bool Desktop::ApplyPointer(const PageMessage& m)
{
    Html::Element el;
    if (!ReadNode(m, el))
        return false;
    const json::value* k = m.o.if_contains("k");
    std::int64_t px = 0, py = 0, button = 0;
    if (!k || !k->is_string() || !ReadInt(m.o, "px", -100000, 100000, px) || !ReadInt(m.o, "py", -100000, 100000, py) ||
        !ReadInt(m.o, "b", 0, 2, button)) {
        m.why = "bad pointer";
        return false;
    }
    const std::string_view kind = k->get_string();
    const std::uint32_t cmd = kind == "down" ? Html::Mouse::Down
        : kind == "up"                       ? Html::Mouse::Up
        : kind == "move"                     ? Html::Mouse::Move
        : kind == "wheel"                    ? Html::Mouse::Wheel
                                             : 0;
    // The wheel's notches: a handful at most in one message.
    std::int64_t steps = 0;
    if (cmd == 0 || (cmd == Html::Mouse::Wheel && (!ReadInt(m.o, "d", -20, 20, steps) || steps == 0))) {
        m.why = "bad pointer";
        return false;
    }
    if (!m.enabled)
        return true;
    if (cmd == Html::Mouse::Down)
        ActivateFromPage(m.id);
    Html::Value::Map data{
        {"x", Html::Value(int(px))}, {"y", Html::Value(int(py))}, {"button", Html::Value(int(button))}};
    if (cmd == Html::Mouse::Wheel)
        data.emplace_back("steps", Html::Value(int(steps)));
    if (el && el.GetDocument())
        el.GetDocument()->Pointer(el, cmd, m.modifiers, Html::Value(std::move(data)));
    return true;
}

bool Desktop::ApplyKey(const PageMessage& m)
{
    std::int64_t code = 0;
    const json::value* k = m.o.if_contains("k");
    if (!ReadInt(m.o, "c", 0, 0x10FFFF, code) || !k || !k->is_string()) {
        m.why = "bad key";
        return false;
    }
    const std::string_view kind = k->get_string();
    if (kind != "down" && kind != "up" && kind != "char") {
        m.why = "bad key kind";
        return false;
    }
    // Whether the key came from an element of the form in the page or
    // from the window's frame; older pages do not say.
    const json::value* f = m.o.if_contains("f");
    if (f && !f->is_bool()) {
        m.why = "bad key source";
        return false;
    }
    const bool fromFrame = f && !f->get_bool();
    if (!m.enabled)
        return true;
    Html::View* v = ViewOf(m.id);
    if (!v)
        return true;
    Html::Document& doc = v->GetDocument();
    const auto c = std::uint32_t(code);
    if (kind == "down")
        ApplyKeyDown(m, doc, c, m.modifiers, fromFrame);
    else if (kind == "up")
        doc.KeyUp(c, m.modifiers);
    else
        doc.KeyChar(c, m.modifiers);
    return true;
}

void Desktop::ApplyKeyDown(const PageMessage& m, Html::Document& doc, std::uint32_t c, std::uint32_t mods,
                           bool fromFrame)
{
    // Enter on a button presses that button (the page sends its
    // click) and Enter in a text area or list is the control's own.
    bool isButton = false, controlTakesEnter = false;
    Html::Element focus = doc.Focus();
    if (focus) {
        const std::string tag = focus.Tag();
        const std::string type = Html::Detail::LowerAscii(focus.Attribute("type"));
        isButton = tag == "button" || (tag == "input" && (type == "button" || type == "submit" || type == "reset"));
        controlTakesEnter = isButton || tag == "textarea" || tag == "select";
    }
    // A key from the window's frame: the page's focus had not yet
    // followed the program's to the control. Enter on a button the
    // program focused presses it here, as the page would have; on
    // another control it is the dialog's.
    if (fromFrame && c == kKeyEnter && mods == 0 && isButton) {
        focus.Click();
        return;
    }
    if (fromFrame)
        controlTakesEnter = false;
    const bool handled = doc.KeyDown(c, mods);
    // Enter and Escape that the form left alone end a dialog, as the
    // dialog's OK and Cancel commands.
    if (!handled && windows_.Owner(m.id) && !(windows_.Style(m.id) & Style::Child) && mods == 0 &&
        (c == kKeyEscape || (c == kKeyEnter && !controlTakesEnter)))
        windows_.Post(m.id, {Ui::Msg::Command, c == kKeyEnter ? kCommandOk : kCommandCancel});
}

bool Desktop::ApplyInput(Session& s, const PageMessage& m)
{
    Html::Element el;
    if (!ReadNode(m, el))
        return false;
    std::int64_t seq = 0;
    if (!ReadInt(m.o, "q", 0, INT64_MAX, seq)) {
        m.why = "bad sequence";
        return false;
    }
    if (std::uint64_t(seq) <= s.seq) {
        m.why = "input sent again";
        return false;
    }
    Html::Value value;
    if (!ReadValue(m.o, value, m.why))
        return false;
    s.seq = std::uint64_t(seq);
    s.ack = std::max(s.ack, std::uint64_t(seq));
    if (!el || !el.GetDocument())
        return true;
    // A control that cannot take the value now (its window lost its input
    // to a modal dialog, or the form disabled it or made it read-only while
    // the keys were on their way) keeps the program's value, and the page,
    // which shows what the user typed, is told that value again.
    bool takes = m.enabled && !el.HasState(Html::State::ReadOnly);
    for (const Html::Detail::Node* n = el.Raw(); n && takes; n = n->parent)
        takes = !(n->state & Html::State::Disabled);
    if (takes)
        el.GetDocument()->UserInput(el, value);
    else
        SendValueBack(s, m.id, el);
    return true;
}

void Desktop::SendValueBack(Session& s, Ui::WindowId id, const Html::Element& el)
{
    // A document on its way whole carries the value already.
    if (s.whole.count(id))
        return;
    Html::Patch p;
    p.kind = Html::Patch::Kind::Value;
    p.node = el.Id();
    p.value = el.GetValue();
    bool resync = false;
    if (auto wire = EncodePatch(p, *el.GetDocument(), resync))
        s.queues[id].Add('v', p.node, {}, std::move(*wire));
}

bool Desktop::ApplyFocus(Session& s, const PageMessage& m)
{
    Html::Element el;
    if (!ReadNode(m, el))
        return false;
    // The page numbers its focus moves like its values: the batch that
    // follows says it has heard this one.
    if (m.o.if_contains("q")) {
        std::int64_t seq = 0;
        if (!ReadInt(m.o, "q", 0, INT64_MAX, seq)) {
            m.why = "bad sequence";
            return false;
        }
        if (std::uint64_t(seq) <= s.seq) {
            m.why = "focus move sent again";
            return false;
        }
        s.seq = std::uint64_t(seq);
        s.ack = std::max(s.ack, std::uint64_t(seq));
    }
    if (m.enabled && el && el.GetDocument() && !(el.GetDocument()->Focus() == el))
        el.GetDocument()->SetFocus(el);
    return true;
}

bool Desktop::ApplyScroll(const PageMessage& m)
{
    // The engine keeps no scroll positions: checked, nothing more.
    Html::Element el;
    std::int64_t x = 0, y = 0;
    if (!ReadNode(m, el))
        return false;
    if (!ReadInt(m.o, "x", 0, 10'000'000, x) || !ReadInt(m.o, "y", 0, 10'000'000, y)) {
        m.why = "bad scroll position";
        return false;
    }
    return true;
}

bool Desktop::ApplyMoveOrResize(const PageMessage& m)
{
    std::int64_t a = 0, b = 0;
    const bool move = m.t == "move";
    const bool valid = move
        ? ReadInt(m.o, "x", -kMaxCoordinate, kMaxCoordinate, a) && ReadInt(m.o, "y", -kMaxCoordinate, kMaxCoordinate, b)
        : ReadInt(m.o, "width", 1, kMaxSize, a) && ReadInt(m.o, "height", 1, kMaxSize, b);
    if (!valid) {
        m.why = move ? "bad position" : "bad size";
        return false;
    }
    if (!m.enabled)
        return true;
    Ui::Rect r = *windows_.GetRect(m.id);
    if (move)
        r = Ui::Rect::FromSize(int(a), int(b), r.Width(), r.Height());
    else if (FrameOf(windows_.Style(m.id)).resize)
        r = Ui::Rect::FromSize(r.left, r.top, int(a), int(b));
    windows_.SetRect(m.id, r);
    return true;
}

bool Desktop::ApplyMinSize(const PageMessage& m)
{
    std::int64_t a = 0, b = 0;
    if (!ReadInt(m.o, "width", 0, kMaxSize, a) || !ReadInt(m.o, "height", 0, kMaxSize, b)) {
        m.why = "bad size";
        return false;
    }
    measured_[m.id] = Ui::Size{int(a), int(b)};
    if (Html::View* v = ViewOf(m.id))
        v->SetMeasuredMinSize(int(a), int(b));
    return true;
}

}  // namespace Platform::Display
