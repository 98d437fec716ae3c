#include "Colvane/Docking/DockPaneHostWnd.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "Colvane/Docking/DispCall.h"
#include "Colvane/Docking/Pane.h"
#include "Colvane/Visual/SciterWnd.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Automation/ComError.h"
#include "Platform/Docking/DockingControl.h"
#include "Platform/Docking/DockingEvents.h"
#include "Platform/Docking/DockingObjects.h"
#include "Platform/System/ThreadCheck.h"

namespace Visual {

namespace Auto = Platform::Automation;
namespace Ui = Platform::Ui;

namespace {

using namespace Platform::Docking::MemberNames;

constexpr int kActionClosed = 3;
constexpr int kActionCheckSize = 14;
// A caption click this close to the right edge of the pane's window toggles maximising.
constexpr int kMaximizeHotZone = 40;
// The first layout's shares, in a hundred: the top row of the height, the
// main pane of the top row's width.
constexpr int kFirstLayoutTopShare = 68;
constexpr int kFirstLayoutMainShare = 75;

Auto::DispatchPtr Required(const Auto::DispatchPtr& item)
{
    if (!item)
        throw Auto::ComError(Auto::Result::Pointer);
    return item;
}

}  // namespace

// Forwards the control's events to the host while it lives.
class DockPaneHostWnd::Sink final : public Platform::Docking::DockingEvents {
public:
    explicit Sink(DockPaneHostWnd* host) : host_(host) {}
    void Detach() { host_ = nullptr; }

    void OnAttachPane(const Auto::DispatchPtr& item) override
    {
        if (host_)
            host_->OnAttachPane(item);
    }
    void OnPaneAction(int action, const Auto::DispatchPtr& item, const Auto::DispatchPtr&, bool&) override
    {
        if (host_)
            host_->OnPaneAction(action, item);
    }
    void OnPaneCaptionHit(const Auto::DispatchPtr& item, int x, int y, bool&) override
    {
        if (host_)
            host_->OnPaneCaptionHit(item, x, y);
    }

private:
    DockPaneHostWnd* host_;
};

DockPaneHostWnd::DockPaneHostWnd() = default;

DockPaneHostWnd::~DockPaneHostWnd()
{
    if (sink_)
        sink_->Detach();
    // The panes' windows go with their records, before the control.
    for (auto& [id, pane] : panes_)
        pane->DestroyPaneWindow();
    panes_.clear();
    dispatch_.reset();
    control_.reset();
    if (windows_ && hwnd_ && HasUiContext() && GetUiContext().windows == windows_)
        windows_->Destroy(hwnd_);
}

void DockPaneHostWnd::Create(WindowId parent)
{
    COLVANE_DCHECK_UI_THREAD();
    windows_ = GetUiContext().windows;
    hwnd_ = windows_->Create({.title = {},
                              .rect = {},
                              .owner = parent,
                              .visible = true,
                              // a child of the main window, never a frame of its own
                              .style = Platform::Ui::Style::Child,
                              .handler = [this](WindowId, const Ui::Message& m) -> std::optional<std::int64_t> {
                                  if (m.code == Ui::Msg::Destroy)
                                      OnHostDestroyed();
                                  return std::nullopt;
                              }});
    if (!hwnd_)
        return;
    CreateControl();
    LoadPanes();
}

void DockPaneHostWnd::OnHostDestroyed()
{
    // The pane windows were children of the host window and are gone with it.
    for (auto& [id, pane] : panes_)
        pane->DestroyPaneWindow();
    if (sink_)
        sink_->Detach();
    dispatch_.reset();
    control_.reset();
    hwnd_ = 0;
}

void DockPaneHostWnd::CreateControl()
{
    try {
        auto settings = Platform::Docking::CreateGlobalSettings();
        auto resources = Disp::ObjectOf(Disp::Get(*settings, Platform::Docking::Members::GlobalSettings::Resources));
        if (!resources)
            throw Auto::ComError(Auto::Result::Pointer);
        Disp::Call(*resources, Platform::Docking::Members::Resources::Load, {"res.dll", "office2010black.ini"});
        Disp::Put(*settings, Platform::Docking::Members::GlobalSettings::StringResource, "StringResourceEn.dll");

        control_ = std::make_unique<Platform::Docking::DockingControl>(*windows_, hwnd_);
        dispatch_ = control_->Dispatch();
        if (!dispatch_)
            throw Auto::ComError(Auto::Result::Pointer);
        if (sink_)
            throw Auto::ComError(Auto::Result::Fail);
        sink_ = std::make_shared<Sink>(this);
        control_->Advise(sink_);

        Disp::Put(*dispatch_, Ctl::Theme, std::int32_t(1));
        Disp::Put(*dispatch_, Ctl::Appearance, std::int32_t(10));
        auto options = Disp::ObjectOf(Disp::Get(*dispatch_, Ctl::Options));
        if (!options)
            throw Auto::ComError(Auto::Result::Pointer);
        const std::pair<Auto::DispId, Auto::Variant> values[] = {{10, true},
                                                                 {9, true},
                                                                 {16, std::int32_t(0)},
                                                                 {11, std::int32_t(18)},
                                                                 {6, true},
                                                                 {22, false},
                                                                 {26, true},
                                                                 {15, true},
                                                                 {31, std::int32_t(1)},
                                                                 {28, true}};
        for (const auto& [id, value] : values)
            Disp::Put(*options, id, value);
        // A workstation: the docked panes share the area below the main window.
        control_->SetFillArea(true);
    }
    QV_CATCH_ALL_LOG
}

void DockPaneHostWnd::LoadPanes()
{
    Core::Persistent::IMapper* mapper = Core::Meta::ClassInfo<Pane>::Instance().GetMapper();
    if (!mapper)
        return;
    std::vector<Core::IBizObjPtr> loaded;
    mapper->Load(Core::ICondition(), loaded, -1);
    for (const auto& obj : loaded) {
        auto pane = std::dynamic_pointer_cast<Pane>(obj);
        if (pane)
            panes_.emplace(pane->PaneID.Get(), pane);  // the first one with an id stays
    }
}

int DockPaneHostWnd::NextPaneId()
{
    if (nextId_ == 0) {
        for (const auto& [id, pane] : panes_)
            nextId_ = std::max(nextId_, id);
    }
    if (nextId_ < std::numeric_limits<int>::max())
        return ++nextId_;
    // A damaged store may hold the largest id there is: counting on would
    // overflow, so the lowest id no open pane uses is taken instead.
    int id = 1;
    while (panes_.contains(id))
        ++id;
    return id;
}

Visual::DockPaneHostWnd::PanePtr DockPaneHostWnd::FindPaneById(int id) const
{
    auto it = panes_.find(id);
    return it == panes_.end() ? nullptr : it->second;
}

DockPaneHostWnd::PanePtr DockPaneHostWnd::FindPaneByTitle(const std::string& title) const
{
    for (const auto& [id, pane] : panes_)
        if (pane->HasTitle(title))
            return pane;
    return nullptr;
}

void DockPaneHostWnd::ShowPane(const std::string& form, const Core::IBizObjPtr& obj)
{
    ShowPaneFrom(form, obj, 0);
}

int DockPaneHostWnd::PaneIdOfWindow(std::int64_t window) const
{
    if (window == 0)
        return 0;
    for (const auto& [id, pane] : panes_)
        if (pane->GetWindow() && std::int64_t(pane->GetWindow()->GetHwnd()) == window)
            return id;
    return 0;
}

void DockPaneHostWnd::ShowPaneFrom(const std::string& form, const Core::IBizObjPtr& obj, std::int64_t ownerWindow)
{
    COLVANE_DCHECK_UI_THREAD();
    if (obj && obj->GetClassInfo().IsSingleton()) {
        for (const auto& [id, pane] : panes_) {
            const Core::IBizObjPtr shown = pane->GetDataObject();
            if (shown && shown->GetOID() == obj->GetOID()) {
                pane->Select();
                return;
            }
        }
    }
    const int id = NextPaneId();
    auto pane = Pane::Open(*this, id, form, obj, PaneIdOfWindow(ownerWindow));
    panes_[id] = std::move(pane);
}

int DockPaneHostWnd::FirstPaneOf(const std::string& className) const
{
    for (const auto& [id, pane] : panes_) {
        const Core::IBizObjPtr shown = pane->GetDataObject();
        if (shown && shown->GetClassName() == className)
            return id;
    }
    return 0;
}

namespace {

namespace D = Platform::Docking;

// The innermost split with the two panes in parts of their own; null when
// they share a group or one is not docked.
const D::Node* SplitBetween(const D::Node& n, int a, int b)
{
    if (n.kind != D::Node::Kind::Split)
        return nullptr;
    for (const D::Node& c : n.children)
        if (c.Contains(a) && c.Contains(b))
            return SplitBetween(c, a, b);
    return n.Contains(a) && n.Contains(b) ? &n : nullptr;
}

// Shares that split: the part with the first pane gets `first` parts in a
// hundred, the part with the second the rest.
void ShareBetween(D::DockingControl& dock, int firstPane, int secondPane, int first)
{
    const D::Node* split = SplitBetween(dock.GetLayout().docked, firstPane, secondPane);
    if (!split)
        return;
    std::vector<int> weights;
    for (const D::Node& c : split->children)
        weights.push_back(c.Contains(firstPane) ? first : c.Contains(secondPane) ? 100 - first : 0);
    dock.ShareSplit(split->uid, weights);
}

}  // namespace

void DockPaneHostWnd::ArrangeFirstLayout(int main, int side, int below)
{
    COLVANE_DCHECK_UI_THREAD();
    D::DockingControl* dock = control_.get();
    auto open = [&](int id) { return id != 0 && dock->HasPane(id) && !dock->IsClosed(id); };
    if (!dock || !dock->FillsArea() || !open(main))
        return;
    if (open(side) && side != main)
        dock->MovePane(side, {.kind = D::DropTarget::Kind::Pane, .side = D::Side::Right, .pane = main});
    if (open(below) && below != main && below != side)
        dock->MovePane(below, {.kind = D::DropTarget::Kind::Side, .side = D::Side::Bottom});
    // The trading forms get the room: the desk most of the width, Messages a
    // column beside it, Orders & trades a band below both.
    if (open(below))
        ShareBetween(*dock, main, below, kFirstLayoutTopShare);
    if (open(side))
        ShareBetween(*dock, main, side, kFirstLayoutMainShare);
}

void DockPaneHostWnd::OnAttachPane(const Auto::DispatchPtr& item)
{
    try {
        Required(item);
        const int id = Disp::Get(*item, Item::Id).ToInt32();
        if (auto pane = FindPaneById(id)) {
            pane->Restore(*this, item);
            return;
        }
        Core::Logging::Error(fmt::format("Can't attach pane id={} - not found", id));
        if (dispatch_) {
            if (auto found = Disp::ObjectOf(Disp::Call(*dispatch_, Ctl::FindPane, {id})))
                Disp::Call(*dispatch_, Ctl::RemovePane, {found});
        }
    }
    QV_CATCH_ALL_LOG
}

void DockPaneHostWnd::OnPaneAction(int action, const Auto::DispatchPtr& item)
{
    try {
        if (action == kActionClosed) {
            ClosePaneById(Disp::Get(*Required(item), Item::Id).ToInt32());
        } else if (action == kActionCheckSize) {
            const Ui::Rect r = Disp::ItemRect(*Required(item));
            if (r.top > r.bottom)
                Disp::Put(*item, Item::Flag, true);
        }
    }
    QV_CATCH_ALL_LOG
}

void DockPaneHostWnd::OnPaneCaptionHit(const Auto::DispatchPtr& item, int x, int y)
{
    try {
        Required(item);
        const auto window = static_cast<WindowId>(Disp::Get(*item, Item::Handle).ToInt64());
        const auto rect = windows_ ? windows_->GetRect(window) : std::nullopt;
        if (!rect)
            return;
        const int cx = x - rect->left;
        const int cy = y - rect->top;
        if (cy < 0 && rect->Width() - cx < kMaximizeHotZone) {
            if (auto pane = FindPaneById(Disp::Get(*item, Item::Id).ToInt32()))
                pane->ToggleMaximized();
        }
    }
    QV_CATCH_ALL_LOG
}

void DockPaneHostWnd::ClosePaneById(int id)
{
    auto it = panes_.find(id);
    if (it == panes_.end()) {
        Core::Logging::Error(fmt::format("Can't close pane id={} - not found", id));
        return;
    }
    PanePtr pane = it->second;
    pane->DestroyPaneWindow();
    panes_.erase(it);
    if (dispatch_) {
        if (auto found = Disp::ObjectOf(Disp::Call(*dispatch_, Ctl::FindPane, {id})))
            Disp::Call(*dispatch_, Ctl::RemovePane, {found});
    }
}

void DockPaneHostWnd::RemovePane(const PanePtr& pane)
{
    if (!pane)
        return;
    const int id = pane->PaneID.Get();
    pane->DestroyPaneWindow();
    auto it = panes_.find(id);
    if (it != panes_.end() && it->second == pane)
        panes_.erase(it);
    if (dispatch_) {
        auto found = Disp::ObjectOf(Disp::Call(*dispatch_, Ctl::FindPane, {id}));
        if (found && !Disp::Get(*found, Item::Closed).ToBool())
            Disp::Call(*dispatch_, Ctl::RemovePane, {found});
    }
}

void DockPaneHostWnd::ClosePane(const std::string& title)
{
    RemovePane(FindPaneByTitle(title));
}

void DockPaneHostWnd::SelectPane(const std::string& title)
{
    if (auto pane = FindPaneByTitle(title))
        pane->Select();
}

void DockPaneHostWnd::GetPanesCaptions(const std::string& className, std::vector<std::string>& titles)
{
    for (const auto& [id, pane] : panes_) {
        const Core::IBizObjPtr obj = pane->GetDataObject();
        if (obj && obj->GetClassName() == className)
            titles.push_back(pane->GetTitle());
    }
}

void DockPaneHostWnd::CloseAllPanes(const std::string& className)
{
    for (bool again = true; again;) {
        again = false;
        for (const auto& [id, pane] : panes_) {
            const Core::IBizObjPtr obj = pane->GetDataObject();
            if (obj && (className.empty() || obj->GetClassName() == className)) {
                RemovePane(PanePtr(pane));
                again = true;
                break;
            }
        }
    }
}

void DockPaneHostWnd::EnablePaneWindows(bool enable)
{
    for (const auto& [id, pane] : panes_)
        pane->EnableContent(enable);
}

std::vector<Core::IBizObjPtr> DockPaneHostWnd::GetPaneObjects()
{
    std::vector<Core::IBizObjPtr> objects;
    objects.reserve(panes_.size());
    for (const auto& [id, pane] : panes_)
        objects.push_back(pane->GetDataObject());
    return objects;
}

std::string DockPaneHostWnd::GetLayoutText()
{
    return dispatch_ ? Disp::Call(*dispatch_, Ctl::SaveLayout).ToString() : std::string();
}

void DockPaneHostWnd::LoadLayout(const std::string& text)
{
    COLVANE_DCHECK_UI_THREAD();
    if (text.empty() || !dispatch_)
        return;
    CloseAllPanes({});
    try {
        Disp::Call(*dispatch_, Ctl::LoadLayout, {text});
    } catch (const Auto::ComError& e) {
        QV_THROW("COM:{}", e.Description().empty() ? e.ErrorMessage() : e.Description());
    }
    spdlog::debug("Checking closed panes (total={})", Disp::Get(*dispatch_, Ctl::PaneCount).ToInt32());
    int deleted = 0;
    for (int i = 0; i < Disp::Get(*dispatch_, Ctl::PaneCount).ToInt32();) {
        auto item = Disp::ObjectOf(Disp::Get(*dispatch_, Ctl::Pane, {i}));
        if (item && Disp::Get(*item, Item::Closed).ToBool()) {
            Disp::Call(*dispatch_, Ctl::RemovePane, {item});
            ++deleted;
            i = 0;
        } else {
            ++i;
        }
    }
    spdlog::debug("Checking closed panes (total={}, deleted={}) complete",
                  Disp::Get(*dispatch_, Ctl::PaneCount).ToInt32(), deleted);
    // A layout stored at another screen size: its floating frames are brought
    // into this one (the docked parts share the docked area as it is now).
    if (control_)
        control_->FitToScreen();
}

}  // namespace Visual
