#pragma once
// Tables mirrored through a row window: a table marked "rowwindow" (see
// Wire.h) keeps all its rows in the program's document, and each page holds
// only the rows it shows and a margin around them. The page says which rows
// it wants ("rows": the first and how many); the desktop sends them in one
// patch of its own,
//
//   ["rw", table, total, first, [row...], header]
//
// where a row is the id of a row the page holds already (it keeps the
// element, moved to its place) or the row's element whole, and header is
// how many of the table's first children are not rows (the table's mark
// may reach the page after its first window); every other row
// of the page's copy is dropped, and the page sizes the space above and
// below the rows for the rows it does not hold. A row asked into view goes
// as ["sr", table, index, center] after the window that holds it. Changes
// inside a row travel only to pages that hold it; rows inserted, removed or
// reordered make the window due again.
//
// RowTables is what the desktop knows of one document: its tables and which
// row every element of their rows belongs to. RowWindow is one page's
// window on one table.
//
// Rows that no page holds are marked off the page (Platform/Html/OffPage.h):
// all rows of a table when it becomes windowed, and rows inserted into it
// (the table says its rows start off the page, so that whoever fills it can
// leave a new row's texts unwritten); the desktop marks again the rows a
// window let go of when no other page holds them. A row that is sent whole
// has its mark taken off and its table told first, so that it goes up to
// date (its owner may build the row's contents only then). A table the
// desktop lets go of (no longer windowed, its document no longer mirrored,
// the desktop gone) has all its rows back.
#include "Platform/Html/Element.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Platform::Html {
class Document;
struct Patch;
}  // namespace Platform::Html

namespace Platform::Display {

// The rows a page holds before it has said which it wants, and the most it
// may ask for.
inline constexpr std::size_t kDefaultWindowRows = 100;
inline constexpr std::size_t kMaxWindowRows = 2000;

struct RowWindow {
    std::size_t first = 0;
    std::size_t count = kDefaultWindowRows;
    std::unordered_set<std::uint64_t> shown;  // the rows the page holds
    bool due = true;  // the page's rows are to be sent again
    std::uint64_t scrollTo = 0;  // a row asked into view, 0 for none
    bool center = false;
    // The rows the page holds, in order, and those the last window sent no
    // longer holds, for the desktop to mark off the page unless another page
    // holds them.
    std::vector<Html::Element> rows;
    std::vector<Html::Element> letGo;
    // The rows the last window sent whole.
    std::vector<Html::Element> sentWhole;
};

class RowTables {
public:
    struct Table {
        Html::Element element;
        std::size_t fixed = 0;
    };
    // What a patch of the document means for its row windows.
    struct Route {
        enum Kind {
            Pass,  // not about a windowed table's rows: sent as ever
            Row,  // inside row `row` of `table`: only to pages that hold it
            Due,  // the rows of `table` changed: its windows are due, the patch is not sent
            ScrollTo,  // row `row` of `table` asked into view
            Marked,  // `table` became windowed: sent, and every page's window starts over
            Resync,  // the document must be sent whole
        } kind = Pass;
        std::uint64_t table = 0;
        std::uint64_t row = 0;
    };

    // Finds the windowed tables of a document anew (one sent whole).
    void Rescan(const Html::Document& doc);
    // Reads a patch of doc, in order, and keeps the index up to date.
    Route Classify(const Html::Patch& p, const Html::Document& doc);
    // Forgets the tables that have left doc.
    void Prune(const Html::Document& doc);
    // Lets go of every table: their rows are all back.
    void Release();
    // Forgets the table without bringing its rows back (another index has
    // taken it over).
    void Forget(std::uint64_t table) { Unregister(table, false); }
    // Takes the elements of a row sent whole anew: its table's owner may
    // have built some while the row was off the page, when nothing of it
    // was recorded.
    void TrackRow(std::uint64_t table, const Html::Element& row);
    bool Empty() const { return tables_.empty(); }
    const std::map<std::uint64_t, Table>& Tables() const { return tables_; }
    const Table* Find(std::uint64_t table) const;

private:
    void Register(const Html::Element& table);
    // Forgets the table; with back, its rows are all back on the page.
    void Unregister(std::uint64_t table, bool back = true);
    void AddRow(std::uint64_t table, std::uint64_t row, const std::vector<std::uint64_t>& nodes);
    void RemoveRow(std::uint64_t row);

    struct Owner {
        std::uint64_t table = 0;
        std::uint64_t row = 0;
    };
    std::map<std::uint64_t, Table> tables_;
    std::unordered_map<std::uint64_t, Owner> owners_;  // element id -> its row
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> nodesOfRow_;
};

// The "rw" patch in wire form that brings the page's copy of table to the
// rows of its window (and the "sr" patch after it when a row was asked into
// view); the window then says what the page holds.
std::vector<std::string> RowWindowPatch(const RowTables::Table& table, RowWindow& window);

// Marks off the page the rows of table for which held(row id) is false.
void MarkRowsOffPage(const RowTables::Table& table, const std::function<bool(std::uint64_t)>& held);
// The same for the rows given only (those no longer in table are passed
// over): what it costs is the rows that changed hands, not the table's.
void MarkRowsOffPage(const RowTables::Table& table, const std::vector<Html::Element>& rows,
                     const std::function<bool(std::uint64_t)>& held);

}  // namespace Platform::Display
