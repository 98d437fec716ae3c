#include "Platform/Display/RowWindow.h"

#include "Platform/Display/Wire.h"
#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/OffPage.h"
#include "Platform/Html/Patch.h"

#include "Platform/Html/Events.h"
#include "Platform/Ui/ErrorReport.h"

#include <algorithm>

namespace Platform::Display {

using Html::Detail::Node;

namespace {

void RowElementIds(const Node* n, std::vector<std::uint64_t>& ids)
{
    ids.push_back(n->id);
    for (const Node* c : n->elems)
        RowElementIds(c, ids);
}

// Tells the table that rows of it are back on the page: its owner brings them
// up to date now (the rows named, or all when none are). What that writes is
// not recorded when quiet: the rows go whole.
void TellRowsBack(const Html::Element& table, bool quiet, const std::vector<Node*>& rows = {})
{
    Html::Document* doc = table.GetDocument();
    if (!doc)
        return;
    struct Recording {
        Html::Document& doc;
        bool was;
        ~Recording() { doc.SetRecording(was); }
    } restore{*doc, doc->IsRecording()};
    if (quiet)
        doc->SetRecording(false);
    if (rows.empty()) {
        Html::Element(table).SendEvent(Html::Behavior::TableRowsBack, table);
        return;
    }
    // Held as elements: the owner may take rows out meanwhile. Each row goes
    // straight to the table's behaviours: it is no event of the page's, and
    // taken through the document it would reach the form's script for
    // every row.
    std::vector<Html::Element> back;
    back.reserve(rows.size());
    for (Node* n : rows)
        back.emplace_back(n);
    const auto handlers = table.Handlers();
    for (const Html::Element& row : back) {
        if (row.Parent() != table)
            continue;
        Html::Event e;
        e.kind = Html::Event::Kind::Behavior;
        e.cmd = Html::Behavior::TableRowsBack;
        e.target = table;
        e.source = row;
        for (const auto& h : handlers) {
            if (!(h->Subscription() & Html::Group::Behavior))
                continue;
            bool done = false;
            try {
                done = h->OnEvent(table, e);
            } catch (...) {
                Ui::ReportCurrentException("Display");
            }
            if (done)
                break;
        }
    }
}

}  // namespace

const RowTables::Table* RowTables::Find(std::uint64_t table) const
{
    const auto it = tables_.find(table);
    return it == tables_.end() ? nullptr : &it->second;
}

void RowTables::Rescan(const Html::Document& doc)
{
    tables_.clear();
    owners_.clear();
    nodesOfRow_.clear();
    std::vector<Node*> stack{doc.Root().Raw()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!n)
            continue;
        if (RowWindowFixed(n)) {
            Register(Html::Element(n));
            continue;
        }
        stack.insert(stack.end(), n->elems.rbegin(), n->elems.rend());
    }
}

void RowTables::Register(const Html::Element& table)
{
    const Node* t = table.Raw();
    Unregister(t->id);
    Unregister(t->id, false);
    Table& entry = tables_[t->id];
    entry.element = table;
    Html::SetRowsStartOffPage(table, true);
    entry.fixed = RowWindowFixed(t).value_or(0);
    std::vector<std::uint64_t> ids;
    for (std::size_t i = entry.fixed; i < t->elems.size(); ++i) {
        ids.clear();
        RowElementIds(t->elems[i], ids);
        AddRow(t->id, t->elems[i]->id, ids);
        // No page holds a row yet: each window brings its own.
        t->elems[i]->offPage = true;
    }
}

void RowTables::Unregister(std::uint64_t table, bool back)
{
    const auto it = tables_.find(table);
    if (it == tables_.end())
        return;
    const Html::Element element = it->second.element;
    const std::size_t fixed = it->second.fixed;
    tables_.erase(it);
    std::erase_if(owners_, [&](const auto& o) { return o.second.table == table; });
    std::erase_if(nodesOfRow_, [&](const auto& r) { return !owners_.count(r.first); });
    if (!back)
        return;
    Html::SetRowsStartOffPage(element, false);
    bool wasOff = false;
    Node* t = element.Raw();
    for (std::size_t i = fixed; t && i < t->elems.size(); ++i) {
        wasOff |= t->elems[i]->offPage;
        t->elems[i]->offPage = false;
    }
    // No page needs to hear of it: a page that still shows the table gets
    // its document whole, and otherwise none shows it. Rows caught up with
    // the patches recorded would send (or keep) a change of every stale cell.
    if (wasOff)
        TellRowsBack(element, true);
}

void RowTables::Release()
{
    while (!tables_.empty())
        Unregister(tables_.begin()->first);
}

void RowTables::AddRow(std::uint64_t table, std::uint64_t row, const std::vector<std::uint64_t>& nodes)
{
    std::vector<std::uint64_t>& list = nodesOfRow_[row];
    for (std::uint64_t id : nodes) {
        auto [it, added] = owners_.try_emplace(id, Owner{table, row});
        if (added)
            list.push_back(id);
        else
            it->second = Owner{table, row};
    }
    if (owners_.try_emplace(row, Owner{table, row}).second)
        list.push_back(row);
}

void RowTables::TrackRow(std::uint64_t table, const Html::Element& row)
{
    if (!tables_.count(table) || row.Parent() != tables_.at(table).element)
        return;
    std::vector<std::uint64_t> ids;
    RowElementIds(row.Raw(), ids);
    RemoveRow(row.Id());
    AddRow(table, row.Id(), ids);
}

void RowTables::RemoveRow(std::uint64_t row)
{
    const auto it = nodesOfRow_.find(row);
    if (it == nodesOfRow_.end())
        return;
    for (std::uint64_t id : it->second)
        owners_.erase(id);
    nodesOfRow_.erase(it);
}

void RowTables::Prune(const Html::Document& doc)
{
    std::vector<std::uint64_t> gone;
    for (const auto& [id, table] : tables_)
        if (table.element.GetDocument() != &doc)
            gone.push_back(id);
    for (std::uint64_t id : gone)
        Unregister(id);
}

RowTables::Route RowTables::Classify(const Html::Patch& p, const Html::Document& doc)
{
    using K = Html::Patch::Kind;
    if (p.kind == K::Attribute && p.name == kRowWindowAttribute) {
        const bool known = tables_.count(p.node) != 0;
        if (!p.text) {
            // The page holds only a window of the rows: it needs them all now.
            Unregister(p.node);
            return {known ? Route::Resync : Route::Pass};
        }
        const Html::Element table = doc.FindById(p.node);
        if (!table)
            return {};
        Register(table);
        return {Route::Marked, p.node};
    }
    // HTML that brings a windowed table of its own: found when the document
    // is sent whole.
    if ((p.kind == K::Inserted || p.kind == K::Content) && p.text &&
        p.text->find(kRowWindowAttribute) != std::string::npos)
        return {Route::Resync};
    if (tables_.empty())
        return {};
    if (const auto t = tables_.find(p.node); t != tables_.end()) {
        const std::size_t fixed = t->second.fixed;
        switch (p.kind) {
        case K::Inserted:
            if (p.index < fixed || p.ids.empty())
                return {Route::Resync};
            AddRow(p.node, p.ids.front(), p.ids);
            return {Route::Due, p.node};
        case K::Moved: return p.index < fixed ? Route{Route::Resync} : Route{Route::Due, p.node};
        case K::Content:
        case K::Text: return {Route::Resync};
        case K::Detached: Unregister(p.node); return {};
        default: return {};
        }
    }
    const auto o = owners_.find(p.node);
    if (o == owners_.end())
        return {};
    const Owner owner = o->second;
    if (p.kind == K::Detached && p.node == owner.row) {
        RemoveRow(owner.row);
        return {Route::Due, owner.table};
    }
    if (p.kind == K::ScrollIntoView)
        return {Route::ScrollTo, owner.table, owner.row};
    if (p.kind == K::Inserted || p.kind == K::Content)
        AddRow(owner.table, owner.row, p.ids);
    return {Route::Row, owner.table, owner.row};
}

std::vector<std::string> RowWindowPatch(const RowTables::Table& table, RowWindow& window)
{
    const Node* t = table.element.Raw();
    const std::size_t fixed = table.fixed;
    const std::size_t total = t->elems.size() > fixed ? t->elems.size() - fixed : 0;
    const std::size_t count = std::min(window.count, kMaxWindowRows);
    std::size_t scrollIndex = total;
    if (window.scrollTo)
        for (std::size_t i = fixed; i < t->elems.size(); ++i)
            if (t->elems[i]->id == window.scrollTo) {
                scrollIndex = i - fixed;
                break;
            }
    std::size_t first = window.first;
    // A row asked into view out of the window: the window moves to it.
    if (scrollIndex < total && (scrollIndex < first || scrollIndex >= first + count))
        first = scrollIndex > count / 2 ? scrollIndex - count / 2 : 0;
    // Past the end (rows went since the page asked): the last rows.
    if (first + count > total)
        first = total > count ? total - count : 0;
    const std::size_t end = std::min(total, first + count);

    // Rows off the page go whole, once their table has brought them up to
    // date (also a row the page holds: it has missed what changed since).
    std::vector<bool> whole(end - first);
    std::vector<Node*> back;
    for (std::size_t i = first; i < end; ++i) {
        Node* row = t->elems[fixed + i];
        whole[i - first] = row->offPage || !window.shown.count(row->id);
        if (row->offPage)
            back.push_back(row);
        row->offPage = false;
    }
    if (!back.empty())
        TellRowsBack(table.element, true, back);

    const std::string id = std::to_string(t->id);
    std::string out = "[\"rw\"," + id + "," + std::to_string(total) + "," + std::to_string(first) + ",[";
    std::unordered_set<std::uint64_t> shown;
    shown.reserve(end - first);
    std::vector<Html::Element> rows;
    rows.reserve(end - first);
    window.sentWhole.clear();
    for (std::size_t i = first; i < end && i + fixed < t->elems.size(); ++i) {
        const Node* row = t->elems[fixed + i];
        if (i > first)
            out += ',';
        if (whole[i - first]) {
            AppendTree(out, row);
            window.sentWhole.emplace_back(const_cast<Node*>(row));
        } else
            out += std::to_string(row->id);
        shown.insert(row->id);
        rows.emplace_back(const_cast<Node*>(row));
    }
    out += "]," + std::to_string(fixed) + "]";
    window.letGo.clear();
    for (Html::Element& row : window.rows)
        if (!shown.count(row.Id()))
            window.letGo.push_back(std::move(row));
    window.rows = std::move(rows);
    std::vector<std::string> patches{std::move(out)};
    if (scrollIndex < total)
        patches.push_back("[\"sr\"," + id + "," + std::to_string(scrollIndex) + (window.center ? ",1]" : ",0]"));
    window.first = first;
    window.shown = std::move(shown);
    window.due = false;
    window.scrollTo = 0;
    return patches;
}

void MarkRowsOffPage(const RowTables::Table& table, const std::function<bool(std::uint64_t)>& held)
{
    Node* t = table.element.Raw();
    for (std::size_t i = table.fixed; t && i < t->elems.size(); ++i) {
        Node* row = t->elems[i];
        if (!row->offPage && !held(row->id))
            row->offPage = true;
    }
}

void MarkRowsOffPage(const RowTables::Table& table, const std::vector<Html::Element>& rows,
                     const std::function<bool(std::uint64_t)>& held)
{
    for (const Html::Element& row : rows)
        if (row.Parent() == table.element && !Html::IsOffPage(row) && !held(row.Id()))
            Html::SetOffPage(row, true);
}

}  // namespace Platform::Display
