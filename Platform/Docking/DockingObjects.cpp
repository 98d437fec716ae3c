#include "Platform/Docking/DockingObjects.h"

#include "Platform/Automation/ComError.h"
#include "Platform/Docking/DockingControl.h"
#include "Platform/Docking/DockingMembers.h"

#include <strings.h>

namespace Platform::Docking {

namespace {

using Automation::DispId;
using Automation::DispParams;
using Automation::InvokeFlags;
using Automation::Variant;
namespace Result = Automation::Result;

constexpr auto Get = Automation::InvokePropertyGet;
constexpr auto Put = Automation::InvokePropertyPut;
constexpr auto Method = Automation::InvokeMethod;
using namespace Platform::Docking::MemberNames;

// Argument i in call order (the arguments travel last first).
const Variant& Arg(const DispParams& p, std::size_t i)
{
    return p.args[p.args.size() - 1 - i];
}

bool IsPut(InvokeFlags kind)
{
    return (kind & (Automation::InvokePropertyPut | Automation::InvokePropertyPutRef)) != 0;
}

// The id of an item argument; none for an empty or null object.
std::optional<int> ItemId(const Variant& v)
{
    if (v.IsEmpty() || v.IsNull())
        return std::nullopt;
    const auto& d = v.ToDispatch();
    if (!d)
        return std::nullopt;
    auto* item = dynamic_cast<ItemObject*>(d.get());
    if (!item)
        throw Automation::ComError(Result::TypeMismatch, "Not a pane item");
    return item->Id();
}

// The minimum or maximum size of a pane, as an object with SetSize.
class SizeObject final : public FixedDispatch {
public:
    SizeObject(std::shared_ptr<Automation::IDispatch> item, DockingControl& control, int id, bool maximum)
        : item_(std::move(item)), control_(control), id_(id), maximum_(maximum)
    {
        DeclareMembers("Size");
    }
    Variant Invoke(DispId id, InvokeFlags kind, DispParams& params) override
    {
        Check(id, kind, params);
        // The item checks that the pane is still there.
        DispParams probe;
        item_->Invoke(Item::Id, Get, probe);
        const Ui::Size size{Arg(params, 0).ToInt32(), Arg(params, 1).ToInt32()};
        if (maximum_)
            control_.SetMaxSize(id_, size);
        else
            control_.SetMinSize(id_, size);
        return {};
    }

private:
    std::shared_ptr<Automation::IDispatch> item_;
    DockingControl& control_;
    int id_;
    bool maximum_;
};

// Settings kept by number and read back; they change nothing here.
class SettingsObject final : public Automation::IDispatch {
public:
    DispId GetIdOfName(std::string_view) const override { throw Automation::ComError(Result::UnknownName); }
    const std::vector<Automation::MemberDesc>* GetTypeInfo() const override { return nullptr; }
    Variant Invoke(DispId id, InvokeFlags kind, DispParams& params) override
    {
        if (IsPut(kind)) {
            if (params.args.size() != 1)
                throw Automation::ComError(Result::BadParamCount);
            values_[id] = params.args[0];
            return {};
        }
        auto it = values_.find(id);
        return it == values_.end() ? Variant() : it->second;
    }

private:
    std::map<DispId, Variant> values_;
};

class ResourcesObject final : public FixedDispatch {
public:
    ResourcesObject() { DeclareMembers("Resources"); }
    Variant Invoke(DispId id, InvokeFlags kind, DispParams& params) override
    {
        Check(id, kind, params);
        return Variant(true);
    }
};

class GlobalSettingsObject final : public FixedDispatch {
public:
    GlobalSettingsObject() { DeclareMembers("GlobalSettings"); }
    Variant Invoke(DispId id, InvokeFlags kind, DispParams& params) override
    {
        Check(id, kind, params);
        if (id == Members::GlobalSettings::Resources)
            return Variant(Automation::DispatchPtr(resources_));
        if (IsPut(kind)) {
            strings_ = params.args[0].ToString();
            return {};
        }
        return Variant(strings_);
    }

private:
    std::shared_ptr<ResourcesObject> resources_ = std::make_shared<ResourcesObject>();
    std::string strings_;
};

}  // namespace

// ---- member tables ------------------------------------------------------------

void FixedDispatch::Member(std::string name, DispId id, InvokeFlags kind, int params)
{
    members_.push_back({std::move(name), id, kind, params});
}

void FixedDispatch::DeclareMembers(std::string_view object)
{
    enum Access { kGet, kPut, kGetPut, kMethod };
#define COLVANE_DOCKING_MEMBER(o, name, number, access, arguments)                                                     \
    if (object == #o) {                                                                                                \
        const Access a = k##access;                                                                                    \
        if (a == kMethod)                                                                                              \
            Member(#name, number, Method, arguments);                                                                  \
        if (a == kGet || a == kGetPut)                                                                                 \
            Member(#name, number, Get, arguments);                                                                     \
        if (a == kPut || a == kGetPut)                                                                                 \
            Member(#name, number, Put, arguments + 1);                                                                 \
    }
#include "Platform/Docking/DockingMembers.def"
}

DispId FixedDispatch::GetIdOfName(std::string_view name) const
{
    for (const auto& m : members_)
        if (m.name.size() == name.size() && ::strncasecmp(m.name.data(), name.data(), name.size()) == 0)
            return m.id;
    throw Automation::ComError(Result::UnknownName, "Unknown member " + std::string(name));
}

void FixedDispatch::Check(DispId id, InvokeFlags kind, const DispParams& params) const
{
    bool known = false;
    for (const auto& m : members_) {
        if (m.id != id)
            continue;
        known = true;
        const bool put = IsPut(m.kind);
        if (put != IsPut(kind) || (!put && !(kind & m.kind) && !(m.kind == Get && (kind & Method))))
            continue;
        if (int(params.args.size()) != m.paramCount)
            throw Automation::ComError(Result::BadParamCount,
                                       m.name + " takes " + std::to_string(m.paramCount) + " arguments");
        return;
    }
    throw Automation::ComError(Result::MemberNotFound, known ? "Member called the wrong way" : "No such member");
}

// ---- control ------------------------------------------------------------------

ControlObject::ControlObject(DockingControl& control, std::weak_ptr<bool> alive)
    : control_(control), alive_(std::move(alive)), options_(std::make_shared<SettingsObject>())
{
    DeclareMembers("Control");
}

Variant ControlObject::Invoke(DispId id, InvokeFlags kind, DispParams& params)
{
    auto alive = alive_.lock();
    if (!alive || !*alive)
        throw Automation::ComError(Result::Fail, "The docking control is gone");
    Check(id, kind, params);
    auto item = [&](std::optional<int> paneId) {
        return Variant(Automation::DispatchPtr(paneId ? control_.Item(*paneId) : nullptr));
    };
    switch (id) {
    case Ctl::Pane: return item(control_.PaneAt(Arg(params, 0).ToInt32()));
    case Ctl::Appearance:
    case Ctl::Theme:
        if (IsPut(kind)) {
            settings_[id] = params.args[0];
            return {};
        }
        return settings_.count(id) ? settings_[id] : Variant(std::int32_t(0));
    case Ctl::CreatePane: {
        const int paneId = Arg(params, 0).ToInt32();
        const int direction = Arg(params, 3).ToInt32();
        if (direction < 0 || direction > 3)
            throw Automation::ComError(Result::InvalidArg, "Bad docking direction");
        control_.CreatePane(paneId, Arg(params, 1).ToInt32(), Arg(params, 2).ToInt32(), Side(direction),
                            ItemId(Arg(params, 4)));
        return item(paneId);
    }
    case Ctl::FindPane: {
        const int paneId = Arg(params, 0).ToInt32();
        return item(control_.HasPane(paneId) ? std::optional<int>(paneId) : std::nullopt);
    }
    case Ctl::Options: return Variant(Automation::DispatchPtr(options_));
    case Ctl::LoadLayout: control_.LoadLayout(Arg(params, 0).ToString()); return {};
    case Ctl::SaveLayout: control_.SyncFrames(); return Variant(control_.SaveLayout());
    case Ctl::RecalcLayout: control_.RecalcLayout(); return {};
    case Ctl::RemovePane: {
        const auto paneId = ItemId(Arg(params, 0));
        if (!paneId || !control_.RemovePane(*paneId))
            throw Automation::ComError(Result::InvalidArg, "No such pane item");
        return {};
    }
    case Ctl::PaneCount: return Variant(std::int32_t(control_.PaneCount()));
    case Ctl::FloatPane: {
        const auto paneId = ItemId(Arg(params, 0));
        if (!paneId)
            throw Automation::ComError(Result::Pointer, "No pane item");
        control_.FloatPane(
            *paneId,
            {Arg(params, 1).ToInt32(), Arg(params, 2).ToInt32(), Arg(params, 3).ToInt32(), Arg(params, 4).ToInt32()});
        return {};
    }
    }
    throw Automation::ComError(Result::MemberNotFound);
}

// ---- item ---------------------------------------------------------------------

ItemObject::ItemObject(DockingControl& control, std::weak_ptr<bool> alive, int id)
    : control_(&control), alive_(std::move(alive)), id_(id)
{
    DeclareMembers("Item");
}

DockingControl& ItemObject::Control() const
{
    auto alive = alive_.lock();
    if (!alive || !*alive || !control_ || !control_->HasPane(id_))
        throw Automation::ComError(Result::Fail, "The pane item " + std::to_string(id_) + " was removed");
    return *control_;
}

Variant ItemObject::Invoke(DispId id, InvokeFlags kind, DispParams& params)
{
    Check(id, kind, params);
    DockingControl& c = Control();
    switch (id) {
    case Item::Handle:
        if (IsPut(kind)) {
            const std::int64_t w = params.args[0].ToInt64();
            if (w < 0 || w > std::int64_t(UINT32_MAX))
                throw Automation::ComError(Result::InvalidArg, "Bad window handle");
            c.SetWindow(id_, Ui::WindowId(w));
            return {};
        }
        return Variant(std::int64_t(c.Pane(id_).window));
    case Item::Title:
        if (IsPut(kind)) {
            c.SetCaption(id_, params.args[0].ToString());
            return {};
        }
        return Variant(c.Pane(id_).caption);
    case Item::Id: return Variant(std::int32_t(id_));
    case Item::Closed: return Variant(c.IsClosed(id_));
    case Item::Flag:
        if (IsPut(kind)) {
            c.SetFlag(id_, params.args[0].ToBool());
            return {};
        }
        return Variant(c.Pane(id_).flag);
    case Item::Select: c.Select(id_); return {};
    case Item::MinTrackSize:
    case Item::MaxTrackSize:
        return Variant(
            Automation::DispatchPtr(std::make_shared<SizeObject>(c.Item(id_), c, id_, id == Item::MaxTrackSize)));
    case Item::GetClientRect: {
        const Ui::Rect r = c.ClientRect(id_);
        // By reference: written back in the caller's (reversed) arguments.
        params.args[3] = Variant(std::int32_t(r.left));
        params.args[2] = Variant(std::int32_t(r.top));
        params.args[1] = Variant(std::int32_t(r.right));
        params.args[0] = Variant(std::int32_t(r.bottom));
        return {};
    }
    }
    throw Automation::ComError(Result::MemberNotFound);
}

std::shared_ptr<Automation::IDispatch> CreateGlobalSettings()
{
    return std::make_shared<GlobalSettingsObject>();
}

}  // namespace Platform::Docking
