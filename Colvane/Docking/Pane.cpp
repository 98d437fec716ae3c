#include "Colvane/Docking/Pane.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "Colvane/Docking/DispCall.h"
#include "Colvane/Shell/XmlText.h"
#include "Colvane/Docking/DockPaneHostWnd.h"
#include "Colvane/Visual/SciterTitle.h"
#include "Colvane/Visual/SciterWnd.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Automation/ComError.h"
#include "Platform/Docking/DockingControl.h"
#include "Platform/Docking/Layout.h"
#include "Platform/Html/Element.h"
#include "Platform/Ui/Screen.h"

namespace Visual {

namespace Auto = Platform::Automation;
namespace Ui = Platform::Ui;

namespace {
using namespace Platform::Docking::MemberNames;
constexpr int kNewPaneWidth = 200;
constexpr int kNewPaneHeight = 120;
constexpr int kNewPaneDirection = 2;  // docked at the top until floated
constexpr int kGapBelowMainWindow = 2;
constexpr int kMaxPaneExtent = 32000;

Auto::IDispatch& ControlOf(const DockPaneHostWnd& host)
{
    Auto::IDispatch* control = host.Control();
    if (!control)
        throw Auto::ComError(Auto::Result::Pointer, "The docking control is not available");
    return *control;
}
}  // namespace

Pane::Pane() = default;
Pane::~Pane() = default;

void Pane::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Form);
    COLVANE_ATTR(d, ObjectClass);
    COLVANE_ATTR(d, PaneID);
    COLVANE_ATTR(d, ObjectXML);
}

std::string Pane::GetStoredSettings(const std::string& id)
{
    auto record = WidgetConfig::Find(Form.Get(), id);
    return record ? record->Data.Get() : std::string();
}

void Pane::SetStoredSettings(const std::string& id, const std::string& text)
{
    auto record = WidgetConfig::Find(Form.Get(), id);
    if (!record) {
        record = WidgetConfig::Create();
        record->Form = Form.Get();
        record->ID = id;
    }
    record->Data = text;
    Core::Persistent::Save(record);
}

std::shared_ptr<Auto::IDispatch> Pane::FindItem() const
{
    Auto::IDispatch* control = host_ ? host_->Control() : nullptr;
    if (!control)
        return nullptr;
    return Disp::ObjectOf(Disp::Call(*control, Ctl::FindPane, {std::int32_t(PaneID.Get())}));
}

void Pane::SetCaption(const std::string& text)
{
    if (auto item = FindItem())
        Disp::Put(*item, Item::Title, text);
}

void Pane::SetPaneSize(int width, int height)
{
    auto item = FindItem();
    if (!item)
        return;
    auto minSize = Disp::ObjectOf(Disp::Get(*item, Item::MinTrackSize));
    auto maxSize = Disp::ObjectOf(Disp::Get(*item, Item::MaxTrackSize));
    if (!minSize || !maxSize)
        throw Auto::ComError(Auto::Result::Pointer);
    Disp::Call(*minSize, Platform::Docking::Members::Size::SetSize, {width, height});
    Disp::Call(*maxSize, Platform::Docking::Members::Size::SetSize, {width, height});
    Disp::Call(ControlOf(*host_), Ctl::RecalcLayout);
    Disp::Call(*minSize, Platform::Docking::Members::Size::SetSize, {0, 0});
    Disp::Call(*maxSize, Platform::Docking::Members::Size::SetSize, {kMaxPaneExtent, kMaxPaneExtent});
}

std::pair<int, int> Pane::GetClientSize()
{
    auto item = FindItem();
    if (!item)
        return {0, 0};
    const Ui::Rect r = Disp::ItemRect(*item);
    return {std::abs(r.right - r.left), std::abs(r.bottom - r.top)};
}

namespace {

// The least height a docked pane keeps when a new one goes below it: a
// caption, a header and a few rows.
constexpr int kMinDockedHeight = 220;

// The size a pane's form asks for, empty when unknown.
Ui::Size FormSizeOf(const DockPaneHostWnd& host, int paneId)
{
    const auto found = host.Panes().find(paneId);
    if (found == host.Panes().end() || !found->second->GetWindow())
        return {0, 0};
    return found->second->GetWindow()->GetFormSize();
}

int FormWidthOf(const DockPaneHostWnd& host, int paneId)
{
    return FormSizeOf(host, paneId).width;
}

namespace D = Platform::Docking;

// The height a docked part asks for: its forms' heights with the captions,
// tabs and splitters around them. A pane without a form asks for the height
// it has. The pane being opened is not among the host's panes yet: its form's
// size comes apart.
struct NewForm {
    int paneId;
    Ui::Size size;
};
int WantedHeight(const DockPaneHostWnd& host, const D::DockingControl& dock, const D::Node& n, const NewForm& opened)
{
    switch (n.kind) {
    case D::Node::Kind::Client: return 0;
    case D::Node::Kind::Tabs: {
        int tallest = 0;
        for (int id : n.panes) {
            const int form = id == opened.paneId ? opened.size.height : FormSizeOf(host, id).height;
            tallest = std::max(tallest, form > 0 ? form : dock.Pane(id).size.height);
        }
        return tallest + D::Metrics::Caption + (n.panes.size() > 1 ? D::Metrics::TabStrip : 0);
    }
    case D::Node::Kind::Split: {
        int out = 0;
        for (const D::Node& c : n.children)
            out = n.vertical ? out + WantedHeight(host, dock, c, opened) + D::Metrics::Splitter
                             : std::max(out, WantedHeight(host, dock, c, opened));
        return out;
    }
    }
    return 0;
}

// The screen rectangle a docked part covers, empty for the free centre.
Ui::Rect BoxOf(const D::DockingControl& dock, const D::Node& n)
{
    Ui::Rect out{};
    if (n.kind == D::Node::Kind::Tabs) {
        for (const auto& g : dock.Groups())
            if (g.uid == n.uid)
                out = g.rect;
        return out;
    }
    for (const D::Node& c : n.children) {
        const Ui::Rect r = BoxOf(dock, c);
        if (r.Empty())
            continue;
        out = out.Empty() ? r
                          : Ui::Rect{std::min(out.left, r.left), std::min(out.top, r.top), std::max(out.right, r.right),
                                     std::max(out.bottom, r.bottom)};
    }
    return out;
}

// The split that holds the group of a pane directly; null when the group is
// the whole arrangement.
const D::Node* ColumnOf(const D::Node& n, int paneId)
{
    if (n.kind != D::Node::Kind::Split)
        return nullptr;
    for (const D::Node& c : n.children) {
        if (c.kind == D::Node::Kind::Tabs && c.Contains(paneId))
            return &n;
        if (const D::Node* inner = ColumnOf(c, paneId))
            return inner;
    }
    return nullptr;
}

// Docks a new pane in a control that fills its docked area: tabbed into a
// docked group showing the same form, else next to the largest docked group,
// where both keep their forms' widths: to its right when the two forms fit
// side by side (a tall group: below it first, while both keep a useful
// height), below it while both keep a useful height, else tabbed into it.
// Alone it fills the area. To the right, the new pane gets at least its
// form's width (half the group when both fit in half). Below, the parts of
// its column get the heights their forms ask for and the new pane the room
// they leave; short of room, they share the column in proportion to those
// heights. A short form (a list of messages) keeps a modest strip and the
// trading forms get the height.
void DockNewPane(DockPaneHostWnd& host, D::DockingControl& dock, int paneId, const std::string& form, Ui::Size formSize,
                 const std::vector<D::DockingControl::GroupBox>& before, int skipGroup = 0)
{
    for (const auto& [id, other] : host.Panes())
        if (id != paneId && other->Form.Get() == form && dock.HasPane(id) && !dock.IsClosed(id) && !dock.FrameOf(id)) {
            dock.MovePane(paneId, {.kind = D::DropTarget::Kind::Pane, .pane = id, .tab = true});
            return;
        }
    // The groups as they were before the pane was made: the control gave it a
    // place of its own, which goes back to the others when it moves.
    const D::DockingControl::GroupBox* largest = nullptr;
    for (const auto& g : before)
        if (!g.frame && g.uid != skipGroup && dock.HasPane(g.selected) &&
            (!largest ||
             std::int64_t(g.rect.Width()) * g.rect.Height() >
                 std::int64_t(largest->rect.Width()) * largest->rect.Height()))
            largest = &g;
    if (!largest)
        return;
    const int target = largest->selected;
    const int neighbourWidth = largest->rect.Width();
    const int neighbourForm = std::max(FormWidthOf(host, target), 0);
    const int formWidth = formSize.width;
    const bool sideBySide = neighbourWidth >= formWidth + neighbourForm;
    const bool below = largest->rect.Height() >= 2 * kMinDockedHeight;
    const bool tall = largest->rect.Width() * 2 < largest->rect.Height() * 3;
    if (!sideBySide && !below) {
        dock.MovePane(paneId, {.kind = D::DropTarget::Kind::Pane, .pane = target, .tab = true});
        return;
    }
    const bool right = sideBySide && !(tall && below);
    dock.MovePane(
        paneId, {.kind = D::DropTarget::Kind::Pane, .side = right ? D::Side::Right : D::Side::Bottom, .pane = target});
    if (!right) {
        const D::Node* column = ColumnOf(dock.GetLayout().docked, paneId);
        if (!column || !column->vertical)
            return;
        std::vector<int> weights;
        int wanted = 0, opened = -1;
        for (const D::Node& part : column->children) {
            if (part.kind == D::Node::Kind::Tabs && part.Contains(paneId))
                opened = int(weights.size());
            weights.push_back(WantedHeight(host, dock, part, {paneId, formSize}));
            wanted += weights.back() + (part.kind == D::Node::Kind::Client ? 0 : D::Metrics::Splitter);
        }
        // Room to spare: the others get what they ask for, the pane just
        // opened the rest.
        const int spare = BoxOf(dock, *column).Height() + D::Metrics::Splitter - wanted;
        if (spare > 0 && opened >= 0)
            weights[std::size_t(opened)] += spare;
        dock.ShareSplit(column->uid, weights);
        return;
    }
    Ui::Rect placed;
    for (const auto& g : dock.Groups())
        if (std::find(g.panes.begin(), g.panes.end(), paneId) != g.panes.end())
            placed = g.rect;
    if (placed.Empty())
        return;
    const int grow = std::max(formWidth, std::min(neighbourWidth / 2, neighbourWidth - neighbourForm)) - placed.Width();
    if (grow == 0)
        return;
    for (const auto& split : dock.Splitters()) {
        if (split.frame || split.vertical)
            continue;
        if (split.rect.right == placed.left && split.rect.top <= placed.top && split.rect.bottom >= placed.bottom) {
            dock.MoveSplitter(split.uid, split.index, -grow);
            return;
        }
    }
}

// The least width a pane keeps beside another when its form names none.
constexpr int kDefaultMinWidth = 320;

Ui::Size LeastSizeOf(Ui::Size named)
{
    return {named.width > 0 ? named.width : kDefaultMinWidth, std::max(named.height, kMinDockedHeight)};
}

// Docks a pane opened from another docked pane next to its source, splitting
// the source's group rather than tabbing over it: to its right when both
// keep the least width their forms name and the source is high enough for
// the new form, else below it when both keep their least heights and the
// source is wide enough for the new form. The new
// pane gets half the group, within what both need and what its form asks
// for. False when neither fits: the pane goes to the largest other group.
bool DockBesideSource(DockPaneHostWnd& host, D::DockingControl& dock, int paneId, Ui::Size formSize, Ui::Size formLeast,
                      int sourceId, const D::DockingControl::GroupBox& source)
{
    const auto found = host.Panes().find(sourceId);
    const Ui::Size sourceLeast = LeastSizeOf(found != host.Panes().end() && found->second->GetWindow()
                                                 ? found->second->GetWindow()->GetFormMinSize()
                                                 : Ui::Size{});
    const Ui::Size least = LeastSizeOf(formLeast);
    const Ui::Rect box = source.rect;
    const int splitter = D::Metrics::Splitter;
    const bool beside = box.Width() >= sourceLeast.width + least.width + splitter && box.Height() >= least.height;
    const bool below = box.Height() >= sourceLeast.height + least.height + splitter && box.Width() >= least.width;
    if (!beside && !below)
        return false;
    dock.MovePane(
        paneId,
        {.kind = D::DropTarget::Kind::Pane, .side = beside ? D::Side::Right : D::Side::Bottom, .pane = sourceId});
    Ui::Rect placed;
    for (const auto& g : dock.Groups())
        if (std::find(g.panes.begin(), g.panes.end(), paneId) != g.panes.end())
            placed = g.rect;
    if (placed.Empty())
        return true;
    const int whole = beside ? box.Width() : box.Height();
    const int sourceKeeps = beside ? sourceLeast.width : sourceLeast.height;
    const int asked = beside ? formSize.width : formSize.height;
    const int needs = beside ? least.width : least.height;
    // Half the room, no more than the form asks for, no less than it needs,
    // and never what the source needs.
    int wanted = whole / 2;
    if (asked > 0)
        wanted = std::min(wanted, asked);
    wanted = std::min(std::max(wanted, needs), whole - splitter - sourceKeeps);
    const int grow = wanted - (beside ? placed.Width() : placed.Height());
    if (grow == 0)
        return true;
    for (const auto& split : dock.Splitters()) {
        if (split.frame || split.vertical != !beside)
            continue;
        const bool touches = beside
            ? split.rect.right == placed.left && split.rect.top <= placed.top && split.rect.bottom >= placed.bottom
            : split.rect.bottom == placed.top && split.rect.left <= placed.left && split.rect.right >= placed.right;
        if (touches) {
            dock.MoveSplitter(split.uid, split.index, -grow);
            break;
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<Pane> Pane::Open(DockPaneHostWnd& host, int paneId, const std::string& form,
                                 const Core::IBizObjPtr& obj, int sourceId)
{
    auto pane = Pane::Create();
    pane->Form = form;
    pane->PaneID = paneId;
    pane->openerId_ = sourceId;
    // A maximised source covers the docked area: what it opens would dock
    // under it, out of sight. The layout comes back first, so that the new
    // pane goes beside its source with both in view.
    if (const auto source = sourceId != 0 ? host.FindPaneById(sourceId) : nullptr; source && source->IsMaximized())
        source->ToggleMaximized();
    Auto::IDispatch& control = ControlOf(host);
    // In a control that fills its area the pane is made as small as can be:
    // the place it is made in takes (and gives back) next to nothing.
    std::vector<Platform::Docking::DockingControl::GroupBox> before;
    int width = kNewPaneWidth, height = kNewPaneHeight;
    if (auto* dock = host.GetDockingControl(); dock && dock->FillsArea()) {
        before = dock->Groups();
        width = height = 1;
    }
    auto item = Disp::ObjectOf(
        Disp::Call(control, Ctl::CreatePane, {paneId, width, height, kNewPaneDirection, Auto::DispatchPtr()}));
    try {
        pane->AttachWindow(host, item, obj);
        if (auto* dock = host.GetDockingControl(); dock && dock->FillsArea()) {
            const Ui::Size formSize = pane->window_->GetFormSize();
            // Opened from a docked pane: beside it, else below it, else in the
            // largest other group; the source stays in view either way.
            const auto source = std::find_if(before.begin(), before.end(), [&](const D::DockingControl::GroupBox& g) {
                return sourceId != 0 && !g.frame && dock->HasPane(sourceId) &&
                    std::find(g.panes.begin(), g.panes.end(), sourceId) != g.panes.end();
            });
            if (source == before.end() ||
                !DockBesideSource(host, *dock, paneId, formSize, pane->window_->GetFormMinSize(), sourceId, *source))
                DockNewPane(host, *dock, paneId, form, formSize, before, source == before.end() ? 0 : source->uid);
            pane->Activate();
            return pane;
        }
        Ui::Size size = pane->window_->GetFormSize();
        size.width &= ~1;
        const Ui::WindowManager& windows = *GetUiContext().windows;
        const Ui::Point mouse = Ui::Screen::Instance().CursorPos();
        int left = mouse.x - size.width / 2;
        int top = mouse.y;
        if (auto main = windows.GetRect(windows.Owner(host.GetHwnd())); main && main->bottom > mouse.y)
            top = main->bottom + kGapBelowMainWindow;
        KeepInsideVirtualScreen(left, top, size.width, size.height);
        Disp::Call(control, Ctl::FloatPane, {item, left, top, left + size.width, top + size.height});
        pane->Activate();
    } catch (...) {
        // No half-made pane: the window and the item go.
        pane->DestroyPaneWindow();
        if (auto found = pane->FindItem())
            Disp::Call(control, Ctl::RemovePane, {found});
        throw;
    }
    return pane;
}

void Pane::AttachWindow(DockPaneHostWnd& host, const std::shared_ptr<Auto::IDispatch>& item,
                        const Core::IBizObjPtr& obj)
{
    host_ = &host;
    DestroyPaneWindow();
    window_ = std::make_unique<SciterWnd>(this, Form.Get(), obj);
    try {
        window_->CreateFrame(WndStyle::Visible | WndStyle::ClipChildren, 0, host.GetHwnd(), {});
    } catch (...) {
        DestroyPaneWindow();
        throw;
    }
    if (!item)
        throw Auto::ComError(Auto::Result::Pointer);
    Disp::Put(*item, Item::Title, GetTitle());
    Disp::Put(*item, Item::Handle, std::int64_t(window_->GetHwnd()));
}

Core::IBizObjPtr Pane::RestoreObject() const
{
    const std::string& className = ObjectClass.Get();
    if (className.empty())
        return nullptr;
    auto& factory = Core::Meta::BizObjFactory::Instance();
    if (ObjectXML.Get().empty())
        return factory.CreateObject(className);
    Core::Meta::IClassInfo* info = factory.FindClassInfo(className, true);
    if (info->GetMapper()) {
        Core::Uuid oid;
        Core::IBizObjPtr obj;
        if (Core::Uuid::FromString(oid, ObjectXML.Get()))
            obj = Core::Persistent::GetObject(*info, Core::AttrCondition(0, Core::UuidValue(oid), Core::coEqual));
        if (!obj)
            QV_THROW("Object '{}' with OID='{}' not found", className, ObjectXML.Get());
        return obj;
    }
    // The stored text is read like any text from outside: the reader
    // descends once per nested element.
    if (!Colvane::XmlDepthWithin(ObjectXML.Get()))
        QV_THROW("Object '{}' of pane id={} is nested too deeply", className, PaneID.Get());
    auto obj = info->CreateObject();
    std::istringstream in(ObjectXML.Get());
    boost::property_tree::ptree doc;
    boost::property_tree::read_xml(in, doc);
    if (auto element = doc.get_child_optional("Object"))
        Core::Persistent::SimpleXMLMapper::LoadObject(*element, obj);
    return obj;
}

void Pane::Restore(DockPaneHostWnd& host, const std::shared_ptr<Auto::IDispatch>& item)
{
    host_ = &host;
    if (window_ && window_->GetHwnd()) {
        if (!item)
            throw Auto::ComError(Auto::Result::Pointer);
        Disp::Put(*item, Item::Handle, std::int64_t(window_->GetHwnd()));
        return;
    }
    Core::IBizObjPtr obj = RestoreObject();
    if (obj)
        obj->SetMode(Core::bomWork);
    AttachWindow(host, item, obj);
}

bool Pane::Save()
{
    SetOID(Core::Uuid::New());
    if (Core::IBizObjPtr obj = GetDataObject()) {
        ObjectClass = obj->GetClassName();
        if (obj->GetClassInfo().GetMapper()) {
            ObjectXML = obj->GetOID().ToString();
        } else {
            boost::property_tree::ptree doc;
            auto& element = doc.add_child("Object", boost::property_tree::ptree());
            Core::Persistent::XmlMapperWriter::SaveObject(*obj, element);
            std::ostringstream out;
            boost::property_tree::write_xml(
                out, doc, boost::property_tree::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
            ObjectXML = out.str();
        }
    }
    return Core::Persistent::Save(std::static_pointer_cast<Core::IBizObj>(shared_from_this()));
}

void Pane::Select()
{
    if (auto item = FindItem())
        Disp::Call(*item, Item::Select);
}

void Pane::Activate()
{
    Select();
    if (window_ && window_->GetHwnd() && HasUiContext())
        GetUiContext().windows->Activate(window_->GetHwnd());
}

int Pane::GetOpenerId() const
{
    return openerId_;
}

Core::IBizObjPtr Pane::GetOpenerObject()
{
    if (!host_ || openerId_ == 0)
        return nullptr;
    const auto opener = host_->FindPaneById(openerId_);
    // A pane closed since is gone from the table: its object is no one's to give.
    return opener && opener->GetWindow() ? opener->GetDataObject() : nullptr;
}

void Pane::EnableContent(bool enable)
{
    const Core::IBizObjPtr obj = GetDataObject();
    if (!obj || !window_->GetView())
        return;
    const std::string& className = obj->GetClassName();
    if (className.find("Log") != std::string::npos || className.find("Test") != std::string::npos)
        return;
    Platform::Html::Element root = window_->GetView()->Root();
    if (enable)
        root.SetState(0, Platform::Html::State::Disabled);
    else
        root.SetState(Platform::Html::State::Disabled);
}

void Pane::ToggleMaximized()
{
    auto item = FindItem();
    if (!item)
        return;
    Auto::IDispatch& control = ControlOf(*host_);
    if (!maximized_) {
        maximized_ = true;
        savedLayout_ = Disp::Call(control, Ctl::SaveLayout).ToString();
        const Ui::WindowManager& windows = *GetUiContext().windows;
        const Ui::Rect near = windows.GetRect(windows.Owner(host_->GetHwnd())).value_or(Ui::Rect{});
        // The docked area: below a main window along the top, never over it.
        const Ui::Rect area = host_->GetDockingControl() ? host_->GetDockingControl()->DockArea()
                                                         : Ui::Screen::Instance().MonitorFromRect(near).workArea;
        Disp::Call(control, Ctl::FloatPane, {item, area.left, area.top, area.right, area.bottom});
    } else {
        maximized_ = false;
        // The arrangement comes back exactly as it was saved. Panes opened
        // since the pane was maximised are not in the saved text: they are
        // added to it floating where they are now, so that the arrangement
        // is loaded once and no pane is docked in passing (a pane docked
        // and floated again would leave its neighbours resized).
        namespace Dock = Platform::Docking;
        Dock::Layout restored = Dock::ReadLayout(savedLayout_);
        const Dock::Layout now = Dock::ReadLayout(Disp::Call(control, Ctl::SaveLayout).ToString());
        std::set<int> openBefore;
        for (const auto& p : restored.panes)
            if (!p.closed)
                openBefore.insert(p.id);
        namespace Metrics = Dock::Metrics;
        const int border = Metrics::FrameBorder;
        for (const auto& [id, pane] : host_->Panes()) {
            if (!pane->window_ || openBefore.count(id))
                continue;
            auto other = pane->FindItem();
            const auto state = std::find_if(now.panes.begin(), now.panes.end(),
                                            [id = id](const Dock::PaneState& p) { return p.id == id; });
            if (!other || state == now.panes.end())
                continue;
            const Ui::Rect client = Disp::ItemRect(*other);
            // A pane closed then and open now keeps its place among the items.
            const auto kept = std::find_if(restored.panes.begin(), restored.panes.end(),
                                           [id = id](const Dock::PaneState& p) { return p.id == id; });
            if (kept != restored.panes.end())
                *kept = *state;
            else
                restored.panes.push_back(*state);
            Dock::FloatingGroup group;
            group.rect = {client.left - border, client.top - Metrics::Caption - border, client.right + border,
                          client.bottom + border};
            group.root = Dock::Node::Tabs(id);
            restored.floating.push_back(std::move(group));
        }
        Disp::Call(control, Ctl::LoadLayout, {Dock::WriteLayout(restored)});
        savedLayout_.clear();
    }
}

std::string Pane::GetTitle()
{
    return window_ ? window_->GetTitle().GetTitle() : std::string();
}

bool Pane::HasTitle(const std::string& text)
{
    return window_ && GetTitle() == text;
}

Core::IBizObjPtr Pane::GetDataObject() const
{
    return window_ ? window_->GetBizObj() : nullptr;
}

void Pane::DestroyPaneWindow()
{
    if (!window_)
        return;
    window_->UnloadForm();
    if (HasUiContext())
        window_->DestroyWindow();
    window_.reset();
}

void WidgetConfig::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Form);
    COLVANE_ATTR(d, ID);
    COLVANE_ATTR(d, Data);
}

std::shared_ptr<WidgetConfig> WidgetConfig::Find(const std::string& form, const std::string& id)
{
    auto& info = Core::Meta::ClassInfo<WidgetConfig>::Instance();
    const Core::ComplexCondition both(
        Core::AttrCondition(*info.GetAttrInfoByName("Form", true), Core::StringValue(form)),
        Core::AttrCondition(*info.GetAttrInfoByName("ID", true), Core::StringValue(id)));
    return Core::Persistent::GetObject<WidgetConfig>(info, both);
}

}  // namespace Visual
