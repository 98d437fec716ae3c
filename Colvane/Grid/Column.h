#pragma once
// The columns and rows of a grid (GridBhv.h). A column is defined by a header
// cell of the table:
//   attrPath    path from a row's object to the attribute shown (empty: the
//               column's cells stay empty)
//   tdclass     "class" of every cell of the column
//   tdstyle     "style" of every cell, only when there is no tdclass
//   EmptyValue  a cell whose text equals it exactly is left blank
//   Format      format of numbers with a fraction and of date-times
//   dynamic     "false": cells are written once and do not follow changes
// A header cell without text shows the attribute's screen name.
//
// RowSorter orders rows by the values of one column's attribute, compared by
// type (numbers as numbers, dates as dates, text case-insensitively); rows
// without a value come first in ascending order; equal keys keep their order.
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/SteadyClock.h"
#include "CoreObjLib/Value.h"
#include "Platform/Html/Element.h"

namespace Core {
class IAttr;
class IAttrChangedInfo;
namespace Meta {
class IClassInfo;
}
}  // namespace Core

namespace Grid {

class Row;

// How long a cell whose number moved keeps its "tick-up" or "tick-down" mark
// after its last move (measured on Core::SteadyNow), and how often the grid
// looks for marks to take off. A mark set and cleared by the program, not a
// CSS animation: a board ticking hundreds of cells a second would otherwise
// restyle and repaint every one of them on every frame.
inline constexpr std::chrono::milliseconds kChangeMarkTime{500};
inline constexpr std::chrono::milliseconds kChangeMarkSweep{100};

class Column {
public:
    Column(const Platform::Html::Element& headerCell, bool gridDynamic, const Core::Meta::IClassInfo* displayClass);

    // Appends this column's cell (the index-th of the row) to the row
    // element and fills it.
    void BuildCell(Row& row, std::size_t index, const Platform::Html::Element& rowElement, const Core::IBizObjPtr& obj);
    // Writes the value into the cell (empty for no value); yes/no shows
    // a check mark or nothing, and says which to screen readers.
    void SetCellValue(const Core::IAttr* value, Platform::Html::Element& cell) const;
    // A change of a row that no page holds (Platform/Html/OffPage.h) only
    // leaves the row to be brought up to date (Refresh) when it is back; the
    // cell follows its path again then.
    void OnAttrChanged(const Core::IAttrChangedInfo& info, Row& row, std::size_t index, Platform::Html::Element& cell);
    // Writes the cell anew from the object as it is now; a number that
    // flashes shows without a mark (the page saw no move of it).
    void Refresh(Row& row, std::size_t index, const Core::IBizObjPtr& obj);
    // The attribute the column shows for the object; null when there is none.
    Core::IAttr* ValueOf(const Core::IBizObjPtr& obj);

    Core::ValueType Type() const { return type_; }
    bool IsDynamic() const { return dynamic_; }
    bool HasPath() const { return hasPath_; }
    std::string PathText() const { return hasPath_ ? path_.ToString() : std::string(); }
    // The cell's classes without a change mark.
    std::string CellClass() const;

private:
    // Connects the cell to every attribute along the path as it is now; a
    // link on the way that changes makes the cell follow the new path.
    void Follow(Row& row, std::size_t index, const Platform::Html::Element& cell, const Core::IBizObjPtr& obj);
    // Marks the cell when the number moved from the one shown before.
    void FlashChange(const Core::IAttr* value, Row& row, std::size_t index, Platform::Html::Element& cell) const;

    Core::ValueType type_ = Core::vtString;
    std::string cellClass_;
    std::string cellStyle_;
    std::string emptyText_;
    std::string format_;
    bool dynamic_ = true;
    bool hasPath_ = false;
    // The attribute is a number: header and cells are marked "num"; a
    // yes/no attribute: "flag" (its cells show a mark, see SetCellValue).
    std::string_view markClass_;
    // Flash="true": a number that moves marks its cell "tick-up" or
    // "tick-down" until kChangeMarkTime after its last move.
    bool flash_ = false;
    Core::AttrPath path_{std::string()};
};

// One shown object: its row element, a weak reference to the object and the
// guard whose token the row's cell subscriptions track.
class Row {
public:
    // A row that no page holds is built without cells, or with empty ones
    // when withCells (a form's row hook may mark its cells).
    void Init(std::vector<Column>& columns, const std::string& rowClass, const Platform::Html::Element& rowElement,
              const Core::IBizObjPtr& obj, bool withCells = false);
    // Builds the row's cells; filled from the object unless blank.
    void BuildCells(std::vector<Column>& columns, const Core::IBizObjPtr& obj);

    Core::ConnectionGuard guard;
    // One per cell: the subscriptions along the cell's path, renewed when a
    // link on the way changes (an instrument of "Ticker.Bid" arriving).
    std::vector<Core::ConnectionGuard> cellGuards;
    // The numbers shown, for the columns that flash a change (NaN: none yet).
    std::vector<double> shownNumbers;
    // When each cell's change mark was last set (min(): no mark), the
    // cells, and what the row tells its grid when it sets a mark.
    std::vector<Core::SteadyTime> markedAt;
    std::vector<Platform::Html::Element> cells;
    std::function<void()> onMark;
    // A value changed while no page held the row: its cells are behind.
    bool stale = false;
    // Built while no page held it: its cells are not built or not filled
    // yet, and follow nothing (stale too).
    bool blank = false;
    std::weak_ptr<Core::IBizObj> object;
    Platform::Html::Element element;
};

class RowSorter {
public:
    // No value; integers; doubles; date-times as microseconds; booleans as
    // 0/1 in the integers; texts folded to lower case.
    using Key = std::variant<std::monostate, std::int64_t, double, std::string>;

    RowSorter(std::size_t column, bool descending, Core::ValueType type)
        : column_(column), descending_(descending), type_(type)
    {}

    static Key KeyOf(const Core::IAttr* value);
    // <0, 0, >0 as a sorts before, with or after b in ascending order.
    static int CompareKeys(const Key& a, const Key& b);

    void SetKey(const Platform::Html::Element& row, Key key) { keys_[row.Raw()] = std::move(key); }
    // For the engine's stable sort: negative puts a before b. Rows without a
    // key count as having no value.
    int Compare(const Platform::Html::Element& a, const Platform::Html::Element& b) const;

    std::size_t ColumnIndex() const { return column_; }
    bool Descending() const { return descending_; }
    Core::ValueType Type() const { return type_; }

private:
    const Key& KeyFor(const Platform::Html::Element& row) const;

    std::size_t column_;
    bool descending_;
    Core::ValueType type_;
    std::unordered_map<const void*, Key> keys_;
};

}  // namespace Grid
