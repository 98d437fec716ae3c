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

// Whether no element of the text lies deeper than maxDepth. A quick scan, not
// a parser: comments, CDATA sections, processing instructions and
// declarations are skipped, quoted attribute values may hold '>'. Text that
// is not well-formed is left to the parser.
bool XmlDepthWithin(std::string_view text, std::size_t maxDepth = kMaxXmlDepth);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(std::string_view text);

}  // namespace Colvane
