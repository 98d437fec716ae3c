#pragma once
// Rows of a long table that no page shows. A display that mirrors only the
// rows a page holds marks the others off the page; whoever fills a table
// (a grid) may then leave such a row's texts as they are. Before the display
// sends rows that were off the page, it takes their marks off and sends the
// table TableRowsBack (source: the table): its handler brings the rows whose
// mark is gone up to date, at once. A display that lets go of a table brings
// all its rows back the same way. Without a display no row is off the page.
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

}  // namespace Platform::Html
