#pragma once
// The behaviour "GridBhv": a table that shows the objects of a one-to-many
// attribute of its window's business object, one row per object, and follows
// the collection live (objects added, removed, the collection cleared, a
// one-to-one association on the way replaced) and each cell its attribute.
// With RowsAfterTurn, the objects added during a turn of the loop get their
// rows together once the turn's notifications are over, before the page is
// collected: one removed within the same turn never gets a row (a list of
// orders that come and go faster than the trader can see them). Without it,
// an added object's row stands at its place at once, for a form that looks
// it up as soon as the object is there.
//
//   <table behavior="GridBhv" attrPath="Orders" fixedrows="1" tabindex="0">
//     <tr><th attrPath="Ticker" sort="asc"/><th attrPath="Price" Format="%.2f"/></tr>
//   </table>
//
// Table attributes: attrPath (required), DisplayClass, OnDblClickPrc, OnClickPrc,
// DisableDblClick, InsertAtTop, Dynamic (default true), Sortable (default
// true), fixedrows (the last of them defines the columns, see Column.h),
// ShowDerivedObjectsMenu, ShowParentClassMenu, TRClass, KeepCurrentRow, AllRows,
// RowsAfterTurn.
// Flags are true for the exact text "true".
//
// AllRows: the page holds every row, not only a window of them around what
// it shows: a short list whose rows come, go and are centred as it ticks (a
// ladder).
//
// KeepCurrentRow: a current row that leaves the table hands its current
// state to the row in its place (the next one, else the one before), so
// that a selection made from the keyboard survives a list that changes
// under it (a ladder whose prices come and go).
//
// A header click sorts by that column (a second click reverses it; the
// header cell is marked :visited ascending, :checked descending). A double
// click runs OnDblClickPrc, else the first "AddPrc" (nothing selected) or
// "EditPrc"; a click on a body cell runs OnClickPrc when the table names one
// (the clicked column's path is the call's text); Insert and Delete run "AddPrc" and "DeletePrc"; Up and Down
// make the row above or below current, as a click on it would. Script methods:
// GetSelectedObj, GetSelectedObjects, GetRowObject(row), GetProcessMenu,
// RunProcess(name [, column]) (a hidden process only when it is the table's
// OnClickPrc or OnDblClickPrc), GetMainObject. The table's script function
// handleOnInsertRow(row) is called for every row built.
//
// UI thread only; model changes must arrive on the UI thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Colvane/Grid/Column.h"
#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Uuid.h"
#include "Platform/Html/Events.h"

namespace Core {
class IProcess;
}

namespace Platform::Html {
class BehaviorRegistry;
}

namespace Grid {

inline constexpr const char* kBehaviorName = "GridBhv";
// The grid's own event: initialise once attached.
inline constexpr std::uint32_t kInitEvent = 0x103;

class GridBhv : public Platform::Html::EventHandler, public std::enable_shared_from_this<GridBhv> {
public:
    struct Settings {
        std::string displayClass;
        std::string onDblClickPrc;
        std::string onClickPrc;
        bool disableDblClick = false;
        bool insertAtTop = false;
        bool dynamic = true;
        bool sortable = true;
        int fixedRows = -1;
        bool showDerivedObjectsMenu = false;
        bool showParentClassMenu = false;
        std::string rowClass;
        bool keepCurrentRow = false;
        bool allRows = false;
        bool rowsAfterTurn = false;
    };
    using ProcessMap = std::map<std::string, std::pair<std::shared_ptr<Core::IProcess>, Core::IBizObjPtr>>;

    GridBhv() = default;
    ~GridBhv() override;

    // Registers the factory under "GridBhv".
    static void Register(Platform::Html::BehaviorRegistry& registry);

    std::uint32_t Subscription() const override;
    void Attached(const Platform::Html::Element& self) override;
    void Detached(const Platform::Html::Element& self) override;
    bool OnKey(const Platform::Html::Element& self, Platform::Html::Event& e) override;
    bool OnBehaviorEvent(const Platform::Html::Element& self, Platform::Html::Event& e) override;
    bool OnScriptCall(const Platform::Html::Element& self, const std::string& name,
                      const std::vector<Platform::Html::Value>& args, Platform::Html::Value& result) override;
    std::vector<std::string> ScriptMethodNames() const override;

    void Initialize();
    void LoadRows();
    void InsertRow(const Core::IBizObjPtr& obj);
    // Where a new row of obj goes: its sorted place, else the top or the end.
    std::size_t InsertPosition(const Core::IBizObjPtr& obj);
    void ClearRows();
    void OnCollectionChanged(const Core::IAttrChangedInfo& info);
    void Sort();
    void OnHeaderClick(const Platform::Html::Element& cell);
    // Bottom of the table first.
    std::vector<Core::IBizObjPtr> GetSelection() const;
    ProcessMap BuildProcessMap(const std::vector<Core::IBizObjPtr>& selection, bool includeHidden);
    void RunNamedProcess(const std::vector<Core::IBizObjPtr>& selection, const std::string& name,
                         std::size_t columnIndex, bool includeHidden);
    void RunProcessOfClass(const std::string& className);
    // The row step rows below (above, when negative) the current one becomes
    // current; without a current row the first (the last) does.
    void MoveCurrentRow(int step);

    // The owner of the collection: the main object followed along every step
    // of the path but the last; null when a link on the way is empty.
    Core::IBizObjPtr GetMainObject();

    const Settings& GetSettings() const { return settings_; }
    std::size_t RowCount() const { return rows_.size(); }
    std::size_t SortColumn() const { return sortColumn_; }
    bool IsDescending() const { return descending_; }
    const std::vector<Column>& Columns() const { return columns_; }

private:
    void Subscribe();
    // The attribute at the end of the path from main, each name looked up on
    // the object reached (a link may hold objects of several classes, where
    // one name is a different attribute in each); with a handler, every
    // attribute reached is followed. Null when the path leads nowhere now: a
    // link on the way is empty, or holds an object whose class lacks the next
    // name though a class the link may hold has it (a kind of strategy
    // without legs). A name that no object the path may reach has throws.
    Core::IAttr* PathEnd(const Core::IBizObjPtr& main, const Core::AttrSlot* handler = nullptr) const;
    // Asks for one sort once the notification that added a row has returned.
    void ScheduleSort();
    // RowsAfterTurn: an added object gets its row once the notifications of this loop
    // turn are over (before the page is collected): an object removed in the
    // same turn never gets one. Without a loop the row is built at once;
    // false then.
    bool DeferRow(const Core::IBizObjPtr& obj);
    // Builds the rows of the objects added this turn and still there, each
    // at its sorted place, then sorts.
    void InsertPendingRows();
    void DropPendingRows();
    // Builds the row of obj at its place; hook: the form has a row hook.
    void InsertRow(const Core::IBizObjPtr& obj, bool hook);
    // The sweep that takes old change marks off runs only while a mark is up;
    // SweepMarks says whether marks are left.
    void StartMarkSweep();
    bool SweepMarks();
    // The rows back on a page after a change they missed are written anew.
    void RefreshRowsBack();
    // Brings row up to date if it is back on the page and behind.
    void RefreshRow(Row& row);
    Row* RowOfElement(const Platform::Html::Element& row) const;
    // The row that takes the place of a row leaving the table: the next
    // one, else the one before it; null when none is left.
    Platform::Html::Element NeighbourRow(const Platform::Html::Element& row) const;
    std::int32_t OwnerWindow() const;
    std::size_t FirstRow() const { return settings_.fixedRows > 0 ? static_cast<std::size_t>(settings_.fixedRows) : 0; }

    Platform::Html::Element table_;
    Platform::Html::Element headerRow_;
    std::vector<Column> columns_;
    bool movingByKey_ = false;  // Up or Down is making a row current
    const Core::Meta::IClassInfo* displayClass_ = nullptr;
    std::size_t sortColumn_ = 0;
    bool descending_ = false;
    std::string pathText_;
    std::weak_ptr<Core::IBizObj> mainObject_;
    Core::ConnectionGuard guard_;
    std::unordered_map<Core::Uuid, std::unique_ptr<Row>> rows_;
    std::unordered_map<const void*, Row*> rowsByElement_;
    Settings settings_;
    // Counts clears and loads: a load that sees it change while the form's
    // script runs has been replaced and stops.
    std::uint64_t generation_ = 0;
    bool initialized_ = false;
    // The objects added this turn, in the order added, and the identifiers
    // of those still waiting for their row (one removed meanwhile is left
    // out of the set, and skipped).
    std::vector<std::weak_ptr<Core::IBizObj>> pendingRows_;
    std::unordered_set<Core::Uuid> pendingOids_;
    bool rowsPosted_ = false;
    bool sortPending_ = false;
    bool sweeping_ = false;
};

}  // namespace Grid
