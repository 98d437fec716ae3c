#include "ClientBizObjLib/ExecStrategy/StrategyUpdateBuider.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Strategies/StrategyParams.h"

namespace ExecStrategy {

namespace {

// What the server never sets: the object's identity and class, the account it
// trades for, the trader's selection, what the client derives from the status
// and computes itself, and the status, which travels as its own update.
// Each of a figures map's names is held against these: as views of known
// length, most differ by their length alone.
bool ServerMaySet(const std::string& name, const Core::IAttr& attr)
{
    static constexpr std::string_view kOwnedByClient[] = {"OID",      "ClassName", "Account",       "Selected",
                                                          "CanStart", "CanStop",   "CurrentStatus", "StatusText",
                                                          "OrderGM",  "Stg"};
    for (const std::string_view owned : kOwnedByClient)
        if (name == owned)
            return false;
    return attr.GetType() != Core::vtOne2ManyAssoc;
}

const std::string& NameOf(const Core::IBizObj& owner, const Core::IAttr& attr)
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

std::optional<std::string> IStrategyUpdateSender::Refusal(const std::string&, const std::string&)
{
    return std::nullopt;
}

StrategyUpdateBuider::~StrategyUpdateBuider()
{
    // The owner's attributes may be gone already (the view's own end comes
    // first); its base, which holds the hook, is not.
    if (owner_ && owner_->GetAttrHook() == this)
        owner_->SetAttrHook(nullptr);
}

void StrategyUpdateBuider::BindAttribute(Core::IBizObj& owner, Core::IAttr& attr)
{
    const std::string& name = NameOf(owner, attr);
    if (Find(attr) != kNotBound)
        QV_THROW("Attribute '{}' already binded in strategy {}", name, owner.GetClassName());
    // One object, whose hook is this binder's alone.
    if (attr.GetOwner() != &owner || (owner_ && owner_ != &owner) || (!owner_ && owner.GetAttrHook()))
        QV_THROW("Attribute '{}' cannot be bound in strategy {}", name, owner.GetClassName());
    if (!owner_) {
        owner.SetAttrHook(this);
        owner_ = &owner;
    }
    order_.push_back(&attr);
    bindings_.push_back(Binding{&name, {}, false});
    attr.SetHooked(true);
}

void StrategyUpdateBuider::BindDeclared(Core::IBizObj& owner, const Remote::Strategies::KindDecl& kind, bool legs)
{
    for (Core::Meta::IAttrInfo* info : owner.GetClassInfo().GetAttrInfos()) {
        if (!info)
            continue;
        const std::string& name = info->GetName();
        const Remote::Strategies::ParamDecl* declared = nullptr;
        if (!legs)
            declared = kind.Find(name);
        for (const Remote::Strategies::ParamDecl& leg :
             legs ? kind.Legs : std::span<const Remote::Strategies::ParamDecl>())
            if (leg.Name == name)
                declared = &leg;
        Core::IAttr& attr = info->GetAttr(owner);
        if (declared && !declared->Is(Remote::Strategies::kReported) && Find(attr) == kNotBound)
            BindAttribute(owner, attr);
    }
}

std::size_t StrategyUpdateBuider::Find(const Core::IAttr& attr) const
{
    const auto found = std::find(order_.begin(), order_.end(), &attr);
    return found == order_.end() ? kNotBound : static_cast<std::size_t>(found - order_.begin());
}

void StrategyUpdateBuider::OnAttrChanged(const Core::IAttrChangedInfo& info)
{
    COLVANE_DCHECK_UI_THREAD();
    if (blocks_ > 0 || !placed_ || info.GetKind() != Core::IAttrChangedInfo::ctPlain)
        return;
    const std::size_t at = Find(*info.attr);
    if (at == kNotBound)
        return;
    Binding& binding = bindings_[at];
    // A parameter read-only now (the strategy runs) is not the trader's to
    // change: the server's value comes back.
    if (info.attr->IsReadOnly()) {
        Revert(*info.attr, binding, "it is read-only now");
        return;
    }
    std::string text;
    try {
        text = ParamText::Write(*info.attr);
    } catch (const std::exception& e) {
        Revert(*info.attr, binding, e.what());
        return;
    }
    if (binding.isKnown && binding.known == text)
        return;
    if (std::optional<std::string> refused = sender_->Refusal(ParamName(at), text)) {
        PutBack(*info.attr, binding);
        throw std::invalid_argument(*refused);
    }
    try {
        sender_->SendUpdate(ParamName(at), text);
        // The sender may have bound more attributes meanwhile: find the entry again.
        Binding& sent = bindings_[at];
        sent.known = std::move(text);
        sent.isKnown = true;
    } catch (const std::exception& e) {
        Core::LogCurrentException(__FILE__, __LINE__);
        Revert(*info.attr, bindings_[at], e.what());
    }
}

void StrategyUpdateBuider::PutBack(Core::IAttr& attr, const Binding& binding)
{
    if (!binding.isKnown)
        return;
    const std::string known = binding.known;
    BlockUpdates block(*this);
    try {
        (void)ParamText::Read(attr, known);
    }
    QV_CATCH_ALL_LOG
}

void StrategyUpdateBuider::Revert(Core::IAttr& attr, const Binding& binding, const std::string& why)
{
    const std::string name = prefix_ + *binding.name;
    PutBack(attr, binding);
    sender_->ReportUnsent(name, why);
}

void StrategyUpdateBuider::BuildParameters(ParamMap& params) const
{
    for (std::size_t i = 0; i < order_.size(); ++i)
        params[ParamName(i)] = ParamText::Write(*order_[i]);
    sender_->AddCustomParameters(params);
}

bool StrategyUpdateBuider::ApplyParam(const std::string& name, const std::string& value, Core::IBizObj& owner)
{
    return Apply(name, value, owner, owner.GetClassInfo().GetAttrInfoByName(name, false));
}

bool StrategyUpdateBuider::Apply(const std::string& name, const std::string& value, Core::IBizObj& owner,
                                 Core::Meta::IAttrInfo* info)
{
    try {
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
        // Only a bound attribute is hooked: the others, most of what the
        // server reports, are not searched for.
        if (attr->IsHooked()) {
            if (const std::size_t at = Find(*attr); at != kNotBound) {
                bindings_[at].known = ParamText::Write(*attr);
                bindings_[at].isKnown = true;
            }
        }
        return true;
    }
    QV_CATCH_ALL_LOG
    return false;
}

void StrategyUpdateBuider::ApplyParameters(const ParamMap& params, Core::IBizObj& owner)
{
    // Declaration order settles what a map's entries do to each other ("Shares"
    // sets "BasketSize" first, the map's own "BasketSize" after it). Each name
    // is looked up once; the list is the binder's own, kept from map to map
    // (a map applied from within an apply takes a list of its own).
    std::vector<Applied> entries = std::exchange(applying_, {});
    entries.clear();
    entries.reserve(params.size());
    const Core::Meta::IClassInfo& info = owner.GetClassInfo();
    for (const auto& [name, value] : params) {
        Core::Meta::IAttrInfo* attr = info.GetAttrInfoByName(name, false);
        entries.push_back(Applied{attr ? attr->GetID() : 1 << 16, attr, &name, &value});
    }
    std::sort(entries.begin(), entries.end(), [](const Applied& a, const Applied& b) {
        return a.order != b.order ? a.order < b.order : *a.name < *b.name;
    });
    {
        BlockUpdates block(*this);
        for (const Applied& entry : entries)
            Apply(*entry.name, *entry.value, owner, entry.info);
    }
    entries.clear();
    if (entries.capacity() <= kKeptApplyEntries)
        applying_ = std::move(entries);
}

void StrategyUpdateBuider::MarkPlaced(const ParamMap& params)
{
    placed_ = true;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        Binding& binding = bindings_[i];
        const auto sent = params.find(ParamName(i));
        if (sent != params.end()) {
            binding.known = sent->second;
            binding.isKnown = true;
        }
    }
}

void StrategyUpdateBuider::SetParamPrefix(const std::string& prefix)
{
    if (hasPrefix_)
        return;
    hasPrefix_ = true;
    prefix_ = prefix + "|";
}

std::string StrategyUpdateBuider::ParamName(std::size_t at) const
{
    return prefix_ + *bindings_.at(at).name;
}

bool StrategyUpdateBuider::SplitParamName(const std::string& name, std::string& ticker, std::string& rest)
{
    const std::size_t bar = name.find('|');
    if (bar == std::string::npos)
        return false;
    ticker = name.substr(0, bar);
    rest = name.substr(bar + 1);
    return true;
}

const std::string& StrategyUpdateBuider::GetParam(const ParamMap& params, const std::string& name)
{
    const auto found = params.find(name);
    if (found == params.end())
        QV_THROW("Param '{}' not found", name);
    return found->second;
}

}  // namespace ExecStrategy
