// The page's messages: each one read, checked and applied (clicks, the pointer
// over a drawing, drags, keys, values, focus, scrolling, the windows' moves).
#include "Platform/Display/Desktop.h"

#include "Platform/Display/DockView.h"
#include "Platform/Display/DesktopSession.h"
#include "Platform/Display/PatchQueue.h"
#include "Platform/Display/Wire.h"
#include "Platform/Docking/DockingControl.h"
#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Drag.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/Screen.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <filesystem>

namespace json = boost::json;

namespace Platform::Display {

namespace {

constexpr std::size_t kMaxMessage = 256 * 1024;
constexpr std::size_t kMaxValue = 64 * 1024;
constexpr std::int64_t kMaxCoordinate = 32768;
constexpr std::int64_t kMaxSize = 16384;

constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;

bool SendDragEvent(const Html::Element& el, std::uint32_t cmd, const Html::Element& source, const Html::Value& data)
{
    if (!el || !el.GetDocument())
        return false;
    Html::Event e;
    e.kind = Html::Event::Kind::Mouse;
    e.cmd = cmd;
    e.target = el;
    e.source = source;
    e.data = data;
    return el.GetDocument()->Dispatch(e);
}

}  // namespace

bool Desktop::DragLive(const Session& s) const
{
    const Html::DragExchange& x = Html::DragExchange::Current();
    return s.drag.serial != 0 && x.Active() && x.Serial() == s.drag.serial;
}

void Desktop::CancelDrag(Session& s)
{
    if (!DragLive(s)) {
        s.drag = {};
        return;
    }
    auto drag = std::move(s.drag);
    s.drag = {};
    try {
        if (drag.over)
            SendDragEvent(drag.over, Html::Mouse::DragLeave, drag.source, {});
        SendDragEvent(drag.source, Html::Mouse::DragCancel, drag.source, {});
    } catch (...) {
        Ui::ReportCurrentException("Display");
    }
    if (Html::DragExchange::Current().Serial() == drag.serial)
        Html::DragExchange::Current().End(false);
}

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
    const std::string_view t = tv->get_string();
    if (t == "ready") {
        const json::value* again = o.if_contains("again");
        if (again && !again->is_bool()) {
            why = "bad ready";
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
    // The user's input: what changed up to now was not its doing.
    input = t != "screen" && t != "minsize";
    if (input) {
        ++s.inputs;
        Collect();
    }

    if (t == "dock")
        return DockView::Receive(windows_, o, why);
    if (t == "screen") {
        std::int64_t width = 0, height = 0;
        if (!ReadInt(o, "width", 1, kMaxSize, width) || !ReadInt(o, "height", 1, kMaxSize, height)) {
            why = "bad screen size";
            return false;
        }
        s.screen = {int(width), int(height)};
        s.screenAt = ++screenSerial_;
        ApplyScreen(int(width), int(height));
        return true;
    }
    if (t == "dragcancel") {
        CancelDrag(s);
        return true;
    }

    std::int64_t w = 0;
    if (!ReadInt(o, "w", 1, UINT32_MAX, w) || !s.known.count(Ui::WindowId(w))) {
        why = "unknown window";
        return false;
    }
    const auto id = Ui::WindowId(w);
    // A window closed since the page last heard of it: the input comes too late.
    if (!windows_.Exists(id))
        return true;
    std::int64_t modifiers = 0;
    if (o.contains("m") && !ReadInt(o, "m", 0, 7, modifiers)) {
        why = "bad modifiers";
        return false;
    }
    auto readNode = [&](Html::Element& el) -> bool {
        std::int64_t n = 0;
        if (!ReadInt(o, "n", 1, INT64_MAX, n)) {
            why = "bad node";
            return false;
        }
        if (Html::View* v = ViewOf(id))
            el = v->GetDocument().FindById(std::uint64_t(n));
        return true;
    };
    auto activate = [&] {
        if (windows_.Active() == id)
            return;
        // Popups close when another window is activated.
        for (Ui::WindowId other : stacking_.Order()) {
            if (other == id || !windows_.Exists(other) || !FrameOf(windows_.Style(other)).popup ||
                !windows_.Owner(other))
                continue;
            bool ownsTarget = false;
            for (Ui::WindowId x = windows_.Owner(id); x; x = windows_.Owner(x))
                ownsTarget |= x == other;
            if (!ownsTarget)
                windows_.RequestClose(other);
        }
        windows_.Activate(id);
    };
    // A disabled window (the owner of a modal dialog) takes no input.
    const bool enabled = TakesInput(windows_, id);
    // Pointer events carry where the pointer is on the desktop: the screen
    // model's cursor follows it (a form opened "next to the pointer" reads it).
    if (o.contains("dx") || o.contains("dy")) {
        std::int64_t dx = 0, dy = 0;
        if (!ReadInt(o, "dx", -100000, 100000, dx) || !ReadInt(o, "dy", -100000, 100000, dy)) {
            why = "bad pointer";
            return false;
        }
        Ui::Screen::Instance().SetCursorPos({int(dx), int(dy)});
    }

    if (t == "click" || t == "dblclick") {
        Html::Element el;
        if (!readNode(el))
            return false;
        Html::Value pointer;
        if (o.contains("px") || o.contains("py")) {
            std::int64_t px = 0, py = 0;
            if (!ReadInt(o, "px", -100000, 100000, px) || !ReadInt(o, "py", -100000, 100000, py)) {
                why = "bad pointer";
                return false;
            }
            pointer = Html::Value(Html::Value::Map{{"x", Html::Value(int(px))}, {"y", Html::Value(int(py))}});
        }
        if (!enabled)
            return true;
        activate();
        if (el && el.GetDocument()) {
            if (t == "click")
                el.GetDocument()->Click(el, std::uint32_t(modifiers), pointer);
            else
                el.GetDocument()->DoubleClick(el, std::uint32_t(modifiers), pointer);
        }
        return true;
    }
    // The pointer pressed, moved or released over a drawing (a chart).
    if (t == "pointer") {
        Html::Element el;
        if (!readNode(el))
            return false;
        const json::value* k = o.if_contains("k");
        std::int64_t px = 0, py = 0, button = 0;
        if (!k || !k->is_string() || !ReadInt(o, "px", -100000, 100000, px) || !ReadInt(o, "py", -100000, 100000, py) ||
            !ReadInt(o, "b", 0, 2, button)) {
            why = "bad pointer";
            return false;
        }
        const std::string_view kind = k->get_string();
        const std::uint32_t cmd = kind == "down" ? Html::Mouse::Down
            : kind == "up"                       ? Html::Mouse::Up
            : kind == "move"                     ? Html::Mouse::Move
                                                 : 0;
        if (cmd == 0) {
            why = "bad pointer";
            return false;
        }
        if (!enabled)
            return true;
        if (cmd == Html::Mouse::Down)
            activate();
        if (el && el.GetDocument())
            el.GetDocument()->Pointer(el, cmd, std::uint32_t(modifiers),
                                      Html::Value(Html::Value::Map{{"x", Html::Value(int(px))},
                                                                   {"y", Html::Value(int(py))},
                                                                   {"button", Html::Value(int(button))}}));
        return true;
    }
    if (t == "dragstart" || t == "dragover" || t == "drop") {
        Html::Element el;
        if (!readNode(el))
            return false;
        if (t == "dragstart") {
            CancelDrag(s);
            if (!enabled || !el)
                return true;
            Html::DragExchange& x = Html::DragExchange::Current();
            const std::uint64_t before = x.Serial();
            SendDragEvent(el, Html::Mouse::DragRequest, el, {});
            // The form began a drag while it handled the request.
            if (x.Active() && x.Serial() != before)
                s.drag = {.serial = x.Serial(), .source = el, .over = {}};
            return true;
        }
        if (!DragLive(s))
            return true;
        const Html::Element target = enabled ? el : Html::Element();
        if (t == "dragover") {
            if (target == s.drag.over)
                return true;
            const Html::Element old = s.drag.over;
            s.drag.over = target;
            if (old)
                SendDragEvent(old, Html::Mouse::DragLeave, s.drag.source, {});
            if (target && DragLive(s))
                SendDragEvent(target, Html::Mouse::DragEnter, s.drag.source,
                              Html::Value(Html::DragExchange::Current().Text()));
            return true;
        }
        // The drop.
        if (!target || !target.GetDocument()) {
            CancelDrag(s);
            return true;
        }
        auto drag = std::move(s.drag);
        s.drag = {};
        if (drag.over && !(drag.over == target))
            SendDragEvent(drag.over, Html::Mouse::DragLeave, drag.source, {});
        bool dropped = false;
        try {
            dropped = SendDragEvent(target, Html::Mouse::Drop, drag.source,
                                    Html::Value(Html::DragExchange::Current().Text()));
        } catch (...) {
            if (Html::DragExchange::Current().Serial() == drag.serial)
                Html::DragExchange::Current().End(false);
            throw;
        }
        if (Html::DragExchange::Current().Serial() == drag.serial)
            Html::DragExchange::Current().End(dropped);
        return true;
    }
    if (t == "key") {
        std::int64_t code = 0;
        const json::value* k = o.if_contains("k");
        if (!ReadInt(o, "c", 0, 0x10FFFF, code) || !k || !k->is_string()) {
            why = "bad key";
            return false;
        }
        const std::string_view kind = k->get_string();
        if (kind != "down" && kind != "up" && kind != "char") {
            why = "bad key kind";
            return false;
        }
        // Whether the key came from an element of the form in the page or
        // from the window's frame; older pages do not say.
        const json::value* f = o.if_contains("f");
        if (f && !f->is_bool()) {
            why = "bad key source";
            return false;
        }
        const bool fromFrame = f && !f->get_bool();
        if (!enabled)
            return true;
        Html::View* v = ViewOf(id);
        if (!v)
            return true;
        Html::Document& doc = v->GetDocument();
        const auto c = std::uint32_t(code);
        const auto m = std::uint32_t(modifiers);
        if (kind == "down") {
            // Enter on a button presses that button (the page sends its
            // click) and Enter in a text area or list is the control's own.
            bool isButton = false, controlTakesEnter = false;
            Html::Element focus = doc.Focus();
            if (focus) {
                const std::string tag = focus.Tag();
                const std::string type = Html::Detail::LowerAscii(focus.Attribute("type"));
                isButton =
                    tag == "button" || (tag == "input" && (type == "button" || type == "submit" || type == "reset"));
                controlTakesEnter = isButton || tag == "textarea" || tag == "select";
            }
            // A key from the window's frame: the page's focus had not yet
            // followed the program's to the control. Enter on a button the
            // program focused presses it here, as the page would have; on
            // another control it is the dialog's.
            if (fromFrame && c == kKeyEnter && m == 0 && isButton) {
                focus.Click();
                return true;
            }
            if (fromFrame)
                controlTakesEnter = false;
            const bool handled = doc.KeyDown(c, m);
            // Enter and Escape that the form left alone end a dialog, as the
            // dialog's OK and Cancel commands.
            if (!handled && windows_.Owner(id) && !(windows_.Style(id) & Style::Child) && m == 0 &&
                (c == kKeyEscape || (c == kKeyEnter && !controlTakesEnter)))
                windows_.Post(id, {Ui::Msg::Command, c == kKeyEnter ? kCommandOk : kCommandCancel});
        } else if (kind == "up") {
            doc.KeyUp(c, m);
        } else {
            doc.KeyChar(c, m);
        }
        return true;
    }
    if (t == "input") {
        Html::Element el;
        if (!readNode(el))
            return false;
        std::int64_t seq = 0;
        if (!ReadInt(o, "q", 0, INT64_MAX, seq)) {
            why = "bad sequence";
            return false;
        }
        if (std::uint64_t(seq) <= s.seq) {
            why = "input sent again";
            return false;
        }
        const json::value* v = o.if_contains("v");
        if (!v) {
            why = "no value";
            return false;
        }
        Html::Value value;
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
        s.seq = std::uint64_t(seq);
        s.ack = std::max(s.ack, std::uint64_t(seq));
        if (!el || !el.GetDocument())
            return true;
        // A control that cannot take the value now (its window lost its input
        // to a modal dialog, or the form disabled it or made it read-only while
        // the keys were on their way) keeps the program's value, and the page,
        // which shows what the user typed, is told that value again.
        bool takes = enabled && !el.HasState(Html::State::ReadOnly);
        for (const Html::Detail::Node* n = el.Raw(); n && takes; n = n->parent)
            takes = !(n->state & Html::State::Disabled);
        if (takes) {
            el.GetDocument()->UserInput(el, value);
            return true;
        }
        if (!s.whole.count(id)) {
            Html::Patch p;
            p.kind = Html::Patch::Kind::Value;
            p.node = el.Id();
            p.value = el.GetValue();
            bool resync = false;
            if (auto wire = EncodePatch(p, *el.GetDocument(), resync))
                s.queues[id].Add('v', p.node, {}, std::move(*wire));
        }
        return true;
    }
    if (t == "focus") {
        Html::Element el;
        if (!readNode(el))
            return false;
        // The page numbers its focus moves like its values: the batch that
        // follows says it has heard this one.
        if (o.if_contains("q")) {
            std::int64_t seq = 0;
            if (!ReadInt(o, "q", 0, INT64_MAX, seq)) {
                why = "bad sequence";
                return false;
            }
            if (std::uint64_t(seq) <= s.seq) {
                why = "focus move sent again";
                return false;
            }
            s.seq = std::uint64_t(seq);
            s.ack = std::max(s.ack, std::uint64_t(seq));
        }
        if (enabled && el && el.GetDocument() && !(el.GetDocument()->Focus() == el))
            el.GetDocument()->SetFocus(el);
        return true;
    }
    if (t == "scroll") {
        // The engine keeps no scroll positions: checked, nothing more.
        Html::Element el;
        std::int64_t x = 0, y = 0;
        if (!readNode(el))
            return false;
        if (!ReadInt(o, "x", 0, 10'000'000, x) || !ReadInt(o, "y", 0, 10'000'000, y)) {
            why = "bad scroll position";
            return false;
        }
        return true;
    }
    if (t == "activate") {
        if (enabled)
            activate();
        return true;
    }
    if (t == "move" || t == "resize") {
        std::int64_t a = 0, b = 0;
        const bool move = t == "move";
        const bool valid = move
            ? ReadInt(o, "x", -kMaxCoordinate, kMaxCoordinate, a) && ReadInt(o, "y", -kMaxCoordinate, kMaxCoordinate, b)
            : ReadInt(o, "width", 1, kMaxSize, a) && ReadInt(o, "height", 1, kMaxSize, b);
        if (!valid) {
            why = move ? "bad position" : "bad size";
            return false;
        }
        if (!enabled)
            return true;
        Ui::Rect r = *windows_.GetRect(id);
        if (move)
            r = Ui::Rect::FromSize(int(a), int(b), r.Width(), r.Height());
        else if (FrameOf(windows_.Style(id)).resize)
            r = Ui::Rect::FromSize(r.left, r.top, int(a), int(b));
        windows_.SetRect(id, r);
        return true;
    }
    if (t == "close") {
        if (enabled && FrameOf(windows_.Style(id)).close)
            windows_.RequestClose(id);
        return true;
    }
    if (t == "minsize") {
        std::int64_t a = 0, b = 0;
        if (!ReadInt(o, "width", 0, kMaxSize, a) || !ReadInt(o, "height", 0, kMaxSize, b)) {
            why = "bad size";
            return false;
        }
        measured_[id] = Ui::Size{int(a), int(b)};
        if (Html::View* v = ViewOf(id))
            v->SetMeasuredMinSize(int(a), int(b));
        return true;
    }
    why = "unknown message kind";
    return false;
}

}  // namespace Platform::Display
