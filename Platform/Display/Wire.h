#pragma once
// The mirror's wire form: JSON text built by hand (the documents are large
// and rebuilt often). Elements travel as arrays so that the page builds them
// with DOM calls, never by parsing HTML:
//
//   element  [id, "tag", {"name": "value", ...}, state, [children...], value?]
//   text     "the text"
//
// Comments are left out; event-handler attributes ("on...") never travel.
// Patches (see Html/Patch.h) travel as arrays too:
//
//   ["a", node, name, value|null]   attribute set or removed
//   ["t", node, text]               text content
//   ["c", node, [element...]]       content replaced
//   ["v", node, value]              form value
//   ["s", node, state]              state bits
//   ["i", node, index, element]     element inserted at an element index
//   ["d", node]                     element detached
//   ["m", node, index, [order...]]  children reordered
//   ["sv", node]                    scroll into view
#include "Platform/Html/Patch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Html {
class Document;
class Value;
namespace Detail {
struct Node;
}
}  // namespace Platform::Html

namespace boost::json {
class object;
}

namespace Platform::Display {

// Reads an integer field of a page message within [lo, hi]; false when it is
// missing, not a whole number or out of range.
bool ReadInt(const boost::json::object& o, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t& out);

void AppendJsonString(std::string& out, std::string_view s);
void AppendJsonValue(std::string& out, const Html::Value& v);

// A table with this attribute ("rowwindow", its value the count N of its
// leading children that are not rows: caption, header rows) is mirrored
// through a row window: its tree carries the first N element children only,
// and each page gets the rows it shows (see RowWindow.h).
inline constexpr const char* kRowWindowAttribute = "rowwindow";
// N of such a table, else nullopt.
std::optional<std::size_t> RowWindowFixed(const Html::Detail::Node* node);

// The element and its subtree as the document holds it now (the rows of a
// table mirrored through a row window left out).
void AppendTree(std::string& out, const Html::Detail::Node* node);

// One patch in wire form, or nullopt for a patch the page does not need
// (layout requests) or cannot be rebuilt (then `resync` is set: the whole
// document must be sent again).
std::optional<std::string> EncodePatch(const Html::Patch& p, const Html::Document& doc, bool& resync);

}  // namespace Platform::Display
