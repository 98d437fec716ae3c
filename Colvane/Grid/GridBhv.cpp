#include "Colvane/Grid/GridBhv.h"

#include <cstdlib>
#include <string_view>

#include "Colvane/Script/HostRegistry.h"
#include "Colvane/Script/Members.h"
#include "Colvane/Script/QVBizObj.h"
#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Html/Behaviors.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/OffPage.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/UiLoop.h"

namespace Grid {

namespace {

constexpr const char* kGridBhvSource = "Grid/GridBhv";
constexpr const char* kInsertRowHook = "handleOnInsertRow";
constexpr std::uint32_t kKeyInsert = 0x2D;
constexpr std::uint32_t kKeyDelete = 0x2E;
constexpr std::uint32_t kKeyArrowUp = 0x26;
constexpr std::uint32_t kKeyArrowDown = 0x28;

using Platform::Html::Element;
using Platform::Html::Event;
using Platform::Html::Value;
namespace State = Platform::Html::State;
namespace Behavior = Platform::Html::Behavior;

// Whether the class a link declares, or a class derived from it, has the
// attribute: an object the link holds may then have it.
bool MayHave(const Core::Meta::IAttrInfo& link, std::string_view name)
{
    const auto* assoc = dynamic_cast<const Core::Meta::IO2OAssocInfo*>(&link);
    if (!assoc)
        return false;
    const Core::Meta::IClassInfo& target = assoc->GetTargetClassInfo();
    if (target.GetAttrInfoByName(name, false))
        return true;
    for (const Core::Meta::IClassInfo* derived : target.GetDescendants())
        if (derived->GetAttrInfoByName(name, false))
            return true;
    return false;
}

bool Flag(const Element& e, const char* name, bool fallback)
{
    const auto text = e.GetAttribute(name);
    if (!text || text->empty())
        return fallback;
    return *text == "true";
}

// A decimal integer from the start of the text (blanks and a sign allowed); 0 without digits.
int LeadingInt(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

Platform::Html::Script::Machine* MachineOf(const Element& e)
{
    Platform::Html::View* view = e.GetView();
    return view ? &view->GetEngine().GetMachine() : nullptr;
}

Value ScriptObjectOf(const Element& table, const Core::IBizObjPtr& obj)
{
    Platform::Html::Script::Machine* machine = MachineOf(table);
    if (!obj || !machine)
        return Value::Null();
    return Script::IQVBizObj::ToScriptObject(*machine, std::make_unique<Script::QVBizObjStrong>(obj));
}

}  // namespace

GridBhv::~GridBhv() = default;

void GridBhv::Register(Platform::Html::BehaviorRegistry& registry)
{
    registry.Register(kBehaviorName, [](const Element&) { return std::make_shared<GridBhv>(); });
}

std::uint32_t GridBhv::Subscription() const
{
    namespace G = Platform::Html::Group;
    return G::Key | G::Behavior | G::MethodCall | G::ScriptCall;
}

void GridBhv::Attached(const Element& self)
{
    table_ = self;
    table_.PostEvent(kInitEvent, table_, 0);
}

void GridBhv::Detached(const Element&)
{
    ++generation_;  // a load under way stops
    guard_.Clear();
    rowsByElement_.clear();
    rows_.clear();
    DropPendingRows();
    columns_.clear();
    headerRow_ = {};
    table_ = {};
}

bool GridBhv::OnKey(const Element&, Event& e)
{
    if (e.cmd != Platform::Html::Key::Down || e.sinking)
        return false;
    if (e.keyCode == kKeyArrowUp || e.keyCode == kKeyArrowDown) {
        Script::LogOnly(kGridBhvSource, __LINE__, [&] { MoveCurrentRow(e.keyCode == kKeyArrowDown ? 1 : -1); });
        return true;
    }
    if (e.keyCode != kKeyInsert && e.keyCode != kKeyDelete)
        return false;
    Script::LogOnly(kGridBhvSource, __LINE__,
                    [&] { RunProcessOfClass(e.keyCode == kKeyInsert ? "AddPrc" : "DeletePrc"); });
    return true;
}

bool GridBhv::OnBehaviorEvent(const Element&, Event& e)
{
    if (e.cmd == kInitEvent) {
        if (e.sinking || e.source != table_)
            return false;
        Script::LogOnly(kGridBhvSource, __LINE__, [&] { Initialize(); });
        return true;
    }
    if (e.cmd == Behavior::TableRowsBack) {
        if (e.sinking)
            return false;
        // The table: all its rows whose mark is gone; a row: that one.
        if (e.source == table_) {
            Script::LogOnly(kGridBhvSource, __LINE__, [&] { RefreshRowsBack(); });
            return true;
        }
        Row* row = e.source.Parent() == table_ ? RowOfElement(e.source) : nullptr;
        if (!row)
            return false;
        Script::LogOnly(kGridBhvSource, __LINE__, [&] { RefreshRow(*row); });
        return true;
    }
    if (e.cmd == Behavior::TableHeaderClick && !e.sinking) {
        if (settings_.sortable && initialized_) {
            Script::LogOnly(kGridBhvSource, __LINE__, [&] {
                sortColumn_ = static_cast<std::size_t>(e.reason);
                OnHeaderClick(e.source);
            });
        }
        return true;
    }
    if (e.cmd == Behavior::TableRowClick && !e.sinking && initialized_ && !movingByKey_ &&
        !settings_.onClickPrc.empty()) {
        Script::LogOnly(kGridBhvSource, __LINE__, [&] {
            RunNamedProcess(GetSelection(), settings_.onClickPrc, static_cast<std::size_t>(e.reason), true);
        });
        return false;
    }
    if (e.cmd == Behavior::TableRowDoubleClick && e.sinking) {
        if (settings_.disableDblClick)
            return true;
        Script::LogOnly(kGridBhvSource, __LINE__, [&] {
            const std::vector<Core::IBizObjPtr> selection = GetSelection();
            if (!settings_.onDblClickPrc.empty())
                RunNamedProcess(selection, settings_.onDblClickPrc, static_cast<std::size_t>(e.reason), true);
            else
                RunProcessOfClass(selection.empty() ? "AddPrc" : "EditPrc");
        });
        return true;
    }
    return false;
}

std::vector<std::string> GridBhv::ScriptMethodNames() const
{
    return {"GetSelectedObj", "GetSelectedObjects", "GetRowObject", "GetProcessMenu", "RunProcess", "GetMainObject"};
}

bool GridBhv::OnScriptCall(const Element&, const std::string& name, const std::vector<Value>& args, Value& result)
{
    const auto names = ScriptMethodNames();
    if (std::find(names.begin(), names.end(), name) == names.end())
        return false;
    Script::LogOnly(kGridBhvSource, __LINE__, [&] {
        if (name == "GetSelectedObj") {
            const auto selection = GetSelection();
            result = selection.empty() ? Value::Null() : ScriptObjectOf(table_, selection.front());
        } else if (name == "GetSelectedObjects") {
            Value::Array objects;
            for (const auto& obj : GetSelection())
                objects.push_back(ScriptObjectOf(table_, obj));
            result = Value(std::move(objects));
        } else if (name == "GetRowObject") {
            Row* row = args.empty() ? nullptr : RowOfElement(args[0].AsElement());
            result = row ? ScriptObjectOf(table_, row->object.lock()) : Value::Null();
        } else if (name == "GetProcessMenu") {
            const Core::IBizObjPtr main = mainObject_.lock();
            Core::IAttr* collection = PathEnd(main);
            if (!collection || collection->IsReadOnly())
                return;
            const ProcessMap map = BuildProcessMap(GetSelection(), false);
            if (map.empty())
                return;
            Value::Array menu;
            for (const auto& [processName, entry] : map) {
                const Core::IProcess& process = *entry.first;
                Value::Map item{{"name", Value(processName)}, {"screenName", Value(process.GetDisplayName())}};
                const std::string& icon = process.Icon.Get();
                if (!icon.empty())
                    item.emplace_back("icon", Value(icon));
                menu.emplace_back(std::move(item));
            }
            result = Value(std::move(menu));
        } else if (name == "RunProcess") {
            if (args.empty() || !args[0].IsString())
                throw Platform::Html::Script::ArgumentError(0, "string");
            std::size_t column = 0;
            if (args.size() > 1 && !args[1].IsUndefined()) {
                if (!args[1].IsInt())
                    throw Platform::Html::Script::ArgumentError(1, "integer");
                column = static_cast<std::size_t>(args[1].AsInt());
            }
            const std::string& process = args[0].AsString();
            // Hidden processes run only by the names the table gives them.
            const bool named =
                !process.empty() && (process == settings_.onClickPrc || process == settings_.onDblClickPrc);
            RunNamedProcess(GetSelection(), process, column, named);
        } else if (name == "GetMainObject") {
            result = ScriptObjectOf(table_, GetMainObject());
        }
    });
    return true;
}

void GridBhv::Initialize()
{
    COLVANE_DCHECK_UI_THREAD();
    if (initialized_ || !table_)
        return;
    initialized_ = true;
    Script::IScriptHost& host = Script::HostRegistry::Instance().GetHost(table_.Window());
    Core::IBizObjPtr main = host.GetBizObj();
    mainObject_ = main;

    const auto path = table_.GetAttribute("attrPath");
    if (!path)
        throw Core::QVExcept(kGridBhvSource, __LINE__, "String attribute '{}' not found in '{}'", "attrPath",
                             table_.Attribute("id", table_.Tag()));
    pathText_ = *path;
    settings_.displayClass = table_.Attribute("DisplayClass");
    settings_.onDblClickPrc = table_.Attribute("OnDblClickPrc");
    settings_.onClickPrc = table_.Attribute("OnClickPrc");
    settings_.disableDblClick = Flag(table_, "DisableDblClick", false);
    settings_.insertAtTop = Flag(table_, "InsertAtTop", false);
    settings_.dynamic = Flag(table_, "Dynamic", true);
    settings_.sortable = Flag(table_, "Sortable", true);
    settings_.allRows = Flag(table_, "AllRows", false);
    const auto fixed = table_.GetAttribute("fixedrows");
    settings_.fixedRows = fixed ? LeadingInt(*fixed) : -1;
    settings_.showDerivedObjectsMenu = Flag(table_, "ShowDerivedObjectsMenu", false);
    settings_.showParentClassMenu = Flag(table_, "ShowParentClassMenu", false);
    settings_.rowClass = table_.Attribute("TRClass");
    settings_.keepCurrentRow = Flag(table_, "KeepCurrentRow", false);
    settings_.rowsAfterTurn = Flag(table_, "RowsAfterTurn", false);

    if (!settings_.displayClass.empty()) {
        displayClass_ = Core::Meta::BizObjFactory::Instance().FindClassInfo(settings_.displayClass, true);
    } else {
        if (!main)
            throw Core::QVExcept(kGridBhvSource, __LINE__, "The grid '{}' has no DisplayClass and its window no object",
                                 pathText_);
        const Core::Meta::IAttrInfo* info = Core::AttrPath(pathText_).GetAttrInfo(main->GetClassInfo());
        const auto* assoc = dynamic_cast<const Core::Meta::IO2MAssocInfo*>(info);
        if (!assoc)
            throw Core::QVExcept(kGridBhvSource, __LINE__,
                                 "Wrong type '{}' for One2ManyAssoc attrPath '{}', in object '{}':{}",
                                 info ? Core::ValueTypeToString(info->GetType()) : "none", pathText_,
                                 main->GetClassName(), main->GetOID().ToString());
        displayClass_ = &assoc->GetTargetClassInfo();
    }

    if (settings_.fixedRows >= 1)
        headerRow_ = table_.Child(static_cast<std::size_t>(settings_.fixedRows - 1));
    if (headerRow_) {
        for (const Element& cell : headerRow_.Children())
            columns_.emplace_back(cell, settings_.dynamic, displayClass_);
    }

    if (settings_.sortable && headerRow_) {
        const std::vector<Element> cells = headerRow_.Children();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (const auto sort = cells[i].GetAttribute("sort")) {
                sortColumn_ = i;
                descending_ = *sort == "desc";
                break;
            }
        }
        if (sortColumn_ < cells.size()) {
            Element cell = cells[sortColumn_];
            cell.SetState(descending_ ? State::Checked : State::Visited);
        }
    }
    // A page holds only the rows it shows and a margin around them; the
    // rows below the header rows are all here.
    if (!settings_.allRows)
        table_.SetAttribute("rowwindow", std::to_string(FirstRow()));
    // Followed before the rows are built: what the form's script does to the
    // collection while they are is then seen.
    Subscribe();
    LoadRows();
}

void GridBhv::Subscribe()
{
    const Core::ConnectionGuard::Token token = guard_.Reset();
    Core::IBizObjPtr main = mainObject_.lock();
    if (!main)
        return;
    Core::AttrSlot slot([this](const Core::IAttrChangedInfo& info) { OnCollectionChanged(info); });
    PathEnd(main, &slot.Track(token));
}

Core::IAttr* GridBhv::PathEnd(const Core::IBizObjPtr& main, const Core::AttrSlot* handler) const
{
    if (!main)
        return nullptr;
    Core::IBizObjPtr object = main;
    const Core::Meta::IAttrInfo* link = nullptr;
    for (std::size_t offset = 0;;) {
        const std::size_t dot = pathText_.find('.', offset);
        const std::string_view name = std::string_view(pathText_).substr(
            offset, dot == std::string::npos ? std::string_view::npos : dot - offset);
        const Core::Meta::IAttrInfo* info = object->GetClassInfo().GetAttrInfoByName(name, false);
        if (!info) {
            if (link && MayHave(*link, name))
                return nullptr;
            throw Core::QVExcept(kGridBhvSource, __LINE__,
                                 "Attribute name='{}' not found in class '{}' of attrPath '{}'", name,
                                 object->GetClassName(), pathText_);
        }
        Core::IAttr& attr = info->GetAttr(*object);
        if (handler)
            attr.Subscribe(*handler);
        if (dot == std::string::npos)
            return &attr;
        object = attr.GetObject();
        if (!object)
            return nullptr;
        link = info;
        offset = dot + 1;
    }
}

void GridBhv::LoadRows()
{
    Core::IBizObjPtr main = mainObject_.lock();
    Core::IAttr* value = PathEnd(main);
    if (!value)
        return;
    if (value->GetType() != Core::vtOne2ManyAssoc)
        throw Core::QVExcept(kGridBhvSource, __LINE__,
                             "Wrong type '{}' for One2ManyAssoc attrPath '{}', in object '{}':{}", value->GetTypeName(),
                             pathText_, main->GetClassName(), main->GetOID().ToString());
    auto* collection = static_cast<Core::IOne2ManyAssocAttr*>(value);
    // The form's script runs for every row built and may change the
    // collection, or the path to it, meanwhile: the objects are taken first,
    // each is looked up again before its row is built, and a clear or reload
    // that happened meanwhile has taken over.
    std::vector<Core::IBizObjPtr> objects;
    const std::size_t n = collection->GetCount();
    objects.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        objects.push_back(collection->GetObjectAt(i));
    const std::uint64_t generation = ++generation_;
    for (const Core::IBizObjPtr& obj : objects) {
        if (generation_ != generation || PathEnd(main) != value)
            return;
        if (obj && collection->FindByOID(obj->GetOID()))
            InsertRow(obj);
    }
    if (generation_ != generation)
        return;
    Sort();
    table_.Update();
}

void GridBhv::InsertRow(const Core::IBizObjPtr& obj)
{
    InsertRow(obj, table_ && table_.HasScriptMethod(kInsertRowHook));
}

void GridBhv::InsertRow(const Core::IBizObjPtr& obj, bool hook)
{
    Script::LogOnly(kGridBhvSource, __LINE__, [&] {
        if (!obj || !table_)
            return;
        // Looked up first: a duplicate gets no row at all.
        if (rows_.count(obj->GetOID()) != 0)
            throw Core::QVExcept(kGridBhvSource, __LINE__, "Try to insert row with duplicated OID");
        // Built whole before it joins the table, so that the table records
        // one change for it. In a table whose rows start off the page it
        // starts off the page too, and gets its cells only when a page takes
        // it (see Row::Init); empty ones at once for the form's row hook,
        // which may mark them.
        Element tr = Element::Create("tr");
        if (Platform::Html::RowsStartOffPage(table_))
            Platform::Html::SetOffPage(tr, true);
        auto owned = std::make_unique<Row>();
        Row& row = *owned;
        row.onMark = [this] { StartMarkSweep(); };
        row.Init(columns_, settings_.rowClass, tr, obj, hook);
        const std::size_t at = InsertPosition(obj);
        rows_.emplace(obj->GetOID(), std::move(owned));
        rowsByElement_[tr.Raw()] = &row;
        table_.Insert(tr, at);
        if (hook)
            table_.CallScriptMethod(kInsertRowHook, {Value(tr)});
    });
}

std::size_t GridBhv::InsertPosition(const Core::IBizObjPtr& obj)
{
    const std::size_t first = FirstRow();
    std::size_t end = table_.ChildCount();
    if (!settings_.sortable || sortColumn_ >= columns_.size())
        return settings_.insertAtTop ? first : end;
    // A sorted grid takes a new row at its place at once: the page never
    // shows it out of order while the sort that follows is pending (a ladder
    // with its new level at the bottom). Among equal keys: after them, as
    // the stable sort of an appended row leaves it, or before them for a
    // grid that inserts at the top.
    Column& column = columns_[sortColumn_];
    const RowSorter::Key key = RowSorter::KeyOf(column.ValueOf(obj));
    // Whether the new row goes before the row at position.
    const auto before = [&](std::size_t position) {
        const Row* row = RowOfElement(table_.Child(position));
        const RowSorter::Key other = row ? RowSorter::KeyOf(column.ValueOf(row->object.lock())) : RowSorter::Key{};
        int order = descending_ ? RowSorter::CompareKeys(other, key) : RowSorter::CompareKeys(key, other);
        if (order == 0)
            order = settings_.insertAtTop ? -1 : 1;
        return order < 0;
    };
    if (first == end || before(first))
        return first;
    // Most new rows go to one end (the newest order in a list by time).
    if (!before(end - 1))
        return end;
    std::size_t begin = first + 1;
    --end;
    while (begin < end) {
        const std::size_t mid = begin + (end - begin) / 2;
        if (before(mid))
            end = mid;
        else
            begin = mid + 1;
    }
    return begin;
}

void GridBhv::ClearRows()
{
    ++generation_;
    if (table_ && settings_.fixedRows >= 0) {
        const std::size_t first = FirstRow();
        for (std::size_t i = table_.ChildCount(); i > first; --i)
            table_.Child(i - 1).Detach();
    }
    rowsByElement_.clear();
    rows_.clear();
    DropPendingRows();
}

void GridBhv::OnCollectionChanged(const Core::IAttrChangedInfo& info)
{
    COLVANE_DCHECK_UI_THREAD();
    // The form's script runs for every row built and may take the table, and
    // with it this behaviour, out of the document: kept until the end.
    const std::shared_ptr<GridBhv> keep = weak_from_this().lock();
    Script::LogOnly(kGridBhvSource, __LINE__, [&] {
        if (!table_ || !table_.GetDocument())
            return;
        switch (info.GetKind()) {
        case Core::IAttrChangedInfo::ctOne2OneAssocChanged:
            // Followed anew along the path as it is now, up to an empty link
            // when there is one: the collection shown before is no longer
            // followed, the links still are.
            ClearRows();
            Subscribe();
            LoadRows();
            return;
        case Core::IAttrChangedInfo::ctOne2ManyAssocAdded: {
            Core::IBizObjPtr added = static_cast<const Core::AddObjectChangedInfo&>(info).element.lock();
            if (!added)
                return;
            if (settings_.rowsAfterTurn && DeferRow(added))
                return;
            // The sort is asked for before the form's row hook runs: what the
            // hook posts (the ladder brings its inside row into view that
            // way) then runs on the rows in their order.
            ScheduleSort();
            InsertRow(added);
            return;
        }
        case Core::IAttrChangedInfo::ctOne2ManyAssocRemoved: {
            const Core::Uuid& oid = static_cast<const Core::DeleteObjectChangedInfo&>(info).oid;
            // Added and removed within one turn: it never had a row.
            if (pendingOids_.erase(oid) != 0)
                return;
            const auto it = rows_.find(oid);
            if (it == rows_.end())
                return;
            std::unique_ptr<Row> row = std::move(it->second);
            rows_.erase(it);
            rowsByElement_.erase(row->element.Raw());
            row->object.reset();
            Element heir = settings_.keepCurrentRow && row->element.HasState(State::Current)
                ? NeighbourRow(row->element)
                : Element();
            row->element.Detach();
            if (heir)
                heir.SetState(State::Current);
            return;
        }
        case Core::IAttrChangedInfo::ctOne2ManyAssocCleared: ClearRows(); return;
        case Core::IAttrChangedInfo::ctOne2ManyAssocReset:
            ClearRows();
            LoadRows();
            return;
        default: return;
        }
    });
}

void GridBhv::ScheduleSort()
{
    if (sortPending_ || !table_ || !table_.GetDocument())
        return;
    // After the notification that added the row has returned; additions that
    // arrive meanwhile share one sort.
    sortPending_ = table_.GetDocument()->Post([weak = weak_from_this()] {
        if (auto grid = weak.lock()) {
            grid->sortPending_ = false;
            Script::LogOnly(kGridBhvSource, __LINE__, [&] { grid->Sort(); });
        }
    });
}

bool GridBhv::DeferRow(const Core::IBizObjPtr& obj)
{
    if (!rowsPosted_) {
        if (!table_ || !table_.GetDocument())
            return false;
        // After the notification that added the object has returned; the
        // objects added meanwhile join with it, and share one sort.
        rowsPosted_ = table_.GetDocument()->Post([weak = weak_from_this()] {
            if (auto grid = weak.lock())
                Script::LogOnly(kGridBhvSource, __LINE__, [&] { grid->InsertPendingRows(); });
        });
        if (!rowsPosted_)
            return false;
    }
    if (pendingOids_.insert(obj->GetOID()).second)
        pendingRows_.push_back(obj);
    return true;
}

void GridBhv::InsertPendingRows()
{
    // The form's row hook may add or remove objects while the rows are
    // built: those added join this pass, those removed are skipped. Still
    // marked as posted meanwhile, so that they post nothing more.
    struct Done {
        bool& posted;
        ~Done() { posted = false; }
    } done{rowsPosted_};
    bool inserted = false;
    std::vector<std::weak_ptr<Core::IBizObj>> batch;
    while (!pendingRows_.empty() && table_) {
        batch.swap(pendingRows_);
        // The form's row hook is looked up once for the pass.
        const bool hook = table_.HasScriptMethod(kInsertRowHook);
        for (const std::weak_ptr<Core::IBizObj>& weak : batch) {
            const Core::IBizObjPtr obj = weak.lock();
            if (!obj || pendingOids_.erase(obj->GetOID()) == 0 || rows_.count(obj->GetOID()) != 0)
                continue;
            InsertRow(obj, hook);
            inserted = true;
        }
        batch.clear();
    }
    // The next turn's objects go into the memory this one's took.
    if (pendingRows_.capacity() < batch.capacity())
        pendingRows_.swap(batch);
    // Rows stand at their places as they join; the sort is for keys that
    // moved since. It runs before what the row hook posts (the ladder
    // brings its inside row into view that way), which then finds the rows
    // in their order.
    if (inserted)
        Sort();
}

void GridBhv::DropPendingRows()
{
    pendingRows_.clear();
    pendingOids_.clear();
}

void GridBhv::StartMarkSweep()
{
    if (sweeping_ || !table_ || !table_.GetDocument() || !table_.GetDocument()->Loop())
        return;
    // The timer ends itself, from its own callback (where the loop surely
    // lives), once no mark is left or the grid is gone.
    Platform::Ui::UiLoop* loop = table_.GetDocument()->Loop();
    auto id = std::make_shared<Platform::Ui::TimerId>(0);
    *id = loop->SetTimer(
        kChangeMarkSweep,
        [weak = weak_from_this(), loop, id] {
            auto grid = weak.lock();
            bool left = false;
            if (grid)
                Script::LogOnly(kGridBhvSource, __LINE__, [&] { left = grid->SweepMarks(); });
            if (left)
                return;
            loop->KillTimer(*id);
            if (grid)
                grid->sweeping_ = false;
        },
        true);
    sweeping_ = true;
}

bool GridBhv::SweepMarks()
{
    const Core::SteadyTime now = Core::SteadyNow();
    bool marksLeft = false;
    for (auto& [oid, row] : rows_) {
        for (std::size_t i = 0; i < row->markedAt.size() && i < columns_.size(); ++i) {
            Core::SteadyTime& marked = row->markedAt[i];
            if (marked == Core::SteadyTime::min())
                continue;
            if (now - marked < kChangeMarkTime) {
                marksLeft = true;
                continue;
            }
            marked = Core::SteadyTime::min();
            if (i >= row->cells.size() || row->cells[i].Parent() != row->element)
                continue;
            Element& cell = row->cells[i];
            const std::string plain = columns_[i].CellClass();
            if (cell.Attribute("class") != plain)
                cell.SetAttribute("class", plain);
        }
    }
    return marksLeft;
}

void GridBhv::RefreshRowsBack()
{
    for (auto& [oid, row] : rows_)
        RefreshRow(*row);
}

void GridBhv::RefreshRow(Row& row)
{
    if (!row.stale || Platform::Html::IsOffPage(row.element))
        return;
    row.stale = false;
    const Core::IBizObjPtr obj = row.object.lock();
    if (row.blank && row.cells.empty()) {
        row.blank = false;
        if (obj)
            row.BuildCells(columns_, obj);
        return;
    }
    for (std::size_t i = 0; obj && i < columns_.size(); ++i)
        columns_[i].Refresh(row, i, obj);
    row.blank = false;
}

void GridBhv::Sort()
{
    if (!settings_.sortable || columns_.empty() || !table_)
        return;
    const Core::ValueType type =
        sortColumn_ < columns_.size() ? columns_[sortColumn_].Type() : Core::ValueType{Core::vtString};
    RowSorter sorter(sortColumn_, descending_, type);
    const std::size_t first = FirstRow();
    const std::size_t count = table_.ChildCount();
    // Most sorts follow rows added at their places to rows whose keys did
    // not move (a list of orders by time): they find the rows in order and
    // leave them without building the sort.
    std::vector<std::pair<Element, RowSorter::Key>> keys;
    keys.reserve(count > first ? count - first : 0);
    bool ordered = true;
    for (std::size_t i = first; i < count; ++i) {
        Element child = table_.Child(i);
        Row* row = RowOfElement(child);
        RowSorter::Key key = row && sortColumn_ < columns_.size()
            ? RowSorter::KeyOf(columns_[sortColumn_].ValueOf(row->object.lock()))
            : RowSorter::Key{};
        if (ordered && !keys.empty()) {
            const RowSorter::Key& before = keys.back().second;
            ordered = (descending_ ? RowSorter::CompareKeys(key, before) : RowSorter::CompareKeys(before, key)) <= 0;
        }
        keys.emplace_back(std::move(child), std::move(key));
    }
    if (ordered)
        return;
    for (auto& [child, key] : keys)
        sorter.SetKey(child, std::move(key));
    table_.SortChildren(first, count, [&](const Element& a, const Element& b) { return sorter.Compare(a, b); });
}

void GridBhv::OnHeaderClick(const Element& clicked)
{
    Element cell = clicked;
    Element checked;
    Element visited;
    if (headerRow_) {
        for (const Element& c : headerRow_.Children()) {
            if (!checked && c.HasState(State::Checked))
                checked = c;
            if (!visited && c.HasState(State::Visited))
                visited = c;
        }
    }
    if (checked) {
        if (checked == cell) {
            cell.SetState(State::Visited, State::Checked);
            descending_ = false;
        } else {
            cell.SetState(State::Checked);
            checked.SetState(0, State::Checked);
            descending_ = true;
        }
    } else if (visited) {
        if (visited == cell) {
            cell.SetState(State::Checked, State::Visited);
            descending_ = true;
        } else {
            cell.SetState(State::Visited);
            visited.SetState(0, State::Visited);
            descending_ = false;
        }
    } else {
        cell.SetState(State::Checked);
        descending_ = true;
    }
    Element current;
    for (std::size_t i = table_.ChildCount(); i > FirstRow(); --i) {
        const Element child = table_.Child(i - 1);
        if (child.HasState(State::Current)) {
            current = child;
            break;
        }
    }
    Sort();
    if (current)
        current.ScrollIntoView();
}

void GridBhv::MoveCurrentRow(int step)
{
    if (!table_)
        return;
    std::vector<Element> rows;
    std::size_t current = 0;
    bool hasCurrent = false;
    for (std::size_t i = 0; i < table_.ChildCount(); ++i) {
        const Element child = table_.Child(i);
        if (!RowOfElement(child))
            continue;
        if (!hasCurrent && child.HasState(State::Current)) {
            current = rows.size();
            hasCurrent = true;
        }
        rows.push_back(child);
    }
    if (rows.empty())
        return;
    std::size_t next = step > 0 ? 0 : rows.size() - 1;
    if (hasCurrent) {
        if ((step > 0 && current + 1 >= rows.size()) || (step < 0 && current == 0))
            return;
        next = step > 0 ? current + 1 : current - 1;
    }
    // As a click on the row: it alone is current, and the form hears of it.
    for (Element& row : rows)
        if (row.HasState(State::Current))
            row.SetState(0, State::Current);
    rows[next].SetState(State::Current);
    rows[next].ScrollIntoView();
    // The form hears of it as a click; OnClickPrc is for the pointer's.
    movingByKey_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{movingByKey_};
    table_.SendEvent(Behavior::TableRowClick, rows[next], 0);
}

std::vector<Core::IBizObjPtr> GridBhv::GetSelection() const
{
    std::vector<Core::IBizObjPtr> selection;
    if (!table_)
        return selection;
    for (std::size_t i = table_.ChildCount(); i > 0; --i) {
        const Element child = table_.Child(i - 1);
        if (!(child.GetState() & (State::Checked | State::Current)))
            continue;
        if (Row* row = RowOfElement(child))
            if (Core::IBizObjPtr obj = row->object.lock())
                selection.push_back(std::move(obj));
    }
    return selection;
}

Element GridBhv::NeighbourRow(const Element& row) const
{
    const std::size_t at = row.Index();
    const std::size_t count = table_.ChildCount();
    for (std::size_t i = at + 1; i < count; ++i)
        if (RowOfElement(table_.Child(i)))
            return table_.Child(i);
    for (std::size_t i = at; i > FirstRow(); --i)
        if (RowOfElement(table_.Child(i - 1)))
            return table_.Child(i - 1);
    return {};
}

Row* GridBhv::RowOfElement(const Element& row) const
{
    const auto it = rowsByElement_.find(row.Raw());
    return it == rowsByElement_.end() ? nullptr : it->second;
}

Core::IBizObjPtr GridBhv::GetMainObject()
{
    Core::IBizObjPtr main = mainObject_.lock();
    if (!main)
        return nullptr;
    const auto dot = pathText_.rfind('.');
    if (dot == std::string::npos)
        return main;
    Core::AttrPath owner(pathText_.substr(0, dot));
    Core::IAttr* link = owner.GetValue(main);
    return link ? link->GetObject() : nullptr;
}

std::int32_t GridBhv::OwnerWindow() const
{
    return static_cast<std::int32_t>(table_.Window());
}

GridBhv::ProcessMap GridBhv::BuildProcessMap(const std::vector<Core::IBizObjPtr>& selection, bool includeHidden)
{
    Core::IBizObjPtr target = GetMainObject();
    const Core::Meta::IClassInfo* cls = selection.empty() ? displayClass_ : &selection.front()->GetClassInfo();
    if (!cls)
        throw Core::QVExcept(kGridBhvSource, __LINE__, "DisplayClassInfo not available");
    std::vector<Core::IProcessPtr> found;
    cls->GetAvailableProcesses(target, selection, includeHidden, found, settings_.showParentClassMenu);
    if (settings_.showDerivedObjectsMenu && displayClass_) {
        for (const Core::Meta::IClassInfo* derived : displayClass_->GetDescendants())
            derived->GetAvailableProcesses(target, selection, includeHidden, found, settings_.showParentClassMenu);
    }
    ProcessMap map;
    for (const Core::IProcessPtr& process : found)
        map.emplace(process->Name.Get(), std::make_pair(process, target));  // the first keeps the name
    return map;
}

void GridBhv::RunNamedProcess(const std::vector<Core::IBizObjPtr>& selection, const std::string& name,
                              std::size_t columnIndex, bool includeHidden)
{
    const ProcessMap map = BuildProcessMap(selection, includeHidden);
    const auto it = map.find(name);
    if (it == map.end())
        throw Core::QVExcept(kGridBhvSource, __LINE__, "Process '{}' not found", Script::ShortenForLog(name));
    const auto& [process, target] = it->second;
    Core::ProcessCall call(process->GetObjectClassName(), selection, target, OwnerWindow());
    // A column the grid does not have gives no path.
    if (columnIndex < columns_.size())
        call.text = columns_[columnIndex].PathText();
    call.Execute(process);
}

void GridBhv::RunProcessOfClass(const std::string& className)
{
    const std::vector<Core::IBizObjPtr> selection = GetSelection();
    const ProcessMap map = BuildProcessMap(selection, false);
    const Core::Meta::IClassInfo* wanted = Core::Meta::BizObjFactory::Instance().FindClassInfo(className, true);
    for (const auto& [name, entry] : map) {
        const auto& [process, target] = entry;
        if (process->GetClassInfo().IsKindOf(*wanted)) {
            Core::ProcessCall call(process->GetObjectClassName(), selection, target, OwnerWindow());
            call.Execute(process);
            return;
        }
    }
}

}  // namespace Grid
