#include "CoreObjLib/Meta/IClassInfo.h"

#include <algorithm>

#include "CoreObjLib/Meta/ClassInfo.h"

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IRestriction.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TextUtils.h"

namespace Core::Meta {

std::size_t NameHash::operator()(std::string_view name) const noexcept
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

IClassInfo::IClassInfo() = default;
IClassInfo::~IClassInfo() = default;

void IClassInfo::Register(const char* name, bool declaredAbstract, int priority) noexcept
{
    try {
        name_ = name;
        wideName_ = ToWide(name_);
        declaredAbstract_ = declaredAbstract;
        BizObjFactory::Instance().RegisterClass(*this, priority);
    }
    QV_CATCH_ALL_LOG
}

void IClassInfo::SetSingletonOID(std::string_view text)
{
    if (!singletonOid_.IsNull())
        QV_THROW("Singleton oid already set for object class: {}", name_);
    if (!IsSingleton())
        QV_THROW("Object class {} not a singleton", name_);
    singletonOid_ = Uuid::Parse(text);
    const IClassInfo* duplicate = nullptr;
    BizObjFactory::Instance().ForEachClass([&](IClassInfo& other) {
        if (!duplicate && &other != this && other.singletonOid_ == singletonOid_)
            duplicate = &other;
    });
    if (duplicate)
        QV_THROW("Singleton OID duplicated on class '{}' and '{}'", name_, duplicate->name_);
}

void IClassInfo::RegisterAttr(IAttrInfo& info)
{
    if (!attrMap_.emplace(info.GetID(), &info).second || !attrsByName_.emplace(info.GetName(), &info).second)
        QV_THROW("Attribute '{}' already registered for object '{}'", info.GetName(), name_);
}

void IClassInfo::AddRestriction(std::unique_ptr<IRestriction> restriction)
{
    restrictions_.push_back(std::move(restriction));
}

void IClassInfo::AddStandardProcesses(IO2MAssocInfo& assoc)
{
    static constexpr const char* kinds[][2] = {{"Add", "AddPrc"}, {"Delete", "DeletePrc"}, {"Edit", "EditPrc"}};
    for (const auto& [verb, processClass] : kinds) {
        auto process = BizObjFactory::Instance().CreateObjectWithOID<IProcess>(processClass, Uuid{});
        if (!process)
            QV_THROW("Class '{}' is not a process", processClass);
        process->Name = fmt::format("{} {}", verb, name_);
        process->IsHidden = false;
        process->SetAssocAttr(&assoc);
        RegisterProcess(process);
    }
}

void IClassInfo::RegisterProcess(const IProcessPtr& process)
{
    process->SetObjectClassInfo(this);
    const std::string& processName = process->Name.GetValueRef();
    if (processes_.find(processName) == processes_.end())
        processes_.emplace(processName, process);
}

void IClassInfo::Initialize()
{
    if (initialized_)
        return;
    if (IsAbstract() != declaredAbstract_) {
        if (declaredAbstract_)
            QV_THROW("Real class '{}' declared as abstract!", name_);
        QV_THROW("Abstract class '{}' declared as real!", name_);
    }
    if (IClassInfo* parent = GetParent()) {
        parent->Initialize();
        if (parent->isFinal_)
            QV_THROW("Can't derive class '{}' from '{}'. Parent class declared as final.", name_, parent->name_);
        for (IClassInfo* up = parent; up; up = up->GetParent())
            up->descendants_.push_back(this);
        for (const auto& [id, info] : parent->attrMap_)
            attrMap_.emplace(id, info);
        for (const auto& [attrName, info] : parent->attrsByName_)
            attrsByName_.emplace(attrName, info);
        ancestors_ = parent->ancestors_;
        ancestors_.push_back(parent);
    }
    DeclareAttrs();
    attrsById_.clear();
    attrsById_.reserve(attrMap_.size());
    for (const auto& [id, info] : attrMap_) {
        info->CheckUniqueName();
        attrsById_.push_back(info);
    }
    if (IsSingleton() && singletonOid_.IsNull())
        QV_THROW("Not found oid for singleton '{}'", name_);
    initialized_ = true;
}

void IClassInfo::SetScreenName(const std::string& screenName)
{
    screenName_ = screenName;
    wideScreenName_ = ToWide(screenName_);
}

void IClassInfo::RemoveDescendant(std::string_view name)
{
    for (auto it = descendants_.begin(); it != descendants_.end(); ++it) {
        if ((*it)->name_ == name) {
            descendants_.erase(it);
            return;
        }
    }
}

bool IClassInfo::IsKindOf(const IClassInfo& other) const noexcept
{
    if (&other == this)
        return true;
    for (const IClassInfo* ancestor : ancestors_)
        if (ancestor == &other)
            return true;
    return false;
}

IAttrInfo& IClassInfo::GetAttrInfoById(std::uint8_t id) const
{
    if (id < attrsById_.size())
        return *attrsById_[id];
    QV_THROW("Attribute id={} not found in class '{}'", static_cast<unsigned>(id), name_);
}

IAttrInfo* IClassInfo::GetAttrInfoByName(std::string_view name, bool raiseIfMissing) const
{
    auto it = attrsByName_.find(name);
    if (it != attrsByName_.end())
        return it->second;
    if (raiseIfMissing)
        QV_THROW("Attribute name='{}' not found in class '{}'", name, name_);
    return nullptr;
}

IProcessPtr IClassInfo::FindProcess(std::string_view name, bool raiseIfMissing) const
{
    IProcessPtr found;
    for (const IClassInfo* cls = this; cls && !found; cls = cls->GetParent()) {
        auto it = cls->processes_.find(name);
        if (it != cls->processes_.end())
            found = it->second;
    }
    if (!found && raiseIfMissing)
        QV_THROW("Process '{}' not registered on object '{}'", name, name_);
    return found;
}

void IClassInfo::GetAvailableProcesses(const IBizObjPtr& target, const std::vector<IBizObjPtr>& selection,
                                       bool includeHidden, std::vector<IProcessPtr>& out, bool withParents) const
{
    if (withParents)
        if (const IClassInfo* parent = GetParent())
            parent->GetAvailableProcesses(target, selection, includeHidden, out, true);
    for (const auto& [processName, process] : processes_) {
        if (!includeHidden && process->IsHidden.GetValueRef())
            continue;
        if (process->IsAvailable(target, selection))
            out.push_back(process);
    }
}

void IClassInfo::CheckRestrictions(IBizObj& obj, const IClassInfo* texts, std::vector<std::string>& messages) const
{
    // Every ancestor's rules hold for the object too: the root's first.
    std::vector<const IClassInfo*> classes;
    for (const IClassInfo* cls = this; cls; cls = cls->GetParent())
        classes.push_back(cls);
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
        for (const auto& restriction : (*it)->restrictions_)
            restriction->Apply(obj, texts, &messages);
    obj.CheckRestrictions(&messages);
}

void IClassInfo::ThrowCantCreateAbstract() const
{
    QV_THROW("Can't create abstract class '{}'", name_);
}

}  // namespace Core::Meta

namespace Core::Meta {

void ThrowRepeatedAttrIndex(const IClassInfo& classInfo, const IAttrInfo& first, std::string_view second, int index)
{
    QV_THROW("Attributes '{}' and '{}' of class '{}' carry the same index {}: each attribute member needs its own",
             first.GetName(), second, classInfo.GetName(), index);
}

void CheckAttrIndices(const IClassInfo& classInfo, std::vector<DeclaredAttr> declared)
{
    // Members lie in the object in the order the class declares them.
    std::sort(declared.begin(), declared.end(),
              [](const DeclaredAttr& a, const DeclaredAttr& b) { return a.offset < b.offset; });
    for (std::size_t position = 0; position < declared.size(); ++position) {
        const DeclaredAttr& attr = declared[position];
        if (attr.index == static_cast<int>(position))
            continue;
        const auto owner = std::find_if(declared.begin(), declared.end(), [position](const DeclaredAttr& other) {
            return other.index == static_cast<int>(position);
        });
        const std::string other = owner != declared.end()
            ? fmt::format("index {} belongs to '{}'", position, owner->info->GetName())
            : position > 0 ? fmt::format("it follows '{}'", declared[position - 1].info->GetName())
                           : fmt::format("no attribute member carries index 0");
        QV_THROW("Attribute '{}' of class '{}' carries index {} but is attribute member {} of the class ({}): "
                 "indices number the attribute members from 0 in declaration order",
                 attr.info->GetName(), classInfo.GetName(), attr.index, position, other);
    }
}

}  // namespace Core::Meta
