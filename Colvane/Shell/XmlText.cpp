#include "Colvane/Shell/XmlText.h"

#include <cstdint>

namespace Colvane {

namespace {

// The position just after `end` searched from `from`, or npos.
std::size_t After(std::string_view text, std::size_t from, std::string_view end)
{
    const std::size_t at = text.find(end, from);
    return at == std::string_view::npos ? at : at + end.size();
}

}  // namespace

bool XmlDepthWithin(std::string_view text, std::size_t maxDepth, std::size_t maxNodes)
{
    std::size_t depth = 0;
    std::size_t nodes = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            // The reader keeps each comment as a node.
            if (++nodes > maxNodes)
                return false;
            i = After(text, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA["))
            i = After(text, i + 9, "]]>");
        else if (rest.starts_with("<?"))
            i = After(text, i + 2, "?>");
        else if (rest.starts_with("<!")) {
            // The reader knows one declaration, the document type, whose
            // internal subset lies in brackets; any other it skips at its
            // first '>', so what this scan would take for a declaration it
            // would parse as elements: refused, as is a document type that
            // is not closed. The document type ends where the reader ends it
            // (brackets counted, quotes not), so what lies inside is skipped
            // by both alike.
            if (!rest.starts_with("<!DOCTYPE") || rest.size() <= 9 ||
                (rest[9] != ' ' && rest[9] != '\t' && rest[9] != '\r' && rest[9] != '\n'))
                return false;
            int brackets = 0;
            std::size_t j = i + 9;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (c == '[')
                    ++brackets;
                else if (c == ']' && brackets > 0)
                    --brackets;
                else if (c == '>' && brackets == 0)
                    break;
            }
            if (j >= text.size())
                return false;
            i = j + 1;
        } else if (rest.starts_with("</")) {
            if (depth > 0)
                --depth;
            i = After(text, i + 2, ">");
        } else {
            // A start tag, read as the reader reads it: the name runs to a
            // blank, '/', '>' or '?' (quotes and '=' included); then
            // attributes, each a name, '=' and a value in quotes, blanks
            // between; then '>', or "/>" that closes it at once. Where the
            // reader would fail, the parser refuses the text anyway.
            // The reader keeps a node per element, one for its attributes
            // and one per attribute.
            const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
            const auto skipBlanks = [&](std::size_t& at) {
                while (at < text.size() && blank(text[at]))
                    ++at;
            };
            std::size_t j = i + 1;
            while (j < text.size() && !blank(text[j]) && text[j] != '/' && text[j] != '>' && text[j] != '?' &&
                   text[j] != '\0')
                ++j;
            if (j == i + 1)
                return true;
            std::size_t attributes = 0;
            bool empty = false;
            for (;;) {
                skipBlanks(j);
                if (j >= text.size())
                    return true;
                if (text[j] == '>')
                    break;
                if (text[j] == '/') {
                    if (j + 1 >= text.size() || text[j + 1] != '>')
                        return true;
                    empty = true;
                    ++j;
                    break;
                }
                const std::size_t name = j;
                while (j < text.size() && !blank(text[j]) &&
                       std::string_view("/<>=?!").find(text[j]) == std::string_view::npos && text[j] != '\0')
                    ++j;
                if (j == name)
                    return true;
                skipBlanks(j);
                if (j >= text.size() || text[j] != '=')
                    return true;
                ++j;
                skipBlanks(j);
                if (j >= text.size() || (text[j] != '"' && text[j] != '\''))
                    return true;
                const std::size_t close = text.find(text[j], j + 1);
                if (close == std::string_view::npos)
                    return true;
                j = close + 1;
                ++attributes;
            }
            nodes += 1 + (attributes ? attributes + 1 : 0);
            if (nodes > maxNodes)
                return false;
            if (!empty && ++depth > maxDepth)
                return false;
            i = j + 1;
        }
        if (i == std::string_view::npos)
            return true;
    }
    return true;
}

bool XmlHasNulReference(std::string_view text)
{
    // Read as the reader reads a reference: after "&#" an 'x' makes it
    // hexadecimal; digits are 0-9 and a-f in either case in both forms, none
    // at all counting as 0, and the value wraps at 64 bits. A value of 0 and
    // then ';' is a NUL.
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::size_t i = 0;
    while ((i = text.find("&#", i)) != std::string_view::npos) {
        i += 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        std::uint64_t code = 0;
        std::size_t j = i;
        for (int d; j < text.size() && (d = digit(text[j])) >= 0; ++j)
            code = code * (hex ? 16u : 10u) + std::uint64_t(d);
        if (code == 0 && j < text.size() && text[j] == ';')
            return true;
        i = j;
    }
    return false;
}

bool IsUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[k] & 0x3F);
        }
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        p += more + 1;
    }
    return true;
}

}  // namespace Colvane
