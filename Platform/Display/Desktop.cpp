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

// A page that stops reading gets its documents whole again instead of an
// ever longer queue.
constexpr std::size_t kMaxQueuedBytes = 32 * 1024 * 1024;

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

Desktop::Desktop(Ui::WindowManager& windows, Html::Engine& engine)
    : windows_(windows), engine_(engine), stacking_(windows)
{}

Desktop::~Desktop()
{
    // Rows no page holds are left behind up to date.
    for (auto& [w, tables] : rowTables_)
        tables.Release();
}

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
    // The rows only this page held are off the page.
    const Session* gone = it->second.get();
    for (const auto& [w, windows] : gone->rows) {
        const auto tables = rowTables_.find(w);
        for (const auto& [id, window] : windows)
            if (const RowTables::Table* table = tables == rowTables_.end() ? nullptr : tables->second.Find(id))
                MarkRowsOffPage(*table, window.rows,
                                [&, w = w, id = id](std::uint64_t row) { return HeldByAPage(w, id, row, gone); });
    }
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
    windowsJson_ = stacking_.Json(wait_, Ui::Screen::Instance().Zoom());

    // Documents: every view's patches are taken, so none pile up.
    std::map<Ui::WindowId, Html::View*> seen;
    std::set<Ui::WindowId> hiddenNow;
    for (Html::View* view : engine_.Views()) {
        Html::Document& doc = view->GetDocument();
        const Ui::WindowId w = Ui::WindowId(view->Window());
        const bool mirrored = w && stacking_.Contains(w) && !seen.count(w);
        if (!mirrored) {
            doc.ClearPatches();
            continue;
        }
        seen[w] = view;
        // A window no page shows (a tab behind another in its group, a
        // window not shown yet) gets nothing: its changes wait coalesced,
        // and its tables' rows are let go of, so that the form does not
        // even write them. Shown again, it is brought up to date in the
        // batch that shows it: what waited, and its rows whole.
        const bool hidden = !windows_.IsVisible(w);
        if (hidden)
            hiddenNow.insert(w);
        else if (hidden_.count(w))
            ReleaseHeld(w);
        auto patches = doc.TakePatches();
        const auto before = views_.find(w);
        bool resync = before == views_.end() || before->second != view;
        const auto tablesAt = rowTables_.find(w);
        RowTables* tables = tablesAt == rowTables_.end() ? nullptr : &tablesAt->second;
        for (const Html::Patch& p : patches) {
            const bool scroll = p.kind == Html::Patch::Kind::ScrollIntoView;
            if (resync && !scroll)
                continue;
            if (!tables && p.kind == Html::Patch::Kind::Attribute && p.name == kRowWindowAttribute)
                tables = &rowTables_[w];
            const RowTables::Route route = tables ? tables->Classify(p, doc) : RowTables::Route{};
            using Route = RowTables::Route;
            if (route.kind == Route::Resync) {
                resync = true;
                continue;
            }
            if (route.kind == Route::Due || route.kind == Route::ScrollTo || route.kind == Route::Marked) {
                for (auto& [sid, s] : sessions_) {
                    RowWindow& window = s->rows[w][route.table];
                    if (route.kind == Route::Marked)
                        window = {};
                    window.due = true;
                    if (route.kind == Route::ScrollTo) {
                        window.scrollTo = route.row;
                        window.center = p.state != 0;
                    }
                }
                if (route.kind != Route::Marked)
                    continue;
            }
            // A change inside a row goes only to the pages that hold the row.
            const auto holds = [&](const Session& s) {
                if (route.kind != Route::Row)
                    return true;
                const auto windows = s.rows.find(w);
                if (windows == s.rows.end())
                    return false;
                const auto window = windows->second.find(route.table);
                return window != windows->second.end() && window->second.shown.count(route.row) != 0;
            };
            if (route.kind == Route::Row &&
                std::none_of(sessions_.begin(), sessions_.end(), [&](const auto& e) { return holds(*e.second); }))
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
                if (!holds(*s))
                    continue;
                auto& part = hidden ? s->held : PartFor(*s, s.get() == effectOf);
                part[w].Add(key, p.node, p.name, *wire);
            }
        }
        if (resync) {
            for (auto& [sid, s] : sessions_) {
                s->whole.insert(w);
                s->Forget(w);
            }
            RowTables found;
            found.Rescan(doc);
            if (auto old = rowTables_.find(w); old != rowTables_.end()) {
                // The tables the document no longer has are let go of.
                for (const auto& [id, table] : found.Tables())
                    old->second.Forget(id);
                old->second.Release();
            }
            if (found.Empty())
                rowTables_.erase(w);
            else
                rowTables_[w] = std::move(found);
        } else if (tables) {
            tables->Prune(doc);
        }
        // Once, as it is hidden: rows added meanwhile start off the page.
        if (hidden && !hidden_.count(w))
            LetRowsGo(w);
    }
    views_ = std::move(seen);
    hidden_ = std::move(hiddenNow);
    for (auto t = rowTables_.begin(); t != rowTables_.end();) {
        if (views_.count(t->first) && !t->second.Empty()) {
            ++t;
            continue;
        }
        // A document no longer mirrored has all its rows back.
        t->second.Release();
        t = rowTables_.erase(t);
    }
    for (auto& [sid, s] : sessions_) {
        for (auto* part : {&s->queues, &s->effect, &s->after})
            std::erase_if(*part, [&](const auto& q) { return !views_.count(q.first) || q.second.Empty(); });
        if (s->effect.empty() && !s->after.empty())
            Fold(*s);
        std::erase_if(s->held, [&](const auto& q) { return !hidden_.count(q.first) || q.second.Empty(); });
        std::erase_if(s->whole, [&](Ui::WindowId w) { return !views_.count(w); });
        for (auto r = s->rows.begin(); r != s->rows.end();) {
            const auto tables = rowTables_.find(r->first);
            if (tables == rowTables_.end()) {
                r = s->rows.erase(r);
                continue;
            }
            std::erase_if(r->second, [&](const auto& t) { return !tables->second.Find(t.first); });
            ++r;
        }
        std::erase_if(s->scrolls, [&](const auto& r) { return !s->whole.count(r.first); });
        if (s->QueuedBytes() > kMaxQueuedBytes) {
            s->queues.clear();
            s->effect.clear();
            s->after.clear();
            s->held.clear();
            for (const auto& [w, v] : views_)
                s->whole.insert(w);
        }
    }
}

std::map<Ui::WindowId, PatchQueue>& Desktop::PartFor(Session& s, bool effect)
{
    return effect ? s.effect : s.effect.empty() ? s.queues : s.after;
}

void Desktop::ReleaseHeld(Ui::WindowId w)
{
    for (auto& [sid, s] : sessions_) {
        const auto held = s->held.find(w);
        if (held == s->held.end())
            continue;
        // Made after everything queued for the window: behind it, in order.
        if (!s->whole.count(w))
            PartFor(*s, false)[w].AddAll(held->second);
        s->held.erase(held);
    }
}

void Desktop::LetRowsGo(Ui::WindowId w)
{
    const auto tables = rowTables_.find(w);
    if (tables == rowTables_.end())
        return;
    for (const auto& [id, table] : tables->second.Tables()) {
        // No page holds a row: the window is sent whole when it is shown.
        // Every row on a page is in a page's window: those go off.
        for (auto& [sid, s] : sessions_) {
            RowWindow& window = s->rows[w][id];
            MarkRowsOffPage(table, window.rows, [](std::uint64_t) { return false; });
            window.rows.clear();
            window.shown.clear();
            window.due = true;
        }
    }
}

bool Desktop::HeldByAPage(Ui::WindowId w, std::uint64_t table, std::uint64_t row, const Session* except) const
{
    return std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& e) {
        if (e.second.get() == except)
            return false;
        const auto windows = e.second->rows.find(w);
        if (windows == e.second->rows.end())
            return false;
        const auto held = windows->second.find(table);
        return held != windows->second.end() && held->second.shown.count(row) != 0;
    });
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
    // A window's rows go as they are when the batch leaves: the changes made
    // beside them before or after the input (a list's count) go with them,
    // or the page would show new rows with an old count for a frame.
    for (const auto* part : {&s.queues, &s.after})
        for (const auto& [w, q] : *part)
            if (!q.Empty() && RowWindowsDue(s, w))
                return false;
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
    if (!windowsChanged && !patches && s.whole.empty() && s.beeps.empty() && !RowWindowsDue(s))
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
        // The document carries no rows of its windowed tables: they follow
        // (with the row asked into view meanwhile).
        if (auto rows = s.rows.find(w); rows != s.rows.end())
            for (auto& [id, window] : rows->second) {
                RowWindow fresh;
                fresh.rows = std::move(window.rows);  // let go of unless the new window holds them
                fresh.first = window.first;
                fresh.count = window.count;
                fresh.scrollTo = window.scrollTo;
                fresh.center = window.center;
                window = std::move(fresh);
            }
        if (auto it = s.scrolls.find(w); it != s.scrolls.end()) {
            for (const auto& [node, wire] : it->second)
                s.queues[w].Add('x', node, {}, wire);
            s.last.scrolls[w] = std::move(it->second);
            s.scrolls.erase(it);
        }
    }
    s.whole.clear();
    SendRowWindows(s, queues);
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

bool Desktop::RowWindowsDue(const Session& s, std::optional<Ui::WindowId> only) const
{
    for (const auto& [w, tables] : rowTables_) {
        if ((only && w != *only) || hidden_.count(w))
            continue;
        const auto windows = s.rows.find(w);
        for (const auto& [id, table] : tables.Tables()) {
            if (windows == s.rows.end())
                return true;
            const auto window = windows->second.find(id);
            if (window == windows->second.end() || window->second.due || window->second.scrollTo)
                return true;
        }
    }
    return false;
}

void Desktop::SendRowWindows(Session& s, std::map<Ui::WindowId, PatchQueue>& queues)
{
    for (auto& [w, tables] : rowTables_) {
        if (hidden_.count(w))
            continue;
        for (const auto& [id, table] : tables.Tables()) {
            RowWindow& window = s.rows[w][id];
            if (!window.due && !window.scrollTo)
                continue;
            for (std::string& wire : RowWindowPatch(table, window))
                queues[w].Add('x', id, {}, std::move(wire));
            for (const Html::Element& row : window.sentWhole)
                tables.TrackRow(id, row);
            window.sentWhole.clear();
            // The rows this window let go of are off the page unless another
            // page holds them (rows that came meanwhile are off already).
            MarkRowsOffPage(table, window.letGo,
                            [&, w = w, id = id](std::uint64_t row) { return HeldByAPage(w, id, row); });
        }
    }
}

void Desktop::Resend(Session& s)
{
    if (!s.last.valid)
        return;
    // The last batch goes first, and what changed since coalesces into it.
    for (auto& [w, q] : s.last.queues) {
        if (!views_.count(w) || s.whole.count(w))
            continue;
        if (hidden_.count(w)) {
            // Hidden since: it waits with what changed after it.
            q.AddAll(s.held[w]);
            s.held[w] = std::move(q);
            continue;
        }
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

}  // namespace Platform::Display
