#include "Platform/Html/Document.h"

#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Selector.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/UiLoop.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace Platform::Html {

using Detail::Node;

namespace {

constexpr const char* kDocumentSource = "Html/Events";

std::uint64_t NextSerial()
{
    static std::atomic<std::uint64_t> serial{1};
    return serial++;
}

bool Disabled(const Node* n)
{
    for (; n; n = n->parent)
        if (n->state & State::Disabled)
            return true;
    return false;
}

bool Focusable(const Node* n)
{
    const std::string& t = n->tag;
    if (t == "input" || t == "button" || t == "select" || t == "textarea" || t == "table")
        return true;
    if (t == "a" && n->FindAttr("href"))
        return true;
    return n->FindAttr("tabindex") != nullptr;
}

// A Shift click on a body row: the rows from the table's current row to the
// clicked one are checked, the others of its table section unchecked. Without
// a current row there is no range (false).
bool CheckRowRange(const Element& table, const Element& clicked)
{
    const Element section = clicked.Parent();
    std::vector<Element> rows;
    std::optional<std::size_t> anchor;
    std::optional<std::size_t> at;
    for (const Element& child : section.Children()) {
        if (child.Tag() != "tr" || !child.Select("td"))
            continue;
        if (child == clicked)
            at = rows.size();
        if (!anchor && child.HasState(State::Current))
            anchor = rows.size();
        rows.push_back(child);
    }
    if (!anchor || !at || clicked.SelectParent("table") != table)
        return false;
    const auto [first, last] = std::minmax(*anchor, *at);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i >= first && i <= last && i != *anchor)
            rows[i].SetState(State::Checked);
        else
            rows[i].SetState(0, State::Checked);
    }
    return true;
}

std::string InputType(const Node* n)
{
    const auto* a = n->FindAttr("type");
    return a ? Detail::LowerAscii(a->value) : std::string(n->tag == "input" ? "text" : "");
}

}  // namespace

Document::Document() : serial_(NextSerial())
{
    recording_ = false;  // the initial empty page is no change
    Clear();
    recording_ = true;
}

Document::~Document()
{
    COLVANE_DCHECK_UI_THREAD();
    focus_ = {};
    if (root_) {
        Disconnect(root_);
        Detail::ReleaseUse(root_);
        root_ = nullptr;
    }
}

void Document::SetRoot(Node* root)
{
    COLVANE_DCHECK_UI_THREAD();
    focus_ = {};
    if (root_) {
        Disconnect(root_);
        Detail::ReleaseUse(root_);
    }
    root_ = root;
    Connect(root_);
    Patch p;
    p.kind = Patch::Kind::Reset;
    Detail::Serialize(root_, *(p.text = std::string()));
    Detail::CollectIds(root_, p.ids);
    Record(std::move(p));
    NotifyConnected(root_);
}

void Document::LoadHtml(std::string_view html)
{
    SetRoot(Detail::ParsePage(html));
}

void Document::Clear()
{
    SetRoot(Detail::ParsePage(""));
}

Element Document::Root() const
{
    return Element(root_);
}

Element Document::Head() const
{
    for (Node* c : root_->elems)
        if (c->tag == "head")
            return Element(c);
    return {};
}

Element Document::Body() const
{
    for (Node* c : root_->elems)
        if (c->tag == "body")
            return Element(c);
    return {};
}

std::vector<Element> Document::SelectAll(std::string_view selector) const
{
    auto s = Selector::Compile(selector);
    std::vector<Element> out;
    if (s->Matches(root_))
        out.emplace_back(root_);
    auto rest = Root().SelectAll(selector);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Element Document::Select(std::string_view selector) const
{
    auto s = Selector::Compile(selector);
    if (s->Matches(root_))
        return Element(root_);
    return Root().Select(selector);
}

namespace {
Node* FindId(Node* n, std::uint64_t id)
{
    if (n->id == id)
        return n;
    for (Node* c : n->elems)
        if (Node* f = FindId(c, id))
            return f;
    return nullptr;
}
}  // namespace

Element Document::FindById(std::uint64_t id) const
{
    return id ? Element(FindId(root_, id)) : Element();
}

// ---- tree membership --------------------------------------------------------

void Document::Connect(Node* top)
{
    top->doc = this;
    if (top->IsElement() && (top->id == 0 || top->idSerial != serial_)) {
        top->id = nextId_++;
        top->idSerial = serial_;
    }
    for (Node* c : top->nodes)
        Connect(c);
}

void Document::NotifyConnected(Node* top)
{
    if (observer_ && top->IsElement())
        observer_->SubtreeConnected(Element(top));
}

void Document::Disconnect(Node* top)
{
    if (observer_ && top->IsElement() && top->doc == this)
        observer_->SubtreeDisconnecting(Element(top));
    if (focus_) {
        for (Node* n = focus_.Raw(); n; n = n->parent) {
            if (n == top) {
                focus_.Raw()->state &= ~State::Focus;
                focus_ = {};
                break;
            }
        }
    }
    struct Walk {
        static void Clear(Node* n)
        {
            n->doc = nullptr;
            for (Node* c : n->nodes)
                Clear(c);
        }
    };
    Walk::Clear(top);
}

// ---- focus ------------------------------------------------------------------

void Document::SetFocus(const Element& el)
{
    COLVANE_DCHECK_UI_THREAD();
    if (el && el.GetDocument() != this)
        return;
    if (focus_ == el)
        return;
    auto record = [this](Node* n) {
        Patch p;
        p.kind = Patch::Kind::State;
        p.node = n->id;
        p.state = n->state;
        Record(std::move(p));
    };
    Element lost = focus_;
    if (focus_) {
        focus_.Raw()->state &= ~State::Focus;
        record(focus_.Raw());
    }
    focus_ = el;
    if (focus_) {
        focus_.Raw()->state |= State::Focus;
        record(focus_.Raw());
    }
    // The field left commits what was typed into it.
    if (lost)
        lost.SendEvent(Behavior::FocusLost);
}

// ---- dispatch ---------------------------------------------------------------

bool Document::CallHandlers(const Element& el, Event& e)
{
    Node* n = el.Raw();
    const std::uint32_t group = e.kind == Event::Kind::Mouse ? Group::Mouse
        : e.kind == Event::Kind::Key                         ? Group::Key
                                                             : Group::Behavior;
    bool handled = false;
    if (!n->handlers.empty()) {
        auto handlers = n->handlers;  // handlers may detach themselves
        for (auto& h : handlers) {
            if (!(h->Subscription() & group))
                continue;
            bool r = false;
            try {
                r = h->OnEvent(el, e);
            } catch (...) {
                Ui::ReportCurrentException(kDocumentSource);
            }
            if (r) {
                if (e.sinking)
                    return true;
                handled = true;
                e.handled = true;
            }
        }
    }
    if (n->scriptListeners && observer_) {
        if (observer_->DispatchToScript(el, e)) {
            if (e.sinking)
                return true;
            handled = true;
            e.handled = true;
        }
    }
    return handled;
}

bool Document::CallWindowHandler(Event& e)
{
    if (!windowHandler_)
        return false;
    const std::uint32_t group = e.kind == Event::Kind::Mouse ? Group::Mouse
        : e.kind == Event::Kind::Key                         ? Group::Key
                                                             : Group::Behavior;
    if (!(windowHandler_->Subscription() & group))
        return false;
    try {
        return windowHandler_->OnEvent(Root(), e);
    } catch (...) {
        Ui::ReportCurrentException(kDocumentSource);
        return false;
    }
}

bool Document::Dispatch(Event& e)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!e.target || e.target.GetDocument() != this)
        return false;
    std::vector<Element> path;  // root first
    for (Node* n = e.target.Raw(); n; n = n->parent)
        path.emplace_back(n);
    std::reverse(path.begin(), path.end());

    e.sinking = true;
    e.handled = false;
    if (CallWindowHandler(e)) {
        e.handled = true;
        return true;
    }
    for (auto& el : path) {
        if (el.GetDocument() != this)
            continue;
        if (CallHandlers(el, e)) {
            e.handled = true;
            return true;
        }
    }
    e.sinking = false;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (it->GetDocument() != this)
            continue;
        if (CallHandlers(*it, e))
            e.handled = true;
    }
    if (CallWindowHandler(e))
        e.handled = true;
    return e.handled;
}

// ---- simulated input --------------------------------------------------------

bool Document::Click(const Element& el, std::uint32_t modifiers, const Value& data)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!el || el.GetDocument() != this || Disabled(el.Raw()))
        return false;
    for (Node* n = el.Raw(); n; n = n->parent) {
        if (Focusable(n)) {
            SetFocus(Element(n));
            break;
        }
    }
    Event m;
    m.kind = Event::Kind::Mouse;
    m.cmd = Mouse::Click;
    m.target = el;
    m.modifiers = modifiers;
    m.data = data;
    const bool handled = Dispatch(m);
    // Consumed while sinking: no default action. Handled while bubbling: the
    // default action still runs, as for a real control.
    if (handled && m.sinking)
        return true;
    return DefaultClick(el, modifiers) || handled;
}

bool Document::DefaultClick(const Element& el, std::uint32_t modifiers)
{
    if (el.GetDocument() != this)
        return false;
    // The nearest control or table cell decides.
    for (Node* n = el.Raw(); n; n = n->parent) {
        Element e(n);
        const std::string& tag = n->tag;
        const std::string type = InputType(n);
        if (tag == "input" && (type == "checkbox" || type == "radio")) {
            if (type == "checkbox") {
                e.SetValue(Value(!(n->state & State::Checked)));
            } else if (!(n->state & State::Checked)) {
                const auto name = e.Attribute("name");
                if (!name.empty())
                    for (auto& other : SelectAll("input[type=radio]"))
                        if (other != e && other.Attribute("name") == name)
                            other.SetState(0, State::Checked);
                e.SetState(State::Checked);
            }
            const bool a = e.SendEvent(Behavior::ButtonStateChanged);
            const bool b = e.SendEvent(Behavior::ButtonClick);
            return a || b;
        }
        if (tag == "button" || (tag == "input" && (type == "button" || type == "submit" || type == "reset")) ||
            (tag == "a" && n->FindAttr("href"))) {
            return e.SendEvent(tag == "a" ? Behavior::HyperlinkClick : Behavior::ButtonClick);
        }
        if (tag == "option") {
            Element select = e.SelectParent("select");
            if (!select)
                return false;
            select.SetValue(Value(e.Attribute("value", e.Text())));
            return select.SendEvent(Behavior::SelectSelectionChanged, e);
        }
        if (tag == "td" || tag == "th") {
            Element row = e.Parent();
            if (!row || row.Tag() != "tr")
                return false;
            Element table = row.SelectParent("table");
            if (!table)
                return false;
            const bool header = tag == "th" || row.Parent().Tag() == "thead";
            if (header)
                return table.SendEvent(Behavior::TableHeaderClick, e, e.Index());
            if (modifiers & Key::Control) {
                if (row.HasState(State::Checked))
                    row.SetState(0, State::Checked);
                else
                    row.SetState(State::Checked);
            } else if ((modifiers & Key::Shift) && CheckRowRange(table, row)) {
                // The current row stays where the range began.
            } else {
                // A plain click chooses the row alone.
                for (auto& other : table.SelectAll("tr:current, tr:checked"))
                    if (other != row && other.SelectParent("table") == table)
                        other.SetState(0, State::Current | State::Checked);
                row.SetState(State::Current, State::Checked);
            }
            return table.SendEvent(Behavior::TableRowClick, row, e.Index());
        }
        if (tag == "table")
            return false;
    }
    return false;
}

bool Document::DoubleClick(const Element& el, std::uint32_t modifiers, const Value& data)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!el || el.GetDocument() != this || Disabled(el.Raw()))
        return false;
    Event m;
    m.kind = Event::Kind::Mouse;
    m.cmd = Mouse::DoubleClick;
    m.target = el;
    m.modifiers = modifiers;
    m.data = data;
    bool handled = Dispatch(m);
    if (handled && m.sinking)
        return true;
    Element cell = el.SelectParent("td,th");
    if (cell && cell.Tag() == "td") {
        Element row = cell.Parent();
        Element table = row ? row.SelectParent("table") : Element();
        if (row && row.Tag() == "tr" && table && row.Parent().Tag() != "thead")
            handled = table.SendEvent(Behavior::TableRowDoubleClick, row, cell.Index()) || handled;
    }
    return handled;
}

bool Document::Pointer(const Element& el, std::uint32_t cmd, std::uint32_t modifiers, const Value& data)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!el || el.GetDocument() != this || Disabled(el.Raw()))
        return false;
    if (cmd != Mouse::Down && cmd != Mouse::Up && cmd != Mouse::Move && cmd != Mouse::Wheel)
        return false;
    Event m;
    m.kind = Event::Kind::Mouse;
    m.cmd = cmd;
    m.target = el;
    m.modifiers = modifiers;
    m.data = data;
    return Dispatch(m);
}

bool Document::DispatchKey(std::uint32_t cmd, std::uint32_t code, std::uint32_t modifiers)
{
    COLVANE_DCHECK_UI_THREAD();
    // A control disabled while it had the focus takes no keys: they go to the
    // document, as in a browser, so Escape and Enter still reach the window.
    Element target = focus_ && !Disabled(focus_.Raw()) ? focus_ : Root();
    if (Disabled(target.Raw()))
        return false;
    Event k;
    k.kind = Event::Kind::Key;
    k.cmd = cmd;
    k.target = target;
    k.keyCode = code;
    k.modifiers = modifiers;
    return Dispatch(k);
}

bool Document::KeyDown(std::uint32_t keyCode, std::uint32_t modifiers)
{
    return DispatchKey(Key::Down, keyCode, modifiers);
}
bool Document::KeyUp(std::uint32_t keyCode, std::uint32_t modifiers)
{
    return DispatchKey(Key::Up, keyCode, modifiers);
}
bool Document::KeyChar(std::uint32_t charCode, std::uint32_t modifiers)
{
    return DispatchKey(Key::Char, charCode, modifiers);
}

bool Document::UserInput(const Element& el, const Value& v)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!el || el.GetDocument() != this || Disabled(el.Raw()) || el.HasState(State::ReadOnly))
        return false;
    Element e(el);
    e.SetValue(v);
    // A choice is made whole; a text is typed a key at a time, and the form
    // decides when what is typed applies (Enter, Tab, leaving the field).
    return e.SendEvent(e.Tag() == "select" ? Behavior::SelectSelectionChanged : Behavior::EditValueChanging);
}

// ---- posting and patches ----------------------------------------------------

void Document::NoteFirstPatch()
{
    if (loop_ && loop_->IsUiThread())
        loop_->NoteChange();
}

bool Document::Post(std::function<void()> work)
{
    COLVANE_DCHECK_UI_THREAD();
    if (loop_)
        return loop_->Post(std::move(work));  // false once the loop is shut down
    Ui::ReportError(kDocumentSource, "posted work dropped: the document is not shown in a view");
    return false;
}

std::vector<Patch> Document::TakePatches()
{
    std::vector<Patch> out;
    out.swap(patches_);
    return out;
}

}  // namespace Platform::Html
