#pragma once
// One-to-many association members: a collection of objects of class T that the
// owner holds strongly, in insertion order and unique by identifier. Elements
// are loaded from storage on first access (through the mapper of T); asking for
// the count first only counts them. Adding or removing changes the collection
// in memory; storing the elements is the caller's business.
//
//   Core::One2ManyAssocAttr<Account, Position, 5> Positions;
//
//   COLVANE_ATTR(d, Positions)
//       .SetBackRefAttr(&Position::Account)      // the element's link back
//       .SetAddHook(&Account::OnPositionAdded);  // void (std::shared_ptr<Position>&)
//
// The keyed variant, ordered and unique by an attribute of the elements, is
// One2ManyAssocMapAttr ("CoreObjLib/One2ManyAssocMapAttr.h").
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Meta/IAttrInfo.h"

namespace Core {

namespace Meta {

class IO2MAssocInfo : public IAttrInfo {
public:
    // A copy of the owner's key value (its OID unless set); null for no owner.
    virtual std::unique_ptr<IValue> KeyOfOwner(const IBizObj* owner) const;
    // The element's attribute that refers back to the owner, or null.
    virtual const IAttrInfo* GetBackRefAttrInfo() const { return backRef_; }
    virtual IClassInfo& GetTargetClassInfo() const = 0;
    // Links the element back to the owner, never silently: a one-to-one back
    // reference gets the owner, any other takes the owner's key value.
    // Nothing without a back reference.
    virtual void SetBackRef(const IBizObjPtr& element, const IBizObjPtr& owner) const;

    // The element attribute whose value orders a keyed collection, or null.
    const IAttrInfo* GetElementKeyAttrInfo() const noexcept { return elementKey_; }
    // The owner attribute whose value the back reference stores.
    const IAttrInfo& GetOwnerKeyAttrInfo() const;

    // The owner's hooks, when set: the element about to be inserted (which the
    // hook may replace), and the element just removed.
    virtual void CallAddHook(IBizObj& owner, IBizObjPtr& element) const {}
    virtual void CallRemoveHook(IBizObj& owner, IBizObjPtr& element) const {}

protected:
    IO2MAssocInfo() = default;
    void SetBackRefAttrInfo(const IAttrInfo& info) noexcept { backRef_ = &info; }
    void SetElementKeyAttrInfo(const IAttrInfo& info) noexcept { elementKey_ = &info; }
    void SetOwnerKeyAttrInfo(const IAttrInfo& info) noexcept { ownerKey_ = &info; }

private:
    const IAttrInfo* backRef_ = nullptr;
    const IAttrInfo* elementKey_ = nullptr;
    const IAttrInfo* ownerKey_ = nullptr;
};

template <class A>
class O2MAssocInfo final : public AttrInfoImpl<A, IO2MAssocInfo> {
    using Owner = typename A::OwnerClass;
    using Target = typename A::TargetClass;

public:
    using Hook = std::function<void(Owner&, std::shared_ptr<Target>&)>;

    static O2MAssocInfo& Instance()
    {
        static O2MAssocInfo info;
        return info;
    }
    IClassInfo& GetTargetClassInfo() const override { return ClassInfo<Target>::Instance(); }

    // The element's attribute (of Target or one of its bases) that refers back.
    template <class E, class M>
    O2MAssocInfo& SetBackRefAttr(M E::*member)
    {
        static_assert(std::is_base_of_v<E, Target>);
        this->SetBackRefAttrInfo(M::InfoType::Instance());
        return *this;
    }
    // The element's attribute that orders a keyed collection.
    template <class E, class M>
    O2MAssocInfo& SetElementKeyAttr(M E::*member)
    {
        static_assert(std::is_base_of_v<E, Target>);
        this->SetElementKeyAttrInfo(M::InfoType::Instance());
        return *this;
    }
    // The owner's attribute whose value a non-association back reference takes.
    template <class O, class M>
    O2MAssocInfo& SetOwnerKeyAttr(M O::*member)
    {
        static_assert(std::is_base_of_v<O, Owner>);
        this->SetOwnerKeyAttrInfo(M::InfoType::Instance());
        return *this;
    }
    template <class R>
    O2MAssocInfo& SetAddHook(R (Owner::*hook)(std::shared_ptr<Target>&))
    {
        add_ = [hook](Owner& owner, std::shared_ptr<Target>& element) { (owner.*hook)(element); };
        return *this;
    }
    template <class R>
    O2MAssocInfo& SetRemoveHook(R (Owner::*hook)(std::shared_ptr<Target>&))
    {
        remove_ = [hook](Owner& owner, std::shared_ptr<Target>& element) { (owner.*hook)(element); };
        return *this;
    }

    void CallAddHook(IBizObj& owner, IBizObjPtr& element) const override { Call(add_, owner, element); }
    void CallRemoveHook(IBizObj& owner, IBizObjPtr& element) const override { Call(remove_, owner, element); }

private:
    O2MAssocInfo() = default;

    static void Call(const Hook& hook, IBizObj& owner, IBizObjPtr& element)
    {
        if (!hook)
            return;
        std::shared_ptr<Target> typed = std::dynamic_pointer_cast<Target>(element);
        hook(static_cast<Owner&>(owner), typed);
        element = typed;
    }

    Hook add_;
    Hook remove_;
};

}  // namespace Meta

class IOne2ManyAssocAttr : public IAttr {
public:
    static constexpr ValueType kTypeCode = vtOne2ManyAssoc;
    ValueType GetType() const override { return vtOne2ManyAssoc; }

    // The number of elements: the size once loaded, else the count that storage
    // reports (the collection stays unloaded).
    std::size_t GetCount() const;
    // Loads first; throws "Wrong index for object in collection:{}.{} idx={}, size ={}".
    IBizObjPtr GetObjectAt(std::size_t position) const;
    // Loads first. An element that the collection already holds (same
    // identifier, or same key in a keyed collection) changes nothing. Otherwise
    // the element gets its back reference and is inserted; unless silent the
    // collection is marked and notifies the addition.
    void AddObject(const IBizObjPtr& element, bool silent = false);
    // Loads first; removes the held elements of `removed`, then adds those of
    // `added` as AddObject does, with one notification (ctOne2ManyAssocReset)
    // when anything changed: for changes too many to notify one by one.
    void ChangeObjects(const std::vector<IBizObjPtr>& removed, const std::vector<IBizObjPtr>& added);
    // Marks the collection and notifies ctOne2ManyAssocReset: after elements
    // were added silently in bulk.
    void NotifyReset();
    // Loads first; removes exactly this object and notifies;
    // throws "Object '{}' with OID={} does not exist" when it is not held.
    void DeleteObject(const IBizObjPtr& element);
    // Loads first; the element with that identifier, or null.
    IBizObjPtr FindByOID(const Uuid& oid) const;

    bool IsEmpty() const override { return GetCount() == 0; }
    // Drops every element with one notification and marks the collection
    // loaded; nothing when it holds nothing.
    void Clear() override;
    // The collection's own flag, or any held element reporting itself modified.
    bool IsModified() const override { return HasFlag(afModified) || IsAnyItemModified(); }
    // Sets or clears the flag only.
    void SetModified(bool modified) override { SetFlag(afModified, modified); }
    bool IsLoaded() const noexcept { return HasFlag(afLoaded); }
    // Treats the collection as loaded without reading storage: for objects
    // whose elements come from elsewhere (copies, working copies).
    void MarkLoaded() noexcept { SetFlag(afLoaded, true); }

    virtual const Meta::IO2MAssocInfo& GetAssocInfo() const = 0;
    // --- The container: what is held in memory, no loading. ---
    virtual std::size_t GetSize() const = 0;
    virtual IBizObjPtr GetAt(std::size_t position) const = 0;
    // The held element with that identifier, or null.
    virtual IBizObjPtr FindItem(const Uuid& oid) const = 0;
    // Whether an element with the identifier (or key) of this one is held.
    virtual bool Holds(const IBizObj& element) const = 0;
    // Inserts unless held already, with the owner's add hook; true when inserted.
    virtual bool Insert(const IBizObjPtr& element) = 0;
    // Removes this very object, then runs the owner's remove hook; true when held.
    virtual bool Erase(const IBizObjPtr& element) = 0;
    virtual void ClearItems() = 0;
    virtual bool IsAnyItemModified() const = 0;

protected:
    IOne2ManyAssocAttr() = default;
    // Reads the elements from storage once (see the .cpp).
    void LoadCollection() const;
    IBizObjPtr OwnerPtr() const;
};

template <class C, class T, int N>
class One2ManyAssocAttr final : public IOne2ManyAssocAttr {
public:
    using OwnerClass = C;
    static constexpr int kIndex = N;
    using TargetClass = T;
    using InfoType = Meta::O2MAssocInfo<One2ManyAssocAttr>;
    using const_iterator = typename std::vector<std::shared_ptr<T>>::const_iterator;

    std::uint8_t GetID() const override { return InfoType::Instance().GetID(); }
    IBizObj* GetOwner() const override { return InfoType::Instance().GetOwner(*this); }
    const Meta::IO2MAssocInfo& GetAssocInfo() const override { return InfoType::Instance(); }

    std::size_t GetSize() const override { return items_.size(); }
    IBizObjPtr GetAt(std::size_t position) const override { return items_.at(position); }
    IBizObjPtr FindItem(const Uuid& oid) const override { return FindHeld(oid); }
    bool Holds(const IBizObj& element) const override { return byOid_.count(element.GetOID()) != 0; }
    bool Insert(const IBizObjPtr& element) override
    {
        IBizObjPtr copy = element;
        InfoType::Instance().CallAddHook(*GetOwner(), copy);
        std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(copy);
        if (!typed || !byOid_.emplace(typed->GetOID(), typed.get()).second)
            return false;
        // The index stays true: the element's identifier is fixed while held.
        typed->PinOID();
        items_.push_back(std::move(typed));
        return true;
    }
    bool Erase(const IBizObjPtr& element) override
    {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (*it == element) {
                IBizObjPtr removed = *it;
                byOid_.erase((*it)->GetOID());
                items_.erase(it);
                removed->UnpinOID();
                InfoType::Instance().CallRemoveHook(*GetOwner(), removed);
                return true;
            }
        }
        return false;
    }
    void ClearItems() override
    {
        byOid_.clear();
        for (const auto& item : items_)
            item->UnpinOID();
        items_.clear();
    }

    One2ManyAssocAttr() = default;
    One2ManyAssocAttr(const One2ManyAssocAttr&) = delete;
    One2ManyAssocAttr& operator=(const One2ManyAssocAttr&) = delete;
    ~One2ManyAssocAttr() override
    {
        // An element may outlive its collection.
        for (const auto& item : items_)
            item->UnpinOID();
    }
    bool IsAnyItemModified() const override
    {
        for (const auto& item : items_)
            if (item->IsModified())
                return true;
        return false;
    }

    // Loads first; the element with that identifier, or null.
    std::shared_ptr<T> Find(const Uuid& oid) const
    {
        LoadCollection();
        return FindHeld(oid);
    }
    // Loads first; removes in one pass, keeping the order of the rest, the
    // held elements for which remove(element) is true, with one notification
    // (ctOne2ManyAssocReset) when any went: for removals too many to notify
    // one by one, at the cost of a look at each element. How many went.
    template <class Remove>
    std::size_t RemoveObjectsIf(Remove remove)
    {
        LoadCollection();
        std::vector<IBizObjPtr> gone;
        auto kept = items_.begin();
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (remove(**it)) {
                gone.push_back(std::move(*it));
                continue;
            }
            if (kept != it)
                *kept = std::move(*it);
            ++kept;
        }
        items_.erase(kept, items_.end());
        for (IBizObjPtr& element : gone) {
            byOid_.erase(element->GetOID());
            element->UnpinOID();
            InfoType::Instance().CallRemoveHook(*GetOwner(), element);
        }
        if (!gone.empty())
            NotifyReset();
        return gone.size();
    }

    // The held elements (no loading).
    const std::shared_ptr<T>& At(std::size_t position) const { return items_.at(position); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }

private:
    std::shared_ptr<T> FindHeld(const Uuid& oid) const
    {
        auto it = byOid_.find(oid);
        return it == byOid_.end() ? nullptr : std::static_pointer_cast<T>(it->second->shared_from_this());
    }

    std::vector<std::shared_ptr<T>> items_;
    // The held elements by identifier, in one open table: a find touches the
    // table's slot, not a chain of nodes spread over the heap, however many
    // are held.
    boost::unordered_flat_map<Uuid, T*, Uuid::Hash> byOid_;
};

}  // namespace Core
