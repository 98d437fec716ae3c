#include "Colvane/Grid/Column.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "Colvane/Script/Members.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "Platform/Html/OffPage.h"
#include "Platform/System/ThreadCheck.h"

namespace Grid {

namespace {

constexpr const char* kColumnSource = "Grid/Column";

using Platform::Html::Element;

std::string Lower(const std::string& text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A number reads right-aligned under a right-aligned header.
bool IsNumber(Core::ValueType type)
{
    return type == Core::vtInt || type == Core::vtLong || type == Core::vtDouble || type == Core::vtInt64;
}

// A yes/no attribute shows a mark, not a word: a check mark for yes and
// nothing for no, centred; the cell's accessible name and tooltip say which.
constexpr const char* kYesMark = "\u2713";
constexpr const char* kYes = "Yes";
constexpr const char* kNo = "No";

std::string WithClass(const std::string& classes, std::string_view name)
{
    const std::string padded = " " + classes + " ";
    const std::string word = " " + std::string(name) + " ";
    if (padded.find(word) != std::string::npos)
        return classes;
    return classes.empty() ? std::string(name) : classes + " " + std::string(name);
}

}  // namespace

Column::Column(const Element& headerCell, bool gridDynamic, const Core::Meta::IClassInfo* displayClass)
{
    cellClass_ = headerCell.Attribute("tdclass");
    cellStyle_ = headerCell.Attribute("tdstyle");
    emptyText_ = headerCell.Attribute("EmptyValue");
    format_ = headerCell.Attribute("Format");
    dynamic_ = gridDynamic && headerCell.Attribute("dynamic") != "false";
    flash_ = headerCell.Attribute("Flash") == "true";
    const std::string path = headerCell.Attribute("attrPath");
    if (path.empty())
        return;
    hasPath_ = true;
    path_ = Core::AttrPath(path);
    if (!displayClass)
        return;
    const Core::Meta::IAttrInfo* info = path_.GetAttrInfo(*displayClass);
    if (!info)
        return;
    type_ = info->GetType();
    Element header = headerCell;
    if (header.Text().empty())
        header.SetText(info->GetScreenName());
    if (IsNumber(type_))
        markClass_ = "num";
    else if (type_ == Core::vtBool)
        markClass_ = "flag";
    if (!markClass_.empty())
        header.SetAttribute("class", WithClass(header.Attribute("class"), markClass_));
}

Core::IAttr* Column::ValueOf(const Core::IBizObjPtr& obj)
{
    return hasPath_ && obj ? path_.GetValue(obj) : nullptr;
}

void Column::BuildCell(Row& row, std::size_t index, const Element& rowElement, const Core::IBizObjPtr& obj)
{
    Element cell = Element::Create("td");
    Element(rowElement).Append(cell);
    if (row.cells.size() == index)
        row.cells.push_back(cell);
    if (cellClass_.empty() && !cellStyle_.empty())
        cell.SetAttribute("style", cellStyle_);
    if (const std::string classes = CellClass(); !classes.empty())
        cell.SetAttribute("class", classes);
    if (!hasPath_ || row.blank)
        return;
    const Core::IAttr* value = path_.GetValue(obj);
    SetCellValue(value, cell);
    if (flash_ && index < row.shownNumbers.size() && value && IsNumber(value->GetType()))
        row.shownNumbers[index] = Core::AttrConverter::ToDouble(value);
    if (!dynamic_)
        return;
    Follow(row, index, cell, obj);
}

void Column::Follow(Row& row, std::size_t index, const Element& cell, const Core::IBizObjPtr& obj)
{
    Row* r = &row;
    Core::AttrSlot slot([this, r, index, cell = Element(cell)](const Core::IAttrChangedInfo& info) mutable {
        OnAttrChanged(info, *r, index, cell);
    });
    path_.GetAttr(obj, slot.Track(row.cellGuards.at(index).Reset()));
}

void Column::SetCellValue(const Core::IAttr* value, Element& cell) const
{
    // A path that no longer reaches a value (a link set to none) leaves the
    // cell empty, not showing the old object's value.
    if (!value) {
        if (!cell.Text().empty())
            cell.SetText("");
        return;
    }
    switch (value->GetType()) {
    case Core::vtBool: {
        const bool yes = value->GetBool();
        if (cell.Text() != (yes ? kYesMark : ""))
            cell.SetText(yes ? kYesMark : "");
        const char* name = yes ? kYes : kNo;
        if (cell.Attribute("aria-label") != name) {
            cell.SetAttribute("aria-label", name);
            cell.SetAttribute("title", name);
        }
        return;
    }
    case Core::vtOne2OneAssoc: {
        // A link shows its key: an instrument link its ticker, also while
        // the instrument is not there yet.
        std::string text;
        if (const Core::IValue* key = static_cast<const Core::IOne2OneAssocAttr*>(value)->GetKey())
            Core::AttrConverter::ValueToString(*key, text);
        if (cell.Text() != text)
            cell.SetText(text);
        return;
    }
    default: {
        std::string text;
        Core::AttrConverter::AttrToString(value, text, format_);
        if (!emptyText_.empty() && text == emptyText_)
            text.clear();
        if (cell.Text() != text)
            cell.SetText(text);
        return;
    }
    }
}

void Column::OnAttrChanged(const Core::IAttrChangedInfo& info, Row& row, std::size_t index, Element& cell)
{
    COLVANE_DCHECK_UI_THREAD();
    // Neither formatted nor written while no page holds the row: a big desk
    // would spend its time on rows nobody sees. Looked at first, as most of
    // a big desk's changes end here; the cell stops following its path
    // until the row is back (Refresh). A sort reads the attributes, not the
    // cells.
    if (info.GetKind() == Core::IAttrChangedInfo::ctPlain && Platform::Html::IsOffPage(row.element)) {
        row.stale = true;
        if (index < row.cellGuards.size())
            row.cellGuards[index].Clear();
        return;
    }
    Script::LogOnly(kColumnSource, __LINE__, [&] {
        Core::IBizObjPtr obj = row.object.lock();
        if (!obj || !row.element.GetDocument() || cell.Parent() != row.element)
            return;
        switch (info.GetKind()) {
        case Core::IAttrChangedInfo::ctPlain: {
            // A link on the way changes plainly too (its read-only mark when
            // a strategy's legs lock at its start): the cell shows what the
            // path ends at, never the link's own key.
            const Core::IAttr* value = info.attr;
            if (value && value->GetType() == Core::vtOne2OneAssoc)
                value = path_.GetValue(obj);
            SetCellValue(value, cell);
            if (flash_)
                FlashChange(value, row, index, cell);
            return;
        }
        case Core::IAttrChangedInfo::ctOne2OneAssocChanged:
            // The attributes behind the old link are no longer this cell's.
            Follow(row, index, cell, obj);
            SetCellValue(path_.GetValue(obj), cell);
            if (flash_ && index < row.shownNumbers.size()) {
                // Another object in the cell is no move of its number.
                const Core::IAttr* value = path_.GetValue(obj);
                row.shownNumbers[index] =
                    value && IsNumber(value->GetType()) ? Core::AttrConverter::ToDouble(value) : std::nan("");
                if (cell.Attribute("class") != CellClass())
                    cell.SetAttribute("class", CellClass());
                if (index < row.markedAt.size())
                    row.markedAt[index] = Core::SteadyTime::min();
            }
            return;
        default: return;
        }
    });
}

void Column::Refresh(Row& row, std::size_t index, const Core::IBizObjPtr& obj)
{
    // A fixed column has its value once, when the row is first filled.
    if (!hasPath_ || (!dynamic_ && !row.blank) || !obj || index >= row.cells.size())
        return;
    Element& cell = row.cells[index];
    if (cell.Parent() != row.element)
        return;
    if (dynamic_ && index < row.cellGuards.size() && !row.cellGuards[index].HasToken())
        Follow(row, index, cell, obj);
    const Core::IAttr* value = path_.GetValue(obj);
    SetCellValue(value, cell);
    if (!flash_ || index >= row.shownNumbers.size())
        return;
    row.shownNumbers[index] = value && IsNumber(value->GetType()) ? Core::AttrConverter::ToDouble(value) : std::nan("");
    if (index < row.markedAt.size())
        row.markedAt[index] = Core::SteadyTime::min();
    if (cell.Attribute("class") != CellClass())
        cell.SetAttribute("class", CellClass());
}

std::string Column::CellClass() const
{
    if (markClass_.empty())
        return cellClass_;
    return cellClass_.empty() ? std::string(markClass_) : WithClass(cellClass_, markClass_);
}

void Column::FlashChange(const Core::IAttr* value, Row& row, std::size_t index, Element& cell) const
{
    if (!value || !IsNumber(value->GetType()) || index >= row.shownNumbers.size())
        return;
    const double now = Core::AttrConverter::ToDouble(value);
    const double before = row.shownNumbers[index];
    row.shownNumbers[index] = now;
    if (std::isnan(before) || std::isnan(now) || now == before)
        return;
    const char* mark = now > before ? "tick-up" : "tick-down";
    const std::string classes = WithClass(CellClass(), mark);
    if (cell.Attribute("class") != classes)
        cell.SetAttribute("class", classes);
    if (index < row.markedAt.size())
        row.markedAt[index] = Core::SteadyNow();
    if (row.onMark)
        row.onMark();
}

void Row::Init(std::vector<Column>& columns, const std::string& rowClass, const Element& rowElement,
               const Core::IBizObjPtr& obj, bool withCells)
{
    element = rowElement;
    object = obj;
    if (!rowClass.empty())
        element.SetAttribute("class", rowClass);
    cellGuards.assign(columns.size(), Core::ConnectionGuard());
    shownNumbers.assign(columns.size(), std::nan(""));
    // A row no page holds gets no cells, or empty ones when asked: they are
    // built or filled when a page takes it, and most rows of a long list
    // never are (a list of orders that come and go between two frames).
    blank = stale = Platform::Html::IsOffPage(element);
    markedAt.assign(columns.size(), Core::SteadyTime::min());
    cells.clear();
    if (!blank || withCells)
        BuildCells(columns, obj);
}

void Row::BuildCells(std::vector<Column>& columns, const Core::IBizObjPtr& obj)
{
    cells.clear();
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i].BuildCell(*this, i, element, obj);
}

RowSorter::Key RowSorter::KeyOf(const Core::IAttr* value)
{
    if (!value)
        return {};
    switch (value->GetType()) {
    case Core::vtInt: return std::int64_t{value->GetInt()};
    case Core::vtLong: return std::int64_t{value->GetLong()};
    case Core::vtInt64: return value->GetInt64();
    case Core::vtBool: return std::int64_t{value->GetBool() ? 1 : 0};
    case Core::vtDouble: {
        // Not a number is no value: it would compare equal to every number
        // and leave the order undefined.
        const double d = value->GetDouble();
        if (std::isnan(d))
            return {};
        return d;
    }
    case Core::vtDateTime: {
        const Core::DateTime& t = value->GetDateTime();
        if (t.is_special())
            return {};
        static const Core::DateTime epoch(boost::gregorian::date(1970, 1, 1));
        return std::int64_t{(t - epoch).total_microseconds()};
    }
    case Core::vtOne2OneAssoc:
    case Core::vtOne2ManyAssoc:
    case Core::vtBLOB:
    case Core::vtDoubleVector: return {};
    default: {
        std::string text;
        Core::AttrConverter::AttrToString(value, text);
        return Lower(text);
    }
    }
}

int RowSorter::CompareKeys(const Key& a, const Key& b)
{
    // No value first; then by kind (one column has one kind).
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    switch (a.index()) {
    case 1: {
        const auto x = std::get<1>(a), y = std::get<1>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 2: {
        const double x = std::get<2>(a), y = std::get<2>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 3: {
        const int c = std::get<3>(a).compare(std::get<3>(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: return 0;
    }
}

const RowSorter::Key& RowSorter::KeyFor(const Element& row) const
{
    static const Key none;
    const auto it = keys_.find(row.Raw());
    return it == keys_.end() ? none : it->second;
}

int RowSorter::Compare(const Element& a, const Element& b) const
{
    if (!a || !b)
        return 0;
    return descending_ ? CompareKeys(KeyFor(b), KeyFor(a)) : CompareKeys(KeyFor(a), KeyFor(b));
}

}  // namespace Grid
