#include "Platform/Html/Selector.h"

#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Element.h"

#include <unordered_map>
#include <vector>

namespace Platform::Html {

namespace {

struct AttrTest {
    std::string name;  // lower case
    bool hasValue = false;
    std::string value;
};

struct Compound {
    std::string tag;  // empty or "*": any
    std::vector<std::string> ids;
    std::vector<std::string> classes;
    std::vector<AttrTest> attrs;
    std::uint32_t states = 0;
};

enum class Combinator { Descendant, Child };

struct Complex {
    std::vector<Compound> parts;  // left to right
    std::vector<Combinator> combinators;  // combinators[i] joins parts[i] and parts[i + 1]
};

bool IsNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        u >= 0x80;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    std::vector<Complex> ParseList()
    {
        std::vector<Complex> list;
        while (true) {
            SkipBlanks();
            list.push_back(ParseComplex());
            SkipBlanks();
            if (AtEnd())
                break;
            if (Peek() != ',')
                Fail("expected ',' or the end");
            ++pos_;
        }
        return list;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const
    {
        throw SelectorError("unsupported selector '" + std::string(s_) + "': " + why + " at position " +
                            std::to_string(pos_));
    }
    bool AtEnd() const { return pos_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(s_[pos_]))
            ++pos_;
    }
    std::string Name()
    {
        const auto start = pos_;
        while (!AtEnd() && IsNameChar(s_[pos_]))
            ++pos_;
        if (pos_ == start)
            Fail("expected a name");
        return std::string(s_.substr(start, pos_ - start));
    }

    Complex ParseComplex()
    {
        Complex c;
        c.parts.push_back(ParseCompound());
        while (true) {
            const auto save = pos_;
            SkipBlanks();
            if (AtEnd() || Peek() == ',') {
                pos_ = save;
                break;
            }
            Combinator comb = Combinator::Descendant;
            if (Peek() == '>') {
                comb = Combinator::Child;
                ++pos_;
                SkipBlanks();
            } else if (Peek() == '+' || Peek() == '~') {
                Fail("sibling combinators are not supported");
            } else if (pos_ == save) {
                Fail("unexpected character");
            }
            c.combinators.push_back(comb);
            c.parts.push_back(ParseCompound());
        }
        return c;
    }

    Compound ParseCompound()
    {
        Compound c;
        bool any = false;
        if (Peek() == '*') {
            ++pos_;
            c.tag = std::string(1, '*');
            any = true;
        } else if (IsNameChar(Peek())) {
            c.tag = Detail::LowerAscii(Name());
            any = true;
        }
        while (!AtEnd()) {
            const char ch = Peek();
            if (ch == '#') {
                ++pos_;
                c.ids.push_back(Name());
            } else if (ch == '.') {
                ++pos_;
                c.classes.push_back(Name());
            } else if (ch == '[') {
                ++pos_;
                c.attrs.push_back(ParseAttr());
            } else if (ch == ':') {
                ++pos_;
                if (Peek() == ':')
                    Fail("pseudo-elements are not supported");
                const std::string name = Detail::LowerAscii(Name());
                if (name == "checked")
                    c.states |= State::Checked;
                else if (name == "visited")
                    c.states |= State::Visited;
                else if (name == "current")
                    c.states |= State::Current;
                else if (name == "focus")
                    c.states |= State::Focus;
                else if (name == "disabled")
                    c.states |= State::Disabled;
                else
                    Fail("pseudo-class ':" + name + "' is not supported");
                if (Peek() == '(')
                    Fail("functional pseudo-classes are not supported");
            } else {
                break;
            }
            any = true;
        }
        if (!any)
            Fail(AtEnd() ? "expected a selector" : "unexpected character");
        return c;
    }

    AttrTest ParseAttr()
    {
        AttrTest t;
        SkipBlanks();
        t.name = Detail::LowerAscii(Name());
        SkipBlanks();
        if (Peek() == ']') {
            ++pos_;
            return t;
        }
        if (Peek() != '=')
            Fail("only [attr] and [attr=value] are supported");
        ++pos_;
        SkipBlanks();
        t.hasValue = true;
        const char q = Peek();
        if (q == '\'' || q == '"') {
            ++pos_;
            const auto start = pos_;
            while (!AtEnd() && s_[pos_] != q)
                ++pos_;
            if (AtEnd())
                Fail("unterminated string");
            t.value = std::string(s_.substr(start, pos_ - start));
            ++pos_;
        } else {
            t.value = Name();
        }
        SkipBlanks();
        if (Peek() != ']')
            Fail("expected ']'");
        ++pos_;
        return t;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

bool HasClass(const Detail::Node* n, std::string_view cls)
{
    const auto* a = n->FindAttr("class");
    if (!a)
        return false;
    std::string_view v = a->value;
    std::size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && IsBlank(v[i]))
            ++i;
        const auto start = i;
        while (i < v.size() && !IsBlank(v[i]))
            ++i;
        if (i > start && v.substr(start, i - start) == cls)
            return true;
    }
    return false;
}

bool MatchCompound(const Compound& c, const Detail::Node* n)
{
    if (!n->IsElement())
        return false;
    if (!c.tag.empty() && c.tag != "*" && c.tag != n->tag)
        return false;
    if ((n->state & c.states) != c.states)
        return false;
    for (const auto& id : c.ids) {
        const auto* a = n->FindAttr("id");
        if (!a || a->value != id)
            return false;
    }
    for (const auto& cls : c.classes)
        if (!HasClass(n, cls))
            return false;
    for (const auto& t : c.attrs) {
        const auto* a = n->FindAttr(t.name);
        if (!a || (t.hasValue && a->value != t.value))
            return false;
    }
    return true;
}

// Matches parts[0..=i] with parts[i] on n.
bool MatchFrom(const Complex& c, std::size_t i, const Detail::Node* n)
{
    if (!MatchCompound(c.parts[i], n))
        return false;
    if (i == 0)
        return true;
    const auto comb = c.combinators[i - 1];
    const Detail::Node* p = n->parent;
    if (comb == Combinator::Child)
        return p && MatchFrom(c, i - 1, p);
    for (; p; p = p->parent)
        if (MatchFrom(c, i - 1, p))
            return true;
    return false;
}

}  // namespace

struct Selector::Impl {
    std::vector<Complex> list;
};

std::shared_ptr<const Selector> Selector::Compile(std::string_view text)
{
    thread_local std::unordered_map<std::string, std::shared_ptr<const Selector>> cache;
    auto it = cache.find(std::string(text));
    if (it != cache.end())
        return it->second;
    auto impl = std::make_shared<Impl>();
    impl->list = Parser(text).ParseList();
    auto sel = std::make_shared<const Selector>(std::string(text), std::move(impl));
    if (cache.size() >= 512)
        cache.clear();
    cache.emplace(std::string(text), sel);
    return sel;
}

bool Selector::Matches(const Detail::Node* element) const
{
    if (!element || !element->IsElement())
        return false;
    for (const auto& c : impl_->list)
        if (MatchFrom(c, c.parts.size() - 1, element))
            return true;
    return false;
}

}  // namespace Platform::Html
