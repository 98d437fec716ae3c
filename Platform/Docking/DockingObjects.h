#pragma once
// The automation face of the docking control: the control object and its
// pane items, called by member number.
//
// Control                                   Pane item
//   0  Pane (index)          get              0  Handle          get/put  window id
//   1  Appearance            get/put          1  Title           get/put
//   3  CreatePane (id, width, height,         2  Id              get
//        direction, neighbour) -> item        5  Closed          get
//   7  FindPane (id) -> item or nothing       8  Flag            get/put
//  14  Options               get             12  Select          method
//  15  LoadLayout (text)     method          15  MinTrackSize    get -> object with 3 SetSize (w, h)
//  16  SaveLayout () -> text method          16  MaxTrackSize    get -> object with 3 SetSize (w, h)
//  17  RecalcLayout          method          25  GetClientRect (x1&, y1&, x2&, y2&)
//  18  RemovePane (item)     method
//  21  PaneCount             get
//  24  Theme                 get/put
//  26  FloatPane (item, left, top, right, bottom)
//
// A call on an item whose pane was removed fails with Result::Fail.
#include "Platform/Automation/Dispatch.h"

#include <map>
#include <memory>

namespace Platform::Docking {

class DockingControl;

// A member table with fixed numbers; the base of the objects below.
class FixedDispatch : public Automation::IDispatch {
public:
    Automation::DispId GetIdOfName(std::string_view name) const override;
    const std::vector<Automation::MemberDesc>* GetTypeInfo() const override { return &members_; }

protected:
    void Member(std::string name, Automation::DispId id, Automation::InvokeFlags kind, int params);
    // The members of one object of DockingMembers.def ("Control", "Item", ...).
    void DeclareMembers(std::string_view object);
    // Checks that the member exists with that kind and argument count.
    void Check(Automation::DispId id, Automation::InvokeFlags kind, const Automation::DispParams& params) const;

private:
    std::vector<Automation::MemberDesc> members_;
};

class ControlObject final : public FixedDispatch {
public:
    ControlObject(DockingControl& control, std::weak_ptr<bool> alive);
    Automation::Variant Invoke(Automation::DispId id, Automation::InvokeFlags kind,
                               Automation::DispParams& params) override;

private:
    DockingControl& control_;
    std::weak_ptr<bool> alive_;
    std::map<Automation::DispId, Automation::Variant> settings_;
    std::shared_ptr<Automation::IDispatch> options_;
};

class ItemObject final : public FixedDispatch {
public:
    ItemObject(DockingControl& control, std::weak_ptr<bool> alive, int id);
    Automation::Variant Invoke(Automation::DispId id, Automation::InvokeFlags kind,
                               Automation::DispParams& params) override;
    int Id() const { return id_; }
    // The pane is gone: later calls fail.
    void Detach() { control_ = nullptr; }

private:
    DockingControl& Control() const;
    DockingControl* control_;
    std::weak_ptr<bool> alive_;
    int id_;
};

// The settings object of the docking kit: resource files and strings the
// host names once at start-up (kept, otherwise without effect here).
//   6 Resources get -> object with 1 Load (file, ini) -> true;  100 StringResource get/put
std::shared_ptr<Automation::IDispatch> CreateGlobalSettings();

}  // namespace Platform::Docking
