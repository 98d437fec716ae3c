#include "Platform/Html/Element.h"

#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Events.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/Selector.h"
#include "Platform/Html/Value.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/ErrorReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace Platform::Html {

using Detail::Node;

Element::Element(Node* node) : node_(node)
{
    Detail::AddUse(node_);
}
Element::Element(const Element& o) : node_(o.node_)
{
    Detail::AddUse(node_);
}

Element& Element::operator=(const Element& o)
{
    if (node_ != o.node_) {
        Detail::AddUse(o.node_);
        Detail::ReleaseUse(node_);
        node_ = o.node_;
    }
    return *this;
}

Element& Element::operator=(Element&& o) noexcept
{
    if (this != &o) {
        Detail::ReleaseUse(node_);
        node_ = o.node_;
        o.node_ = nullptr;
    }
    return *this;
}

Element::~Element()
{
    Detail::ReleaseUse(node_);
}

Element Element::Create(std::string_view tag, std::string_view text)
{
    Element e(Detail::NewElement(tag));
    if (!text.empty()) {
        Detail::AppendNode(e.node_, Detail::NewText(text));
    }
    return e;
}

std::string Element::Tag() const
{
    return node_ ? node_->tag : std::string();
}
Document* Element::GetDocument() const
{
    return node_ ? node_->doc : nullptr;
}

View* Element::GetView() const
{
    Document* d = GetDocument();
    return d ? View::FromDocument(*d) : nullptr;
}

std::uint64_t Element::Window() const
{
    View* v = GetView();
    return v ? v->Window() : 0;
}

std::uint64_t Element::Id() const
{
    return node_ ? node_->id : 0;
}

// ---- attributes -------------------------------------------------------------

std::optional<std::string> Element::GetAttribute(std::string_view name) const
{
    if (!node_)
        return std::nullopt;
    if (const auto* a = node_->FindAttr(name))
        return a->value;
    return std::nullopt;
}

std::string Element::Attribute(std::string_view name, std::string_view fallback) const
{
    auto v = GetAttribute(name);
    return v ? *v : std::string(fallback);
}

bool Element::HasAttribute(std::string_view name) const
{
    return node_ && node_->FindAttr(name);
}

void Element::SetAttribute(std::string_view name, std::string_view value)
{
    if (!node_ || !node_->IsElement())
        return;
    if (auto* a = node_->FindAttr(name)) {
        if (a->value == value)
            return;
        a->value = std::string(value);
    } else {
        node_->attrs.push_back({Detail::LowerAscii(name), std::string(value)});
    }
    if (Document* d = node_->doc) {
        Patch p;
        p.kind = Patch::Kind::Attribute;
        p.node = node_->id;
        p.name = Detail::LowerAscii(name);
        p.text = std::string(value);
        d->Record(std::move(p));
    }
}

void Element::RemoveAttribute(std::string_view name)
{
    if (!node_)
        return;
    auto it = std::find_if(node_->attrs.begin(), node_->attrs.end(),
                           [&](const Detail::Attr& a) { return Detail::EqualsNoCase(a.name, name); });
    if (it == node_->attrs.end())
        return;
    node_->attrs.erase(it);
    if (Document* d = node_->doc) {
        Patch p;
        p.kind = Patch::Kind::Attribute;
        p.node = node_->id;
        p.name = Detail::LowerAscii(name);
        d->Record(std::move(p));
    }
}

std::size_t Element::AttributeCount() const
{
    return node_ ? node_->attrs.size() : 0;
}
std::string Element::AttributeName(std::size_t i) const
{
    return node_ && i < node_->attrs.size() ? node_->attrs[i].name : std::string();
}
std::string Element::AttributeValue(std::size_t i) const
{
    return node_ && i < node_->attrs.size() ? node_->attrs[i].value : std::string();
}

// ---- text and HTML ----------------------------------------------------------

namespace {

// Takes every child out, telling the document about connected elements.
void ClearContent(Node* n)
{
    if (Document* d = n->doc) {
        std::vector<Element> kids;
        for (Node* c : n->elems)
            kids.emplace_back(c);
        for (auto& k : kids)
            d->Disconnect(k.Raw());
    }
    Detail::RemoveAllChildren(n);
}

enum class Control { None, Text, Number, Check, Select, Button };

Control ControlOf(const Node* n)
{
    if (n->tag == "textarea")
        return Control::Text;
    if (n->tag == "select")
        return Control::Select;
    if (n->tag != "input")
        return Control::None;
    const auto* t = n->FindAttr("type");
    const std::string type = t ? Detail::LowerAscii(t->value) : std::string("text");
    if (type == "checkbox" || type == "radio")
        return Control::Check;
    if (type == "number" || type == "integer" || type == "decimal")
        return Control::Number;
    if (type == "button" || type == "submit" || type == "reset" || type == "image")
        return Control::Button;
    return Control::Text;
}

Value ParseNumber(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (s.empty())
        return {};
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return {};
    if (std::floor(d) == d && std::fabs(d) <= 2147483647.0)
        return Value(int(d));
    return Value(d);
}

void RecordValue(Node* n, const Value& v)
{
    if (Document* d = n->doc) {
        Patch p;
        p.kind = Patch::Kind::Value;
        p.node = n->id;
        p.value = v;
        d->Record(std::move(p));
    }
}

std::string OptionValue(const Node* o)
{
    if (const auto* a = o->FindAttr("value"))
        return a->value;
    std::string t;
    Detail::AppendText(o, t);
    return t;
}

void CollectOptions(Node* n, std::vector<Node*>& out)
{
    for (Node* c : n->elems) {
        if (c->tag == "option")
            out.push_back(c);
        else
            CollectOptions(c, out);
    }
}

}  // namespace

std::string Element::Text() const
{
    std::string s;
    if (node_)
        Detail::AppendText(node_, s);
    return s;
}

void Element::SetText(std::string_view text)
{
    if (!node_ || !node_->IsElement())
        return;
    ClearContent(node_);
    if (!text.empty()) {
        Node* t = Detail::NewText(text);
        Detail::AppendNode(node_, t);
        t->doc = node_->doc;
    }
    if (Document* d = node_->doc) {
        Patch p;
        p.kind = Patch::Kind::Text;
        p.node = node_->id;
        p.text = std::string(text);
        d->Record(std::move(p));
    }
}

std::string Element::InnerHtml() const
{
    std::string s;
    if (node_)
        Detail::SerializeChildren(node_, s);
    return s;
}

std::string Element::OuterHtml() const
{
    std::string s;
    if (node_)
        Detail::Serialize(node_, s);
    return s;
}

void Element::SetInnerHtml(std::string_view html)
{
    if (!node_ || !node_->IsElement())
        return;
    auto nodes = Detail::ParseFragment(html, node_->tag);
    ClearContent(node_);
    for (Node* c : nodes) {
        Detail::AppendNode(node_, c);
        Detail::ReleaseUse(c);
    }
    if (Document* d = node_->doc) {
        for (Node* c : node_->nodes)
            d->Connect(c);
        Patch p;
        p.kind = Patch::Kind::Content;
        p.node = node_->id;
        p.text = InnerHtml();
        for (Node* c : node_->elems)
            Detail::CollectIds(c, p.ids);
        d->Record(std::move(p));
        std::vector<Element> kids;
        for (Node* c : node_->elems)
            kids.emplace_back(c);
        for (auto& k : kids)
            if (k.Raw()->doc == d)
                d->NotifyConnected(k.Raw());
    }
}

// ---- value ------------------------------------------------------------------

Value Element::GetValue() const
{
    if (!node_)
        return {};
    switch (ControlOf(node_)) {
    case Control::Text:
        if (node_->value)
            return *node_->value;
        if (node_->tag == "textarea")
            return Value(Text());
        return Value(Attribute("value"));
    case Control::Number:
        if (node_->value)
            return *node_->value;
        return ParseNumber(Attribute("value"));
    case Control::Check: return Value((node_->state & State::Checked) != 0);
    case Control::Select: {
        std::vector<Node*> options;
        CollectOptions(node_, options);
        for (Node* o : options)
            if (o->state & State::Checked)
                return Value(OptionValue(o));
        return options.empty() ? Value() : Value(OptionValue(options.front()));
    }
    case Control::Button: return Value(Attribute("value"));
    case Control::None: break;
    }
    return Value(Text());
}

void Element::SetValue(const Value& v)
{
    if (!node_ || !node_->IsElement())
        return;
    switch (ControlOf(node_)) {
    case Control::Text: {
        Value s(v.ToString());
        if (node_->value && *node_->value == s)
            return;
        node_->value = std::make_unique<Value>(s);
        RecordValue(node_, s);
        return;
    }
    case Control::Number: {
        Value n = v.IsNumber() ? v : ParseNumber(v.ToString());
        if (node_->value && *node_->value == n)
            return;
        node_->value = std::make_unique<Value>(n);
        RecordValue(node_, n);
        return;
    }
    case Control::Check: {
        const bool on = v.IsBool() ? v.AsBool() : (v.IsNumber() ? v.AsFloat() != 0 : v.ToString() == "true");
        if (on)
            SetState(State::Checked);
        else
            SetState(0, State::Checked);
        return;
    }
    case Control::Select: {
        std::vector<Node*> options;
        CollectOptions(node_, options);
        const std::string want = v.ToString();
        Node* chosen = nullptr;
        for (Node* o : options)
            if (!chosen && OptionValue(o) == want)
                chosen = o;
        for (Node* o : options) {
            Element oe(o);
            if (o == chosen)
                oe.SetState(State::Checked);
            else
                oe.SetState(0, State::Checked);
        }
        return;
    }
    case Control::Button: SetAttribute("value", v.ToString()); return;
    case Control::None: break;
    }
    SetText(v.ToString());
}

// ---- state ------------------------------------------------------------------

std::uint32_t Element::GetState() const
{
    return node_ ? node_->state : 0;
}

void Element::SetState(std::uint32_t set, std::uint32_t clear)
{
    if (!node_)
        return;
    Document* d = node_->doc;
    if (d) {
        // One focus per document: the document moves it.
        if ((set & State::Focus) && !(node_->state & State::Focus))
            d->SetFocus(*this);
        else if ((clear & State::Focus) && (node_->state & State::Focus))
            d->SetFocus({});
        set &= ~State::Focus;
        clear &= ~State::Focus;
    }
    const std::uint32_t old = node_->state;
    const std::uint32_t now = (old | set) & ~clear;
    if (now == old)
        return;
    node_->state = now;
    if (d) {
        Patch p;
        p.kind = Patch::Kind::State;
        p.node = node_->id;
        p.state = now;
        d->Record(std::move(p));
    }
}

// ---- tree -------------------------------------------------------------------

Element Element::Parent() const
{
    return Element(node_ ? node_->parent : nullptr);
}
std::size_t Element::ChildCount() const
{
    return node_ ? node_->elems.size() : 0;
}
Element Element::Child(std::size_t i) const
{
    return Element(node_ && i < node_->elems.size() ? node_->elems[i] : nullptr);
}
std::size_t Element::Index() const
{
    return node_ ? Detail::ElemPos(node_) : 0;
}

Element Element::Root() const
{
    Node* n = node_;
    while (n && n->parent)
        n = n->parent;
    return Element(n);
}

std::vector<Element> Element::Children() const
{
    std::vector<Element> r;
    if (!node_)
        return r;
    r.reserve(node_->elems.size());
    for (Node* c : node_->elems)
        r.emplace_back(c);
    return r;
}

void Element::Insert(const Element& child, std::size_t index)
{
    if (!node_ || !child.node_ || !node_->IsElement())
        return;
    for (Node* p = node_; p; p = p->parent)
        if (p == child.node_)
            throw std::invalid_argument("an element cannot be inserted into itself");
    Element keep(child);
    if (child.node_->parent)
        keep.Detach();
    Detail::InsertElementAt(node_, child.node_, index);
    // A row added to a table that pages see through a row window is on no
    // page yet (OffPage.h): its HTML is not written, as no page takes it
    // from this patch.
    const bool offPage = node_->rowsStartOffPage;
    if (offPage)
        child.node_->offPage = true;
    if (Document* d = node_->doc) {
        d->Connect(child.node_);
        Patch p;
        p.kind = Patch::Kind::Inserted;
        p.node = node_->id;
        p.index = Detail::ElemPos(child.node_);
        if (!offPage)
            p.text = child.OuterHtml();
        Detail::CollectIds(child.node_, p.ids);
        d->Record(std::move(p));
        d->NotifyConnected(child.node_);
    }
}

void Element::Append(const Element& child)
{
    Insert(child, static_cast<std::size_t>(-1));
}

void Element::Detach()
{
    if (!node_ || !node_->parent)
        return;
    Element keep(*this);
    if (Document* d = node_->doc) {
        if (node_ == d->Root().Raw())
            return;  // the root stays
        Patch p;
        p.kind = Patch::Kind::Detached;
        p.node = node_->id;
        d->Record(std::move(p));
        d->Disconnect(node_);
    }
    Detail::RemoveFromParent(node_);
}

namespace {

// Stable bottom-up merge sort of positions. Every index it touches stays in
// range whatever the comparator answers, so a comparator that is not a strict
// weak order (a script's) gives some order, never a stray read.
template <typename Less>
void StableSortPositions(std::vector<std::uint32_t>& order, const Less& less)
{
    const std::size_t n = order.size();
    std::vector<std::uint32_t> buffer(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                buffer[out++] = less(order[b], order[a]) ? order[b++] : order[a++];
            while (a < mid)
                buffer[out++] = order[a++];
            while (b < hi)
                buffer[out++] = order[b++];
        }
        order.swap(buffer);
    }
}

}  // namespace

void Element::SortChildren(std::size_t first, std::size_t last,
                           const std::function<int(const Element& a, const Element& b)>& comparator)
{
    if (!node_)
        return;
    const Element keep(*this);  // the comparator may drop the caller's handle
    Node* const parent = keep.Raw();
    auto& elems = parent->elems;
    last = std::min(last, elems.size());
    if (first + 1 >= last)
        return;
    // The comparator runs on a snapshot held by handles: whatever it does to
    // the tree, the elements it is handed stay alive.
    std::vector<Element> items;
    items.reserve(last - first);
    for (std::size_t i = first; i < last; ++i)
        items.emplace_back(elems[i]);
    std::vector<std::uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    StableSortPositions(order, [&](std::uint32_t a, std::uint32_t b) { return comparator(items[a], items[b]) < 0; });
    // A comparator that inserted, detached or moved children so that the
    // range no longer holds the snapshot, in its order, leaves a range that
    // the sorted order does not describe: refuse it and keep the tree as the
    // comparator left it.
    bool unchanged = first + items.size() <= elems.size();
    for (std::size_t k = 0; unchanged && k < items.size(); ++k)
        unchanged = elems[first + k] == items[k].Raw();
    if (!unchanged)
        throw std::logic_error("the children changed while they were sorted; the sort is refused");
    bool moved = false;
    for (std::size_t k = 0; k < order.size(); ++k)
        moved |= order[k] != k;
    if (!moved)
        return;
    // The children keep the node slots that the range occupied; only their
    // order among those slots changes.
    std::vector<std::uint32_t> slots;
    slots.reserve(order.size());
    for (std::size_t i = 0, e = 0; i < parent->nodes.size() && e < last; ++i) {
        if (!parent->nodes[i]->IsElement())
            continue;
        if (e >= first)
            slots.push_back(std::uint32_t(i));
        ++e;
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        Node* n = items[order[k]].Raw();
        elems[first + k] = n;
        n->elemPos = std::uint32_t(first + k);
        parent->nodes[slots[k]] = n;
        n->nodePos = slots[k];
    }
    if (Document* d = parent->doc) {
        Patch p;
        p.kind = Patch::Kind::Moved;
        p.node = parent->id;
        p.index = first;
        p.order = std::move(order);
        d->Record(std::move(p));
    }
}

void Element::Update()
{
    if (node_ && node_->doc) {
        Patch p;
        p.kind = Patch::Kind::Update;
        p.node = node_->id;
        node_->doc->Record(std::move(p));
    }
}

void Element::ScrollIntoView()
{
    if (node_ && node_->doc) {
        Patch p;
        p.kind = Patch::Kind::ScrollIntoView;
        p.node = node_->id;
        node_->doc->Record(std::move(p));
    }
}

// ---- selectors --------------------------------------------------------------

namespace {
void SelectInto(const Node* n, const Selector& s, std::vector<Element>& out, bool firstOnly)
{
    for (Node* c : n->elems) {
        if (s.Matches(c)) {
            out.emplace_back(c);
            if (firstOnly)
                return;
        }
        SelectInto(c, s, out, firstOnly);
        if (firstOnly && !out.empty())
            return;
    }
}
}  // namespace

std::vector<Element> Element::SelectAll(std::string_view selector) const
{
    auto s = Selector::Compile(selector);
    std::vector<Element> out;
    if (node_)
        SelectInto(node_, *s, out, false);
    return out;
}

Element Element::Select(std::string_view selector) const
{
    auto s = Selector::Compile(selector);
    std::vector<Element> out;
    if (node_)
        SelectInto(node_, *s, out, true);
    return out.empty() ? Element() : out.front();
}

bool Element::Matches(std::string_view selector) const
{
    return Selector::Compile(selector)->Matches(node_);
}

Element Element::SelectParent(std::string_view selector) const
{
    auto s = Selector::Compile(selector);
    for (Node* n = node_; n; n = n->parent)
        if (s->Matches(n))
            return Element(n);
    return {};
}

// ---- handlers and events ----------------------------------------------------

void Element::AttachHandler(std::shared_ptr<EventHandler> handler)
{
    if (!node_ || !handler)
        return;
    node_->handlers.push_back(handler);
    handler->Attached(*this);
}

void Element::DetachHandler(const EventHandler* handler)
{
    if (!node_)
        return;
    auto it =
        std::find_if(node_->handlers.begin(), node_->handlers.end(), [&](const auto& h) { return h.get() == handler; });
    if (it == node_->handlers.end())
        return;
    auto h = *it;
    node_->handlers.erase(it);
    h->Detached(*this);
}

std::vector<std::shared_ptr<EventHandler>> Element::Handlers() const
{
    return node_ ? node_->handlers : std::vector<std::shared_ptr<EventHandler>>{};
}

bool Element::SendEvent(std::uint32_t cmd, const Element& source, std::uint64_t reason)
{
    Document* d = GetDocument();
    if (!d)
        return false;
    Event e;
    e.kind = Event::Kind::Behavior;
    e.cmd = cmd;
    e.target = *this;
    e.source = source ? source : *this;
    e.reason = reason;
    return d->Dispatch(e);
}

void Element::PostEvent(std::uint32_t cmd, const Element& source, std::uint64_t reason)
{
    Document* d = GetDocument();
    if (!d)
        return;
    const std::uint64_t serial = d->Serial();
    d->Post([self = *this, source, cmd, reason, serial]() mutable {
        Document* doc = self.GetDocument();
        if (doc && doc->Serial() == serial)
            self.SendEvent(cmd, source, reason);
    });
}

bool Element::CallBehaviorMethod(std::uint32_t method)
{
    if (!node_)
        return false;
    auto handlers = node_->handlers;
    for (auto& h : handlers) {
        if (!(h->Subscription() & Group::MethodCall))
            continue;
        try {
            if (h->OnMethodCall(*this, method))
                return true;
        } catch (...) {
            Ui::ReportCurrentException("Html/Behavior");
        }
    }
    if (method == Method::DoClick) {
        Document* d = GetDocument();
        if (!d || (GetState() & State::Disabled))
            return false;
        d->Click(*this);
        return true;
    }
    return false;
}

bool Element::Click()
{
    return CallBehaviorMethod(Method::DoClick);
}

std::optional<Value> Element::CallBehaviorScriptMethod(std::string_view name, const std::vector<Value>& args)
{
    if (!node_)
        return std::nullopt;
    auto handlers = node_->handlers;
    const std::string n(name);
    for (auto& h : handlers) {
        if (!(h->Subscription() & Group::ScriptCall))
            continue;
        Value result;
        if (h->OnScriptCall(*this, n, args, result))
            return result;
    }
    return std::nullopt;
}

std::optional<Value> Element::CallScriptMethod(std::string_view name, const std::vector<Value>& args)
{
    View* v = GetView();
    if (!v)
        return std::nullopt;
    return v->GetEngine().GetMachine().CallMethod(Value(*this), name, args);
}

bool Element::HasScriptMethod(std::string_view name) const
{
    View* v = GetView();
    return v && v->GetEngine().GetMachine().HasMethod(Value(*this), name);
}

}  // namespace Platform::Html
