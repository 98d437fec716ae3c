#include "ClientBizObjLib/ExecStrategy/StrategyUpdateBuider.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace ExecStrategy {

namespace {

// What the server never sets: the object's identity and class, the account it
// trades for, the trader's selection, what the client derives from the status
// and computes itself, and the status, which travels as its own update.
bool ServerMaySet(const std::string& name, const Core::IAttr& attr)
{
    static const char* const kOwnedByClient[] = {"OID",     "ClassName",     "Account",    "Selected", "CanStart",
                                                 "CanStop", "CurrentStatus", "StatusText", "OrderGM",  "Stg"};
    for (const char* owned : kOwnedByClient)
        if (name == owned)
            return false;
    return attr.GetType() != Core::vtOne2ManyAssoc;
}

std::string NameOf(const Core::IBizObj& owner, const Core::IAttr& attr)
{
    return owner.GetClassInfo().GetAttrInfoById(attr.GetID()).GetName();
}

}  // namespace

bool IStrategyUpdateSender::ApplyCustomUpdate(const std::string&, const std::string&)
{
    return false;
}

void IStrategyUpdateSender::AddCustomParameters(ParamMap&)
{}

void IStrategyUpdateSender::ReportUnsent(const std::string&, const std::string&)
{}

void StrategyUpdateBuider::BindAttribute(Core::IBizObj& owner, Core::IAttr& attr)
{
    const std::string name = NameOf(owner, attr);
    if (!names_.emplace(&attr, name).second)
        QV_THROW("Attribute '{}' already binded in strategy {}", name, owner.GetClassName());
    order_.push_back(&attr);
    attr.Subscribe(
        Core::AttrSlot([this](const Core::IAttrChangedInfo& info) { OnAttrChanged(info); }).Track(guard_.Get()));
}

void StrategyUpdateBuider::OnAttrChanged(const Core::IAttrChangedInfo& info)
{
    COLVANE_DCHECK_UI_THREAD();
    if (blocks_ > 0 || !placed_ || info.GetKind() != Core::IAttrChangedInfo::ctPlain)
        return;
    const auto bound = names_.find(info.attr);
    if (bound == names_.end())
        return;
    const std::string& name = bound->second;
    // A parameter read-only now (the strategy runs) is not the trader's to
    // change: the server's value comes back.
    if (info.attr->IsReadOnly()) {
        Revert(*info.attr, name, "it is read-only now");
        return;
    }
    std::string text;
    try {
        text = ParamText::Write(*info.attr);
    } catch (const std::exception& e) {
        Revert(*info.attr, name, e.what());
        return;
    }
    const auto known = known_.find(name);
    if (known != known_.end() && known->second == text)
        return;
    try {
        sender_->SendUpdate(name, text);
        known_[name] = text;
    } catch (const std::exception& e) {
        Core::LogCurrentException(__FILE__, __LINE__);
        Revert(*info.attr, name, e.what());
    }
}

void StrategyUpdateBuider::Revert(Core::IAttr& attr, const std::string& name, const std::string& why)
{
    const auto known = known_.find(name);
    if (known != known_.end()) {
        BlockUpdates block(*this);
        try {
            (void)ParamText::Read(attr, known->second);
        }
        QV_CATCH_ALL_LOG
    }
    sender_->ReportUnsent(name, why);
}

void StrategyUpdateBuider::BuildParameters(ParamMap& params) const
{
    for (const Core::IAttr* attr : order_)
        params[names_.at(attr)] = ParamText::Write(*attr);
    sender_->AddCustomParameters(params);
}

bool StrategyUpdateBuider::ApplyParam(const std::string& name, const std::string& value, Core::IBizObj& owner)
{
    try {
        Core::Meta::IAttrInfo* info = owner.GetClassInfo().GetAttrInfoByName(name, false);
        Core::IAttr* attr = info ? &info->GetAttr(owner) : nullptr;
        if (!attr || !ServerMaySet(name, *attr)) {
            if (sender_->ApplyCustomUpdate(name, value))
                return true;
            Core::Logging::Info(
                fmt::format("Unknown custom update:{},val:{} on stg:{}", name, value, owner.GetClassName()));
            return false;
        }
        if (std::optional<std::string> refused = ParamText::Read(*attr, value)) {
            Core::Logging::Warn(fmt::format("Strategy {} {}: '{}' keeps its value: {}", owner.GetClassName(),
                                            owner.GetOID().ToString(), name, *refused));
            return false;
        }
        if (names_.count(attr))
            known_[name] = ParamText::Write(*attr);
        return true;
    }
    QV_CATCH_ALL_LOG
    return false;
}

void StrategyUpdateBuider::ApplyParameters(const ParamMap& params, Core::IBizObj& owner)
{
    // Declaration order settles what a map's entries do to each other ("Shares"
    // sets "BasketSize" first, the map's own "BasketSize" after it).
    std::vector<std::pair<int, const ParamMap::value_type*>> entries;
    entries.reserve(params.size());
    const Core::Meta::IClassInfo& info = owner.GetClassInfo();
    for (const auto& entry : params) {
        const Core::Meta::IAttrInfo* attr = info.GetAttrInfoByName(entry.first, false);
        entries.emplace_back(attr ? attr->GetID() : 1 << 16, &entry);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->first < b.second->first;
    });
    BlockUpdates block(*this);
    for (const auto& [id, entry] : entries)
        ApplyParam(entry->first, entry->second, owner);
}

void StrategyUpdateBuider::MarkPlaced(const ParamMap& params)
{
    placed_ = true;
    for (const auto& [attr, name] : names_) {
        const auto sent = params.find(name);
        if (sent != params.end())
            known_[name] = sent->second;
    }
}

const std::string& StrategyUpdateBuider::GetParam(const ParamMap& params, const std::string& name)
{
    const auto found = params.find(name);
    if (found == params.end())
        QV_THROW("Param '{}' not found", name);
    return found->second;
}

}  // namespace ExecStrategy
