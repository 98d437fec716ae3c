#pragma once
// One-to-many association members: a collection of objects of class T that the
// owner holds strongly, in insertion order and unique by identifier.
//
//   Core::One2ManyAssocAttr<Account, Position, 5> Positions;
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Meta/IAttrInfo.h"

namespace Core {

namespace Meta {

class IO2MAssocInfo : public IAttrInfo {
public:
    virtual IClassInfo& GetTargetClassInfo() const = 0;
};

template <class A>
class O2MAssocInfo final : public AttrInfoImpl<A, IO2MAssocInfo> {
public:
    static O2MAssocInfo& Instance()
    {
        static O2MAssocInfo info;
        return info;
    }
    IClassInfo& GetTargetClassInfo() const override { return ClassInfo<typename A::TargetClass>::Instance(); }

private:
    O2MAssocInfo() = default;
};

}  // namespace Meta

class IOne2ManyAssocAttr : public IAttr {
public:
    static constexpr ValueType kTypeCode = vtOne2ManyAssoc;
    ValueType GetType() const override { return vtOne2ManyAssoc; }

    std::size_t GetCount() const { return GetSize(); }
    // Throws "Wrong index for object in collection:{}.{} idx={}, size ={}".
    IBizObjPtr GetObjectAt(std::size_t position) const;
    // Adds the element unless one with its identifier is held; unless silent
    // marks the collection and notifies (also for a refused duplicate).
    void AddObject(const IBizObjPtr& element, bool silent = false);
    // Removes exactly this object; throws "Object '{}' with OID={} does not exist".
    void DeleteObject(const IBizObjPtr& element);

    bool IsEmpty() const override { return GetCount() == 0; }
    // Drops every element with one notification; nothing when already empty.
    void Clear() override;
    // The collection's own flag, or any element reporting itself modified.
    bool IsModified() const override { return HasFlag(afModified) || IsAnyItemModified(); }
    // Sets or clears the flag only.
    void SetModified(bool modified) override { SetFlag(afModified, modified); }
    bool IsLoaded() const noexcept { return HasFlag(afLoaded); }

    virtual const Meta::IO2MAssocInfo& GetAssocInfo() const = 0;
    virtual IBizObjPtr FindByOID(const Uuid& oid) const = 0;
    virtual std::size_t GetSize() const = 0;
    virtual IBizObjPtr GetAt(std::size_t position) const = 0;
    virtual bool Insert(const IBizObjPtr& element) = 0;
    virtual bool Erase(const IBizObjPtr& element) = 0;
    virtual void ClearItems() = 0;
    virtual bool IsAnyItemModified() const = 0;
};

template <class C, class T, int N>
class One2ManyAssocAttr final : public IOne2ManyAssocAttr {
public:
    using OwnerClass = C;
    using TargetClass = T;
    using InfoType = Meta::O2MAssocInfo<One2ManyAssocAttr>;
    using const_iterator = typename std::vector<std::shared_ptr<T>>::const_iterator;

    std::uint8_t GetID() const override { return InfoType::Instance().GetID(); }
    IBizObj* GetOwner() const override { return InfoType::Instance().GetOwner(*this); }
    const Meta::IO2MAssocInfo& GetAssocInfo() const override { return InfoType::Instance(); }

    IBizObjPtr FindByOID(const Uuid& oid) const override { return Find(oid); }
    std::size_t GetSize() const override { return items_.size(); }
    IBizObjPtr GetAt(std::size_t position) const override { return items_[position]; }
    bool Insert(const IBizObjPtr& element) override
    {
        std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(element);
        if (!typed || !byOid_.emplace(typed->GetOID(), typed.get()).second)
            return false;
        items_.push_back(std::move(typed));
        return true;
    }
    bool Erase(const IBizObjPtr& element) override
    {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (*it == element) {
                byOid_.erase((*it)->GetOID());
                items_.erase(it);
                return true;
            }
        }
        return false;
    }
    void ClearItems() override
    {
        byOid_.clear();
        items_.clear();
    }
    bool IsAnyItemModified() const override
    {
        for (const auto& item : items_)
            if (item->IsModified())
                return true;
        return false;
    }

    std::shared_ptr<T> Find(const Uuid& oid) const
    {
        auto it = byOid_.find(oid);
        return it == byOid_.end() ? nullptr : std::static_pointer_cast<T>(it->second->shared_from_this());
    }
    const std::shared_ptr<T>& At(std::size_t position) const { return items_[position]; }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }

private:
    std::vector<std::shared_ptr<T>> items_;
    std::map<Uuid, T*> byOid_;
};

}  // namespace Core
