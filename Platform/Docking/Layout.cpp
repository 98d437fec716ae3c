#include "Platform/Docking/Layout.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <set>

namespace Platform::Docking {

namespace {

constexpr int kVersion = 1;
constexpr std::size_t kMaxText = 4 * 1024 * 1024;
constexpr int kMaxDepth = 256;  // elements; a docked pane item lies kMaxNesting + 3 deep at most
static_assert(kMaxNesting + 3 <= kMaxDepth);
constexpr int kMaxCoordinate = 1000000;
constexpr int kMinZoomPercent = 25;
constexpr int kMaxZoomPercent = 500;

// ---- writing --------------------------------------------------------------

void AppendEscaped(std::string& out, std::string_view s)
{
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c;
        }
    }
}

void Attr(std::string& out, const char* name, int value)
{
    out += ' ';
    out += name;
    out += "=\"" + std::to_string(value) + '"';
}

void WriteNode(std::string& out, const Node& n)
{
    switch (n.kind) {
    case Node::Kind::Client:
        out += "<Client";
        Attr(out, "size", n.size);
        out += "/>";
        return;
    case Node::Kind::Tabs:
        out += "<Tabs";
        Attr(out, "size", n.size);
        Attr(out, "selected", n.selected);
        out += '>';
        for (int id : n.panes) {
            out += "<Item";
            Attr(out, "id", id);
            out += "/>";
        }
        out += "</Tabs>";
        return;
    case Node::Kind::Split:
        out += "<Split";
        Attr(out, "size", n.size);
        Attr(out, "vertical", n.vertical ? 1 : 0);
        out += '>';
        for (const Node& c : n.children)
            WriteNode(out, c);
        out += "</Split>";
        return;
    }
}

// ---- reading --------------------------------------------------------------

struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<std::unique_ptr<Element>> children;
    int line = 1;
};

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::unique_ptr<Element> Document()
    {
        SkipSpace();
        if (s_.substr(i_, 5) == "<?xml") {
            const auto end = s_.find("?>", i_);
            if (end == std::string_view::npos)
                Fail("unterminated XML declaration");
            i_ = end + 2;
        }
        SkipSpace();
        if (i_ >= s_.size() || s_[i_] != '<')
            Fail("not a docking layout (no element)");
        auto root = ReadElement(0);
        SkipSpace();
        if (i_ != s_.size())
            Fail("text after the layout");
        return root;
    }

    [[noreturn]] void Fail(const std::string& why) const
    {
        throw LayoutError("line " + std::to_string(line_) + ": " + why);
    }

private:
    void SkipSpace()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) {
            if (s_[i_] == '\n')
                ++line_;
            ++i_;
        }
    }
    static bool NameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }
    std::string Name()
    {
        const std::size_t start = i_;
        while (i_ < s_.size() && NameChar(s_[i_]))
            ++i_;
        if (start == i_)
            Fail("a name was expected");
        return std::string(s_.substr(start, i_ - start));
    }
    void Expect(char c)
    {
        if (i_ >= s_.size() || s_[i_] != c)
            Fail(std::string("'") + c + "' was expected");
        ++i_;
    }
    std::string Value()
    {
        const char quote = i_ < s_.size() ? s_[i_] : 0;
        if (quote != '"' && quote != '\'')
            Fail("a quoted value was expected");
        ++i_;
        std::string out;
        while (true) {
            if (i_ >= s_.size())
                Fail("unterminated value");
            const char c = s_[i_++];
            if (c == quote)
                return out;
            if (c == '<')
                Fail("'<' inside a value");
            if (c == '\n')
                ++line_;
            if (c != '&') {
                out += c;
                continue;
            }
            const auto semi = s_.find(';', i_);
            if (semi == std::string_view::npos || semi - i_ > 10)
                Fail("bad character reference");
            const std::string_view ref = s_.substr(i_, semi - i_);
            i_ = semi + 1;
            if (ref == "amp")
                out += '&';
            else if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (ref.size() > 1 && ref[0] == '#') {
                unsigned code = 0;
                const bool hex = ref[1] == 'x';
                const auto digits = ref.substr(hex ? 2 : 1);
                auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
                if (ec != std::errc() || p != digits.data() + digits.size() || code == 0 || code > 0x10FFFF)
                    Fail("bad character reference");
                AppendUtf8(out, code);
            } else {
                Fail("unknown entity &" + std::string(ref) + ";");
            }
        }
    }
    static void AppendUtf8(std::string& out, unsigned c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    std::unique_ptr<Element> ReadElement(int depth)
    {
        if (depth > kMaxDepth)
            Fail("nested too deeply");
        auto el = std::make_unique<Element>();
        el->line = line_;
        Expect('<');
        el->name = Name();
        while (true) {
            SkipSpace();
            if (i_ >= s_.size())
                Fail("unterminated element <" + el->name + ">");
            if (s_[i_] == '/') {
                ++i_;
                Expect('>');
                return el;
            }
            if (s_[i_] == '>') {
                ++i_;
                break;
            }
            std::string name = Name();
            SkipSpace();
            Expect('=');
            SkipSpace();
            for (const auto& [n, v] : el->attrs)
                if (n == name)
                    Fail("attribute " + name + " given twice");
            el->attrs.emplace_back(std::move(name), Value());
        }
        while (true) {
            SkipSpace();
            if (i_ >= s_.size())
                Fail("unterminated element <" + el->name + ">");
            if (s_.substr(i_, 2) == "</") {
                i_ += 2;
                if (Name() != el->name)
                    Fail("mismatched end of <" + el->name + ">");
                SkipSpace();
                Expect('>');
                return el;
            }
            if (s_[i_] != '<')
                Fail("unexpected text in <" + el->name + ">");
            el->children.push_back(ReadElement(depth + 1));
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int line_ = 1;
};

[[noreturn]] void Bad(const Element& el, const std::string& why)
{
    throw LayoutError("line " + std::to_string(el.line) + ": <" + el.name + "> " + why);
}

const std::string* Find(const Element& el, std::string_view name)
{
    for (const auto& [n, v] : el.attrs)
        if (n == name)
            return &v;
    return nullptr;
}

void OnlyAttrs(const Element& el, std::initializer_list<std::string_view> allowed)
{
    for (const auto& [n, v] : el.attrs) {
        bool ok = false;
        for (auto a : allowed)
            ok |= a == n;
        if (!ok)
            Bad(el, "has an unknown attribute " + n);
    }
}

int IntAttr(const Element& el, std::string_view name, int lo, int hi)
{
    const std::string* v = Find(el, name);
    if (!v)
        Bad(el, "lacks " + std::string(name));
    int out = 0;
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    if (ec != std::errc() || p != v->data() + v->size() || v->empty())
        Bad(el, std::string(name) + " is not a number: \"" + *v + "\"");
    if (out < lo || out > hi)
        Bad(el, std::string(name) + " is out of range: " + *v);
    return out;
}

// The stored zoom: a damaged one never costs the trader the layout.
int ZoomAttr(const Element& el)
{
    const std::string* v = Find(el, "zoom");
    if (!v)
        return 0;
    long long percent = 0;
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), percent);
    if (ec == std::errc::result_out_of_range && !v->empty())
        return (*v)[0] == '-' ? kMinZoomPercent : kMaxZoomPercent;
    if (ec != std::errc() || p != v->data() + v->size())
        return 0;
    return int(std::clamp<long long>(percent, kMinZoomPercent, kMaxZoomPercent));
}

struct Checker {
    std::map<int, const PaneState*> panes;
    std::set<int> placed;
    int clients = 0;

    Node ReadNode(const Element& el, bool docked)
    {
        Node n;
        if (el.name == "Client") {
            OnlyAttrs(el, {"size"});
            if (!docked)
                Bad(el, "belongs to the docked area only");
            if (!el.children.empty())
                Bad(el, "holds elements");
            ++clients;
            n.kind = Node::Kind::Client;
            n.size = IntAttr(el, "size", 0, kMaxExtent);
            return n;
        }
        if (el.name == "Tabs") {
            OnlyAttrs(el, {"size", "selected"});
            n.kind = Node::Kind::Tabs;
            n.size = IntAttr(el, "size", 0, kMaxExtent);
            n.selected = IntAttr(el, "selected", INT32_MIN, INT32_MAX);
            if (el.children.empty())
                Bad(el, "holds no pane");
            for (const auto& c : el.children) {
                if (c->name != "Item")
                    Bad(*c, "is not a pane item");
                OnlyAttrs(*c, {"id"});
                const int id = IntAttr(*c, "id", INT32_MIN, INT32_MAX);
                auto it = panes.find(id);
                if (it == panes.end())
                    Bad(*c, "names pane " + std::to_string(id) + ", which is not listed");
                if (it->second->closed)
                    Bad(*c, "places pane " + std::to_string(id) + ", which is closed");
                if (!placed.insert(id).second)
                    Bad(*c, "places pane " + std::to_string(id) + " a second time");
                n.panes.push_back(id);
            }
            bool found = false;
            for (int id : n.panes)
                found |= id == n.selected;
            if (!found)
                Bad(el, "selects a pane it does not hold");
            return n;
        }
        if (el.name == "Split") {
            OnlyAttrs(el, {"size", "vertical"});
            n.kind = Node::Kind::Split;
            n.size = IntAttr(el, "size", 0, kMaxExtent);
            n.vertical = IntAttr(el, "vertical", 0, 1) == 1;
            if (el.children.size() < 2)
                Bad(el, "splits fewer than two parts");
            for (const auto& c : el.children)
                n.children.push_back(ReadNode(*c, docked));
            return n;
        }
        Bad(el, "is not part of a docking layout");
    }
};

}  // namespace

Node Node::Tabs(int paneId, int size)
{
    Node n;
    n.kind = Kind::Tabs;
    n.panes = {paneId};
    n.selected = paneId;
    n.size = size;
    return n;
}

bool Node::Contains(int paneId) const
{
    if (kind == Kind::Tabs)
        return std::find(panes.begin(), panes.end(), paneId) != panes.end();
    for (const Node& c : children)
        if (c.Contains(paneId))
            return true;
    return false;
}

bool Node::HasClient() const
{
    if (kind == Kind::Client)
        return true;
    for (const Node& c : children)
        if (c.HasClient())
            return true;
    return false;
}

LayoutError::LayoutError(const std::string& why)
    : Automation::ComError(Automation::Result::InvalidArg, "Docking layout refused: " + why)
{}

std::string WriteLayout(const Layout& layout)
{
    std::string out = "<DockingLayout version=\"" + std::to_string(kVersion) + '"';
    if (layout.zoomPercent > 0)
        Attr(out, "zoom", layout.zoomPercent);
    out += ">\n<Panes>";
    for (const PaneState& p : layout.panes) {
        out += "<Pane";
        Attr(out, "id", p.id);
        out += " caption=\"";
        AppendEscaped(out, p.caption);
        out += '"';
        Attr(out, "width", p.size.width);
        Attr(out, "height", p.size.height);
        Attr(out, "minWidth", p.minSize.width);
        Attr(out, "minHeight", p.minSize.height);
        Attr(out, "maxWidth", p.maxSize.width);
        Attr(out, "maxHeight", p.maxSize.height);
        Attr(out, "closed", p.closed ? 1 : 0);
        out += "/>";
    }
    out += "</Panes>\n<Docked>";
    WriteNode(out, layout.docked);
    out += "</Docked>\n";
    for (const FloatingGroup& f : layout.floating) {
        out += "<Floating";
        Attr(out, "left", f.rect.left);
        Attr(out, "top", f.rect.top);
        Attr(out, "right", f.rect.right);
        Attr(out, "bottom", f.rect.bottom);
        out += '>';
        WriteNode(out, f.root);
        out += "</Floating>\n";
    }
    out += "</DockingLayout>\n";
    return out;
}

Layout ReadLayout(std::string_view text)
{
    if (text.size() > kMaxText)
        throw LayoutError("the text is too long");
    Reader reader(text);
    const auto root = reader.Document();
    if (root->name != "DockingLayout")
        Bad(*root, "is not a docking layout");
    OnlyAttrs(*root, {"version", "zoom"});
    const int version = IntAttr(*root, "version", INT32_MIN, INT32_MAX);
    if (version != kVersion)
        Bad(*root,
            "is of version " + std::to_string(version) + "; this program reads version " + std::to_string(kVersion));
    Layout out;
    out.floating.clear();
    out.zoomPercent = ZoomAttr(*root);
    Checker check;
    bool havePanes = false, haveDocked = false;
    for (const auto& part : root->children) {
        if (part->name == "Panes") {
            if (havePanes || haveDocked)
                Bad(*part, "is out of place");
            havePanes = true;
            OnlyAttrs(*part, {});
            for (const auto& p : part->children) {
                if (p->name != "Pane")
                    Bad(*p, "is not a pane");
                OnlyAttrs(
                    *p,
                    {"id", "caption", "width", "height", "minWidth", "minHeight", "maxWidth", "maxHeight", "closed"});
                PaneState s;
                s.id = IntAttr(*p, "id", INT32_MIN, INT32_MAX);
                const std::string* caption = Find(*p, "caption");
                if (!caption)
                    Bad(*p, "lacks caption");
                s.caption = *caption;
                s.size = {IntAttr(*p, "width", 0, kMaxExtent), IntAttr(*p, "height", 0, kMaxExtent)};
                s.minSize = {IntAttr(*p, "minWidth", 0, kMaxExtent), IntAttr(*p, "minHeight", 0, kMaxExtent)};
                s.maxSize = {IntAttr(*p, "maxWidth", 0, kMaxExtent), IntAttr(*p, "maxHeight", 0, kMaxExtent)};
                s.closed = IntAttr(*p, "closed", 0, 1) == 1;
                for (const PaneState& other : out.panes)
                    if (other.id == s.id)
                        Bad(*p, "repeats pane id " + std::to_string(s.id));
                out.panes.push_back(std::move(s));
            }
            for (const PaneState& s : out.panes)
                check.panes[s.id] = &s;
        } else if (part->name == "Docked") {
            if (!havePanes || haveDocked || !out.floating.empty())
                Bad(*part, "is out of place");
            haveDocked = true;
            OnlyAttrs(*part, {});
            if (part->children.size() != 1)
                Bad(*part, "must hold one arrangement");
            out.docked = check.ReadNode(*part->children[0], true);
            if (check.clients != 1)
                Bad(*part, "must hold the centre exactly once");
        } else if (part->name == "Floating") {
            if (!haveDocked)
                Bad(*part, "is out of place");
            OnlyAttrs(*part, {"left", "top", "right", "bottom"});
            FloatingGroup f;
            f.rect.left = IntAttr(*part, "left", -kMaxCoordinate, kMaxCoordinate);
            f.rect.top = IntAttr(*part, "top", -kMaxCoordinate, kMaxCoordinate);
            // No wider than a pane may be: its panes' sizes are written back.
            f.rect.right = IntAttr(*part, "right", f.rect.left + 1, std::min(kMaxCoordinate, f.rect.left + kMaxExtent));
            f.rect.bottom = IntAttr(*part, "bottom", f.rect.top + 1, std::min(kMaxCoordinate, f.rect.top + kMaxExtent));
            if (part->children.size() != 1)
                Bad(*part, "must hold one arrangement");
            f.root = check.ReadNode(*part->children[0], false);
            out.floating.push_back(std::move(f));
        } else {
            Bad(*part, "is not part of a docking layout");
        }
    }
    if (!haveDocked)
        Bad(*root, "lacks its docked area");
    for (const PaneState& s : out.panes)
        if (!s.closed && !check.placed.count(s.id))
            Bad(*root, "leaves open pane " + std::to_string(s.id) + " without a place");
    return out;
}

}  // namespace Platform::Docking
