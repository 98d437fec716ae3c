#pragma once
// Rows of a long table that no page shows. A display that mirrors only the
// rows a page holds marks the others off the page; whoever fills a table
// (a grid) may then leave such a row's texts as they are. Before the display
// sends rows that were off the page, it takes their marks off and sends the
// table's behaviours TableRowsBack for each of them (source: the row; given
// to the behaviours only, not dispatched through the document): the handler
// brings the row up to date, at once. A display that lets go of a table brings all
// its rows back with one TableRowsBack (source: the table): every row whose
// mark is gone. Without a display no row is off the page.
//
// A table a display mirrors through a row window has its rows start off the
// page: a row inserted into it (Element::Insert marks it) is on no page
// until a window takes it, and whoever fills the table may build it without
// its texts. Its Inserted patch carries the ids of its elements but not its
// HTML: the window sends the row whole when it takes it.
//
// UI thread only.
#include "Platform/Html/Element.h"

#include <cstdint>

namespace Platform::Html {

namespace Behavior {
inline constexpr std::uint32_t TableRowsBack = 0x84;
}

bool IsOffPage(const Element& row);
// Sets the mark, or takes it off; the page hears nothing of it.
void SetOffPage(const Element& row, bool off);
// Whether a row added to table starts off the page.
bool RowsStartOffPage(const Element& table);
void SetRowsStartOffPage(const Element& table, bool off);

}  // namespace Platform::Html
