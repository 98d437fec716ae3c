#include "Platform/Display/Wire.h"

#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Value.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>

namespace Platform::Display {

bool ReadInt(const boost::json::object& o, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t& out)
{
    const boost::json::value* v = o.if_contains(key);
    if (!v)
        return false;
    if (v->is_int64()) {
        out = v->get_int64();
    } else if (v->is_uint64() && v->get_uint64() <= std::uint64_t(INT64_MAX)) {
        out = std::int64_t(v->get_uint64());
    } else if (v->is_double()) {
        // Checked before the conversion: a double outside the range of
        // int64 (1e300 from a hostile page) must not be converted at all.
        const double d = v->get_double();
        if (!(d >= -9.2e18 && d <= 9.2e18) || d != std::trunc(d))
            return false;
        out = std::int64_t(d);
    } else {
        return false;
    }
    return out >= lo && out <= hi;
}

using Html::Detail::Node;

namespace {

// The length of the well-formed UTF-8 character at the start of s (1 to 4),
// or 0 when s does not start with one (a stray or overlong byte sequence, a
// surrogate, a code beyond U+10FFFF, a sequence cut short).
std::size_t Utf8Length(std::string_view s)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    std::size_t more = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        more = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    if (s.size() <= more || b(1) < lo || b(1) > hi)
        return 0;
    for (std::size_t k = 2; k <= more; ++k)
        if ((b(k) & 0xC0) != 0x80)
            return 0;
    return more + 1;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s)
{
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // The page's socket closes on a text frame that is not UTF-8:
            // a byte that starts no character travels as U+FFFD.
            const std::size_t length = Utf8Length(s.substr(i));
            if (length == 0) {
                out += "\ufffd";
                ++i;
            } else {
                out.append(s.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void AppendJsonValue(std::string& out, const Html::Value& v)
{
    using T = Html::Value::Type;
    switch (v.GetType()) {
    case T::Undefined:
    case T::Null: out += "null"; return;
    case T::Bool: out += v.AsBool() ? "true" : "false"; return;
    case T::Int: out += std::to_string(v.AsInt()); return;
    case T::Float: {
        const double d = v.AsFloat();
        if (!std::isfinite(d)) {
            out += "null";
            return;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", d);
        out += buf;
        return;
    }
    default: AppendJsonString(out, v.ToString()); return;
    }
}

namespace {

bool HandlerAttribute(std::string_view name)
{
    return name.size() > 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N');
}

// A pass phrase field: what the user typed there stays in the page and goes
// to the program, never back; only its clearing travels.
bool SecretInput(const Node* n)
{
    if (!n || n->tag != "input")
        return false;
    for (const auto& a : n->attrs) {
        if (a.name == "type") {
            std::string type = a.value;
            for (char& c : type)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return type == "password";
        }
    }
    return false;
}

bool EmptyValue(const Html::Value& v)
{
    return v.IsNullOrUndefined() || (v.IsString() && v.ToString().empty());
}

// Ids come from the node itself (a live tree) or, for a tree parsed from a
// patch's HTML, from the patch's list in document order.
struct IdSource {
    const std::vector<std::uint64_t>* list = nullptr;
    std::size_t next = 0;
    bool exhausted = false;
    std::uint64_t Take(const Node* n)
    {
        if (!list)
            return n->id;
        if (next >= list->size()) {
            exhausted = true;
            return 0;
        }
        return (*list)[next++];
    }
};

void AppendNode(std::string& out, const Node* n, IdSource& ids)
{
    if (n->kind == Node::Kind::Text) {
        AppendJsonString(out, n->text);
        return;
    }
    out += '[';
    out += std::to_string(ids.Take(n));
    out += ',';
    AppendJsonString(out, n->tag);
    out += ",{";
    bool first = true;
    const bool secret = SecretInput(n);
    for (const auto& a : n->attrs) {
        if (HandlerAttribute(a.name) || (secret && a.name == "value" && !a.value.empty()))
            continue;
        if (!first)
            out += ',';
        first = false;
        AppendJsonString(out, a.name);
        out += ':';
        AppendJsonString(out, a.value);
    }
    out += "},";
    out += std::to_string(n->state);
    out += ",[";
    first = true;
    // Scripts run in the program and style sheets travel apart: neither's
    // text goes into the page's tree.
    const bool opaque = n->tag == "script" || n->tag == "style";
    // A table mirrored through a row window: its body rows travel apart.
    const std::optional<std::size_t> fixed = RowWindowFixed(n);
    std::size_t elements = 0;
    for (const Node* c : n->nodes) {
        if (opaque || (fixed && c->IsElement() && elements++ >= *fixed))
            break;
        if (c->kind == Node::Kind::Comment)
            continue;
        if (!first)
            out += ',';
        first = false;
        AppendNode(out, c, ids);
    }
    out += ']';
    if (n->value && !(secret && !EmptyValue(*n->value))) {
        out += ',';
        AppendJsonValue(out, *n->value);
    }
    out += ']';
}

// Parses the HTML of an Inserted or Content patch with the engine's own
// parser (so the tree has the engine's shape) and writes its elements with
// the patch's ids. False when the ids do not match the tree.
bool AppendParsed(std::string& out, std::string_view html, std::string_view contextTag,
                  const std::vector<std::uint64_t>& idList, bool elementsOnly)
{
    auto nodes = Html::Detail::ParseFragment(html, contextTag);
    IdSource ids{&idList};
    bool first = true;
    for (Node* n : nodes) {
        if (n->kind == Node::Kind::Comment || (elementsOnly && !n->IsElement()))
            continue;
        if (!first)
            out += ',';
        first = false;
        AppendNode(out, n, ids);
    }
    for (Node* n : nodes)
        Html::Detail::ReleaseUse(n);
    return !ids.exhausted && ids.next == idList.size();
}

std::string ContextTag(const Html::Document& doc, std::uint64_t id)
{
    const Html::Element el = doc.FindById(id);
    return el ? el.Tag() : std::string("div");
}

}  // namespace

std::optional<std::size_t> RowWindowFixed(const Html::Detail::Node* node)
{
    if (!node || !node->IsElement())
        return std::nullopt;
    const Html::Detail::Attr* a = node->FindAttr(kRowWindowAttribute);
    if (!a)
        return std::nullopt;
    const unsigned long fixed = std::strtoul(a->value.c_str(), nullptr, 10);
    return std::size_t(std::min<unsigned long>(fixed, 1000));
}

void AppendTree(std::string& out, const Node* node)
{
    IdSource ids;
    AppendNode(out, node, ids);
}

std::optional<std::string> EncodePatch(const Html::Patch& p, const Html::Document& doc, bool& resync)
{
    using K = Html::Patch::Kind;
    std::string out;
    const std::string node = std::to_string(p.node);
    switch (p.kind) {
    case K::Reset: resync = true; return std::nullopt;
    case K::Update: return std::nullopt;
    case K::Attribute:
        if (HandlerAttribute(p.name))
            return std::nullopt;
        if (p.name == "value" && p.text && !p.text->empty() && SecretInput(doc.FindById(p.node).Raw()))
            return std::nullopt;
        out = "[\"a\"," + node + ",";
        AppendJsonString(out, p.name);
        out += ',';
        if (p.text)
            AppendJsonString(out, *p.text);
        else
            out += "null";
        out += ']';
        return out;
    case K::Text:
        out = "[\"t\"," + node + ",";
        AppendJsonString(out, p.text.value_or(""));
        out += ']';
        return out;
    case K::Value:
        if (!EmptyValue(p.value) && SecretInput(doc.FindById(p.node).Raw()))
            return std::nullopt;
        out = "[\"v\"," + node + ",";
        AppendJsonValue(out, p.value);
        out += ']';
        return out;
    case K::State: return "[\"s\"," + node + "," + std::to_string(p.state) + "]";
    case K::Content:
        out = "[\"c\"," + node + ",[";
        if (!AppendParsed(out, p.text.value_or(""), ContextTag(doc, p.node), p.ids, false)) {
            resync = true;
            return std::nullopt;
        }
        out += "]]";
        return out;
    case K::Inserted:
        out = "[\"i\"," + node + "," + std::to_string(p.index) + ",";
        {
            std::string tree;
            if (!AppendParsed(tree, p.text.value_or(""), ContextTag(doc, p.node), p.ids, true) || tree.empty()) {
                resync = true;
                return std::nullopt;
            }
            out += tree;
        }
        out += ']';
        return out;
    case K::Detached: return "[\"d\"," + node + "]";
    case K::Moved:
        out = "[\"m\"," + node + "," + std::to_string(p.index) + ",[";
        for (std::size_t i = 0; i < p.order.size(); ++i) {
            if (i)
                out += ',';
            out += std::to_string(p.order[i]);
        }
        out += "]]";
        return out;
    // State 1 asks for the middle of what scrolls it, not the nearest edge.
    case K::ScrollIntoView: return "[\"sv\"," + node + (p.state ? ",1]" : "]");
    }
    return std::nullopt;
}

}  // namespace Platform::Display
