#pragma once
// The mutation log of a document: every change to the document's tree is
// recorded, in order, as a patch that a display can replay on its own copy.
//
// Elements are named by ids that are stable inside the document (Element::Id).
// Inserted, Content and Reset patches carry HTML together with the ids of the
// elements it holds, in document (pre-)order, so the display can name them.
//
//  Reset       the whole document was (re)loaded: html is the root's outer HTML
//  Attribute   node's attribute `name` set to `text`, or removed (no text)
//  Text        node's content replaced by the text `text`
//  Content     node's content replaced by the HTML `text`
//  Value       node's value became `value` (form controls)
//  State       node's state bits became `state`
//  Inserted    the element `text` (outer HTML) inserted into node at `index`;
//              no text for a row that starts off the page (OffPage.h)
//  Detached    node taken out of its parent
//  Moved       node's element children [index, index + order.size()) reordered:
//              the child now at index + k was at index + order[k]
//  Update, ScrollIntoView  layout requests for node
#include "Platform/Html/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Html {

struct Patch {
    enum class Kind {
        Reset,
        Attribute,
        Text,
        Content,
        Value,
        State,
        Inserted,
        Detached,
        Moved,
        Update,
        ScrollIntoView
    };
    Kind kind = Kind::Reset;
    std::uint64_t node = 0;
    std::string name;
    std::optional<std::string> text;
    Html::Value value;
    std::uint32_t state = 0;
    std::size_t index = 0;
    std::vector<std::uint64_t> ids;
    std::vector<std::uint32_t> order;
};

// One line per patch, for logs and tests, e.g. `attr #4 class="a"`,
// `insert #3 @0 <tr>...</tr>`, `move #3 @1 [1,0]`.
std::string Describe(const Patch& p);

}  // namespace Platform::Html
