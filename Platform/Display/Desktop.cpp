#include "Platform/Display/Desktop.h"

#include "Platform/Display/DockView.h"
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
// A page that stops reading gets its documents whole again instead of an
// ever longer queue.
constexpr std::size_t kMaxQueuedBytes = 32 * 1024 * 1024;

constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;

bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return false;
    const auto f = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi)
        if (pi == p.end() || *pi != *fi)
            return false;
    return true;
}

}  // namespace

struct Desktop::Session {
    Send send;
    bool ready = false;  // the page applied the last message and painted it
    std::map<Ui::WindowId, PatchQueue> queues;
    // What this page's last input changed, while it waits for the page, and
    // what changed after it meanwhile: queues, effect and after are in the
    // order the changes were made. Both are empty or effect is not.
    std::map<Ui::WindowId, PatchQueue> effect;
    std::map<Ui::WindowId, PatchQueue> after;
    std::set<Ui::WindowId> whole;  // documents to send whole
    // A document sent whole carries no scroll position: the scroll requests
    // made while it waits (node, wire form, in order) follow it in its batch.
    std::map<Ui::WindowId, std::vector<std::pair<std::uint64_t, std::string>>> scrolls;
    // queues holds changes that an input's effect went ahead of: they go in
    // the next batch, in order with whatever effect comes meanwhile, so that
    // input before every frame (a key held down) never keeps them back.
    bool overtaken = false;
    std::set<Ui::WindowId> known;  // windows the page has been told about
    std::string sentWindows;
    std::uint64_t ack = 0;
    // The page numbers its values and focus moves in the order it sends
    // them: a number not above the last one is a message sent again.
    std::uint64_t seq = 0;
    // The page's input messages handled so far: each batch says how many
    // were in when it was collected.
    std::uint64_t inputs = 0;
    std::vector<int> beeps;
    // What the last batch held, until the page has taken it: a page that
    // left it unapplied gets it again, merged into the next one.
    struct {
        std::map<Ui::WindowId, PatchQueue> queues;
        std::set<Ui::WindowId> whole;
        std::map<Ui::WindowId, std::vector<std::pair<std::uint64_t, std::string>>> scrolls;
        std::string windowsBefore;
        std::vector<int> beeps;
        bool overtaken = false;  // it held changes an effect went ahead of
        bool valid = false;
    } last;
    bool again = false;  // the next batch holds the last one as well
    // The page's viewport as it last reported it, and when (0: never).
    Ui::Size screen{};
    std::uint64_t screenAt = 0;
    // The drag this page started (serial: the engine's number of it, 0 for
    // none): the element where it began and the one under the pointer now.
    struct {
        std::uint64_t serial = 0;
        Html::Element source;
        Html::Element over;
    } drag;

    std::size_t QueuedBytes() const
    {
        std::size_t n = 0;
        for (const auto* part : {&queues, &effect, &after})
            for (const auto& [id, q] : *part)
                n += q.Bytes();
        return n;
    }
    void Forget(Ui::WindowId w)
    {
        queues.erase(w);
        effect.erase(w);
        after.erase(w);
    }
};

Desktop::Desktop(Ui::WindowManager& windows, Html::Engine& engine)
    : windows_(windows), engine_(engine), stacking_(windows)
{}

Desktop::~Desktop() = default;

Html::View* Desktop::ViewOf(Ui::WindowId id) const
{
    if (!id)
        return nullptr;
    for (Html::View* v : engine_.Views())
        if (v->Window() == id)
            return v;
    return nullptr;
}

std::uint64_t Desktop::Open(Send send)
{
    Collect();  // what changed so far goes to the pages that have seen it
    const std::uint64_t id = nextSession_++;
    auto s = std::make_unique<Session>();
    s->send = std::move(send);
    s->sentWindows = windowsJson_;
    std::string hello = "{\"t\":\"hello\",\"win\":" + windowsJson_ + ",\"docs\":[";
    bool first = true;
    for (const auto& [w, view] : views_) {
        if (!first)
            hello += ',';
        first = false;
        hello += DocumentJson(w);
    }
    hello += "]}";
    for (Ui::WindowId w : stacking_.Order())
        s->known.insert(w);
    stats_.bytes += hello.size();
    auto msg = std::make_shared<const std::string>(std::move(hello));
    auto& send_ = s->send;
    sessions_.emplace(id, std::move(s));
    send_(std::move(msg));
    return id;
}

void Desktop::Close(std::uint64_t session)
{
    auto it = sessions_.find(session);
    if (it == sessions_.end())
        return;
    // A page that goes away in the middle of a drag cancels it.
    CancelDrag(*it->second);
    const bool wasScreen = it->second->screenAt && it->second->screenAt == screenSerial_;
    sessions_.erase(it);
    // The screen becomes the page's that reported before it, if one is left.
    if (wasScreen) {
        const Session* latest = nullptr;
        for (const auto& [id, s] : sessions_)
            if (s->screenAt && (!latest || s->screenAt > latest->screenAt))
                latest = s.get();
        if (latest) {
            screenSerial_ = latest->screenAt;
            ApplyScreen(latest->screen.width, latest->screen.height);
        }
    }
}

void Desktop::ApplyScreen(int width, int height)
{
    const Ui::Rect bounds{0, 0, width, height};
    // The page has no task bar: the work area is the whole viewport.
    if (Ui::Screen::Instance().Monitors().size() != 1 || Ui::Screen::Instance().Primary().bounds != bounds ||
        Ui::Screen::Instance().WorkArea() != bounds)
        Ui::Screen::Instance().SetMonitors({Ui::Monitor{bounds, bounds, true}});
    // The windows hear of it first (the main window places itself again),
    // then every window is kept inside, shrunk where it must be.
    std::vector<Ui::WindowId> tops;
    for (Ui::WindowId id : windows_.Windows())
        if (!(windows_.Style(id) & Style::Child))
            tops.push_back(id);
    for (Ui::WindowId id : tops)
        if (windows_.Exists(id))
            windows_.Send(id, {Ui::Msg::DisplayChange, width, height});
    for (Ui::WindowId id : tops) {
        const auto r = windows_.Exists(id) ? windows_.GetRect(id) : std::nullopt;
        if (!r || r->Empty())
            continue;
        const int w = std::min(r->Width(), width);
        const int h = std::min(r->Height(), height);
        const Ui::Rect fitted =
            Ui::Rect::FromSize(std::clamp(r->left, 0, width - w), std::clamp(r->top, 0, height - h), w, h);
        if (fitted != *r)
            windows_.SetRect(id, fitted);
    }
    for (Docking::DockingControl* c : Docking::DockingControl::All())
        c->FitToScreen();
}

void Desktop::CloseAll()
{
    for (auto& [id, s] : sessions_)
        CancelDrag(*s);
    sessions_.clear();
}

namespace {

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

std::string Desktop::DocumentJson(Ui::WindowId id) const
{
    Html::View* view = ViewOf(id);
    std::string out = "{\"w\":" + std::to_string(id) + ",\"tree\":";
    if (!view) {
        out += "null,\"css\":[]}";
        return out;
    }
    const Html::Document& doc = view->GetDocument();
    AppendTree(out, doc.Root().Raw());
    // The form's own style sheets; the shared one is a file of the page.
    out += ",\"css\":[";
    bool first = true;
    const auto common = engine_.Resolve("Common/colvane.css");
    for (const Html::Element& el : doc.SelectAll("style, link")) {
        std::string css;
        if (el.Tag() == "style") {
            css = el.Text();
        } else {
            if (!Html::Detail::EqualsNoCase(el.Attribute("rel"), "stylesheet"))
                continue;
            const auto path = engine_.Resolve(el.Attribute("href"), view->Url());
            // Only style sheets of the forms folder reach the page.
            if (path == common || path.extension() != ".css" || !IsWithin(path, engine_.FormsFolder()))
                continue;
            auto text = Html::Engine::ReadFile(path);
            if (!text)
                continue;
            css = std::move(*text);
        }
        if (!first)
            out += ',';
        first = false;
        AppendJsonString(out, css);
    }
    out += "]}";
    return out;
}

void Desktop::Collect(Session* effectOf)
{
    // The input's effect goes after what changed since an earlier one.
    if (effectOf && !effectOf->after.empty())
        Fold(*effectOf);

    stacking_.Update();
    wait_ = Ui::Screen::Instance().IsWaitCursor();
    windowsJson_ = stacking_.Json(wait_);

    // Documents: every view's patches are taken, so none pile up.
    std::map<Ui::WindowId, Html::View*> seen;
    for (Html::View* view : engine_.Views()) {
        Html::Document& doc = view->GetDocument();
        const Ui::WindowId w = Ui::WindowId(view->Window());
        const bool mirrored = w && stacking_.Contains(w) && !seen.count(w);
        if (!mirrored) {
            doc.ClearPatches();
            continue;
        }
        seen[w] = view;
        auto patches = doc.TakePatches();
        const auto before = views_.find(w);
        bool resync = before == views_.end() || before->second != view;
        for (const Html::Patch& p : patches) {
            const bool scroll = p.kind == Html::Patch::Kind::ScrollIntoView;
            if (resync && !scroll)
                continue;
            auto wire = EncodePatch(p, doc, resync);
            if (!wire)
                continue;
            const char kind = (*wire)[2];
            const char kind2 = (*wire)[3];
            // "sv" is the only two-letter kind; it never coalesces.
            const char key = kind2 == '"' ? kind : 'x';
            for (auto& [sid, s] : sessions_) {
                if (resync || s->whole.count(w)) {
                    if (scroll)
                        s->scrolls[w].emplace_back(p.node, *wire);
                    continue;
                }
                auto& part = s.get() == effectOf ? s->effect : s->effect.empty() ? s->queues : s->after;
                part[w].Add(key, p.node, p.name, *wire);
            }
        }
        if (resync)
            for (auto& [sid, s] : sessions_) {
                s->whole.insert(w);
                s->Forget(w);
            }
    }
    views_ = std::move(seen);
    for (auto& [sid, s] : sessions_) {
        for (auto* part : {&s->queues, &s->effect, &s->after})
            std::erase_if(*part, [&](const auto& q) { return !views_.count(q.first) || q.second.Empty(); });
        if (s->effect.empty() && !s->after.empty())
            Fold(*s);
        std::erase_if(s->whole, [&](Ui::WindowId w) { return !views_.count(w); });
        std::erase_if(s->scrolls, [&](const auto& r) { return !s->whole.count(r.first); });
        if (s->QueuedBytes() > kMaxQueuedBytes) {
            s->queues.clear();
            s->effect.clear();
            s->after.clear();
            for (const auto& [w, v] : views_)
                s->whole.insert(w);
        }
    }
}

// Back into one queue, in order: before the input, its effect, after it.
void Desktop::Fold(Session& s)
{
    for (auto* part : {&s.effect, &s.after}) {
        for (auto& [w, q] : *part)
            if (!s.whole.count(w))
                s.queues[w].AddAll(q);
        part->clear();
    }
}

bool Desktop::EffectGoesAhead(const Session& s) const
{
    if (!s.whole.empty())
        return false;
    for (const auto& [w, q] : s.effect) {
        auto before = s.queues.find(w);
        if (q.Structural() || (before != s.queues.end() && !before->second.CanGoBehind(q)))
            return false;
    }
    return true;
}

void Desktop::Flush(Session& s)
{
    if (!s.ready)
        return;
    // The input's effect alone, and what changed before and after it next;
    // or all of it in order.
    const bool ahead = !s.effect.empty() && !s.overtaken && EffectGoesAhead(s);
    if (!ahead)
        Fold(s);
    auto& queues = ahead ? s.effect : s.queues;
    const bool windowsChanged = s.sentWindows != windowsJson_;
    bool patches = false;
    for (const auto& [w, q] : queues)
        patches |= !q.Empty();
    if (!windowsChanged && !patches && s.whole.empty() && s.beeps.empty())
        return;
    std::string out = "{\"t\":\"batch\",\"ack\":" + std::to_string(s.ack) + ",\"in\":" + std::to_string(s.inputs);
    if (s.again)
        out += ",\"again\":true";
    s.again = false;
    s.last.valid = true;
    s.last.windowsBefore = s.sentWindows;
    s.last.whole = s.whole;
    s.last.scrolls.clear();
    s.last.beeps = s.beeps;
    s.last.overtaken = !ahead && s.overtaken;
    if (!ahead)
        s.overtaken = false;
    if (windowsChanged) {
        out += ",\"win\":" + windowsJson_;
        s.sentWindows = windowsJson_;
        for (Ui::WindowId w : stacking_.Order())
            s.known.insert(w);
    }
    out += ",\"docs\":[";
    bool first = true;
    for (Ui::WindowId w : s.whole) {
        if (!first)
            out += ',';
        first = false;
        out += DocumentJson(w);
        s.queues.erase(w);
        if (auto it = s.scrolls.find(w); it != s.scrolls.end()) {
            for (const auto& [node, wire] : it->second)
                s.queues[w].Add('x', node, {}, wire);
            s.last.scrolls[w] = std::move(it->second);
            s.scrolls.erase(it);
        }
    }
    s.whole.clear();
    out += "],\"p\":[";
    first = true;
    s.last.queues = std::move(queues);
    queues.clear();
    if (ahead) {
        for (auto& [w, q] : s.last.queues)
            if (auto before = s.queues.find(w); before != s.queues.end())
                before->second.DropRepeatedIn(q);
        for (const auto& [w, q] : s.queues)
            s.overtaken |= !q.Empty();
        for (auto& [w, q] : s.after)
            s.queues[w].AddAll(q);
        s.after.clear();
    }
    for (const auto& [w, q] : s.last.queues) {
        if (q.Empty())
            continue;
        if (!first)
            out += ',';
        first = false;
        stats_.patches += q.Size();
        out += '[' + std::to_string(w) + ',';
        q.AppendTo(out);
        out += ']';
    }
    out += ']';
    if (!s.beeps.empty()) {
        out += ",\"beep\":[";
        for (std::size_t i = 0; i < s.beeps.size(); ++i) {
            if (i)
                out += ',';
            out += std::to_string(s.beeps[i]);
        }
        out += ']';
        s.beeps.clear();
    }
    out += '}';
    s.ready = false;
    ++stats_.batches;
    stats_.bytes += out.size();
    s.send(std::make_shared<const std::string>(std::move(out)));
}

void Desktop::Resend(Session& s)
{
    if (!s.last.valid)
        return;
    // The last batch goes first, and what changed since coalesces into it.
    for (auto& [w, q] : s.last.queues) {
        if (!views_.count(w) || s.whole.count(w))
            continue;
        auto it = s.queues.find(w);
        if (it != s.queues.end())
            q.AddAll(it->second);
        s.queues[w] = std::move(q);
    }
    for (Ui::WindowId w : s.last.whole)
        if (views_.count(w)) {
            s.whole.insert(w);
            s.Forget(w);
            if (auto it = s.last.scrolls.find(w); it != s.last.scrolls.end()) {
                auto& scrolls = s.scrolls[w];
                scrolls.insert(scrolls.begin(), it->second.begin(), it->second.end());
            }
        }
    s.sentWindows = std::move(s.last.windowsBefore);
    s.overtaken |= s.last.overtaken;
    s.last.beeps.insert(s.last.beeps.end(), s.beeps.begin(), s.beeps.end());
    s.beeps = std::move(s.last.beeps);
    s.last = {};
    s.again = true;
}

void Desktop::Tick()
{
    Collect();
    for (auto& [id, s] : sessions_)
        Flush(*s);
}

void Desktop::Beep(int kind)
{
    for (auto& [id, s] : sessions_)
        s->beeps.push_back(kind);
}

std::optional<Ui::Size> Desktop::MeasuredMinSize(Ui::WindowId id) const
{
    auto it = measured_.find(id);
    if (it == measured_.end())
        return std::nullopt;
    return it->second;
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
        if (!k || !k->is_string() || !ReadInt(o, "px", -100000, 100000, px) ||
            !ReadInt(o, "py", -100000, 100000, py) || !ReadInt(o, "b", 0, 2, button)) {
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
                isButton = tag == "button" || (tag == "input" && (type == "button" || type == "submit" || type == "reset"));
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
