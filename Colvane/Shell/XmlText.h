#pragma once
// Checks on XML text that comes from outside the program (files the user
// picks, drag payloads) before the property-tree reader sees it. That reader
// descends one call per nested element, so a deeply nested document would
// overflow the stack; and every text of the program is UTF-8.
#include <cstddef>
#include <string_view>

namespace Colvane {

// The deepest element nesting accepted from outside; the program's own files
// nest a handful of levels.
inline constexpr std::size_t kMaxXmlDepth = 256;

// The most nodes (elements, attribute lists, attributes, comments) accepted from
// outside: the reader keeps a few hundred bytes per node, so this keeps a
// document's tree within a few hundred MiB whatever the file's size.
inline constexpr std::size_t kMaxXmlNodes = 500000;

// Whether no element of the text lies deeper than maxDepth and the text holds
// no more than maxNodes nodes. A quick scan, not a parser: comments, CDATA
// sections, processing instructions and a document type are skipped, quoted
// attribute values may hold '>'. Any other declaration ("<!x ...") is
// refused, since the reader would skip it differently. Text that is not
// well-formed otherwise is left to the parser.
bool XmlDepthWithin(std::string_view text, std::size_t maxDepth = kMaxXmlDepth, std::size_t maxNodes = kMaxXmlNodes);

// Whether the text holds a character reference the reader would turn into a
// NUL inside a value: "&#0;", "&#x0;", one without digits ("&#;"), or one
// whose value wraps to 0.
bool XmlHasNulReference(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(std::string_view text);

}  // namespace Colvane
