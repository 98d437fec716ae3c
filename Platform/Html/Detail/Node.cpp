#include "Platform/Html/Detail/Node.h"

#include "Platform/Html/Events.h"

#include <algorithm>

namespace Platform::Html::Detail {

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string LowerAscii(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}

const Attr* Node::FindAttr(std::string_view name) const
{
    for (const auto& a : attrs)
        if (EqualsNoCase(a.name, name))
            return &a;
    return nullptr;
}

Attr* Node::FindAttr(std::string_view name)
{
    for (auto& a : attrs)
        if (EqualsNoCase(a.name, name))
            return &a;
    return nullptr;
}

void AddUse(Node* n) noexcept
{
    if (n)
        ++n->uses;
}

void ReleaseUse(Node* n) noexcept
{
    if (!n || --n->uses > 0)
        return;
    for (Node* c : n->nodes) {
        c->parent = nullptr;
        ReleaseUse(c);
    }
    delete n;
}

Node* NewElement(std::string_view tag)
{
    auto* n = new Node;
    n->kind = Node::Kind::Element;
    n->tag = LowerAscii(tag);
    return n;
}

Node* NewText(std::string_view text)
{
    auto* n = new Node;
    n->kind = Node::Kind::Text;
    n->text = std::string(text);
    return n;
}

void Reindex(Node* parent)
{
    for (std::size_t i = 0; i < parent->nodes.size(); ++i)
        parent->nodes[i]->nodePos = std::uint32_t(i);
    for (std::size_t i = 0; i < parent->elems.size(); ++i)
        parent->elems[i]->elemPos = std::uint32_t(i);
}

void AppendNode(Node* parent, Node* child)
{
    child->parent = parent;
    AddUse(child);
    child->nodePos = std::uint32_t(parent->nodes.size());
    parent->nodes.push_back(child);
    if (child->IsElement()) {
        child->elemPos = std::uint32_t(parent->elems.size());
        parent->elems.push_back(child);
    }
}

namespace {

// Where child is in list: its hint when that still holds, else found and
// noted. Rows mostly come and go above it (a list that takes new rows at
// the top), so the search starts at the hint.
std::size_t Locate(const std::vector<Node*>& list, const Node* child, std::uint32_t& hint)
{
    if (hint < list.size() && list[hint] == child)
        return hint;
    const auto from = list.begin() + std::ptrdiff_t(std::min<std::size_t>(hint, list.size()));
    auto it = std::find(from, list.end(), child);
    if (it == list.end())
        it = std::find(list.begin(), from, child);
    hint = std::uint32_t(it - list.begin());
    return hint;
}

}  // namespace

std::size_t NodePos(const Node* n)
{
    return n->parent ? Locate(n->parent->nodes, n, n->nodePos) : 0;
}

std::size_t ElemPos(const Node* n)
{
    return n->parent && n->IsElement() ? Locate(n->parent->elems, n, n->elemPos) : 0;
}

void InsertElementAt(Node* parent, Node* child, std::size_t elemIndex)
{
    if (elemIndex >= parent->elems.size()) {
        AppendNode(parent, child);
        return;
    }
    // The children after it keep their old positions as hints: a list that
    // takes its rows at the top would otherwise renumber all of them each time.
    const std::size_t at = NodePos(parent->elems[elemIndex]);
    child->parent = parent;
    AddUse(child);
    parent->nodes.insert(parent->nodes.begin() + std::ptrdiff_t(at), child);
    parent->elems.insert(parent->elems.begin() + std::ptrdiff_t(elemIndex), child);
    child->nodePos = std::uint32_t(at);
    child->elemPos = std::uint32_t(elemIndex);
}

void RemoveFromParent(Node* child)
{
    Node* p = child->parent;
    if (!p)
        return;
    const std::size_t np = NodePos(child);
    p->nodes.erase(p->nodes.begin() + std::ptrdiff_t(np));
    if (child->IsElement()) {
        const std::size_t ep = ElemPos(child);
        p->elems.erase(p->elems.begin() + std::ptrdiff_t(ep));
    }
    child->parent = nullptr;
    ReleaseUse(child);
}

void RemoveAllChildren(Node* parent)
{
    auto nodes = std::move(parent->nodes);
    parent->nodes.clear();
    parent->elems.clear();
    for (Node* c : nodes) {
        c->parent = nullptr;
        ReleaseUse(c);
    }
}

void AppendText(const Node* n, std::string& out)
{
    if (n->kind == Node::Kind::Text) {
        out += n->text;
        return;
    }
    if (n->kind != Node::Kind::Element)
        return;
    for (const Node* c : n->nodes)
        AppendText(c, out);
}

namespace {

bool IsVoid(std::string_view tag)
{
    static constexpr std::string_view kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                 "input", "link", "meta", "param", "source", "track", "wbr"};
    return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

bool IsRawText(std::string_view tag)
{
    return tag == "script" || tag == "style";
}

void Escape(std::string_view s, bool attr, std::string& out)
{
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += attr ? "<" : "&lt;"; break;
        case '>': out += attr ? ">" : "&gt;"; break;
        case '"': out += attr ? "&quot;" : "\""; break;
        default: out += c;
        }
    }
}

}  // namespace

void SerializeChildren(const Node* n, std::string& out)
{
    const bool raw = IsRawText(n->tag);
    for (const Node* c : n->nodes) {
        if (c->kind == Node::Kind::Text) {
            if (raw)
                out += c->text;
            else
                Escape(c->text, false, out);
        } else {
            Serialize(c, out);
        }
    }
}

void Serialize(const Node* n, std::string& out)
{
    switch (n->kind) {
    case Node::Kind::Text: Escape(n->text, false, out); return;
    case Node::Kind::Comment:
        out += "<!--";
        out += n->text;
        out += "-->";
        return;
    case Node::Kind::Element: break;
    }
    out += '<';
    out += n->tag;
    for (const auto& a : n->attrs) {
        out += ' ';
        out += a.name;
        out += "=\"";
        Escape(a.value, true, out);
        out += '"';
    }
    out += '>';
    if (IsVoid(n->tag))
        return;
    SerializeChildren(n, out);
    out += "</";
    out += n->tag;
    out += '>';
}

void CollectIds(const Node* n, std::vector<std::uint64_t>& out)
{
    if (!n->IsElement())
        return;
    out.push_back(n->id);
    for (const Node* c : n->elems)
        CollectIds(c, out);
}

}  // namespace Platform::Html::Detail
