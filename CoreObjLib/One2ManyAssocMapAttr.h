#pragma once
// Keyed one-to-many association members: a collection ordered and unique by
// the value of one attribute of the elements (an option series' calls by
// strike, expiry dates by date, accounts by number, depth rows by id).
// Positions follow ascending key order. Loading, counting and notification are
// those of every collection (IOne2ManyAssocAttr).
//
//   Core::One2ManyAssocMapAttr<OptionSeries, double, Option, 3> Calls;
//   COLVANE_ATTR(d, Calls).SetElementKeyAttr(&Option::Strike);
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "CoreObjLib/One2ManyAssocAttr.h"

namespace Core {

namespace detail {
// "Wrong index"
[[noreturn]] void ThrowWrongMapIndex();
// The element key of a keyed collection is not declared.
[[noreturn]] void ThrowNoElementKey(const IOne2ManyAssocAttr& attr);

// The value of an element's key attribute, read with the accessor of K.
template <class K>
K KeyValue(const IValue& value)
{
    if constexpr (std::is_same_v<K, double>)
        return value.GetDouble();
    else if constexpr (std::is_same_v<K, std::string>)
        return value.GetString();
    else if constexpr (std::is_same_v<K, DateTime>)
        return value.GetDateTime();
    else if constexpr (std::is_same_v<K, std::int64_t>)
        return value.GetInt64();
    else if constexpr (std::is_same_v<K, int>)
        return value.GetType() == vtLong ? value.GetLong() : value.GetInt();
    else if constexpr (std::is_same_v<K, Uuid>)
        return value.GetUuid();
    else
        static_assert(!sizeof(K), "unsupported key type of a keyed collection");
}
}  // namespace detail

template <class C, class K, class T, int N>
class One2ManyAssocMapAttr final : public IOne2ManyAssocAttr {
public:
    using OwnerClass = C;
    static constexpr int kIndex = N;
    using TargetClass = T;
    using KeyType = K;
    using InfoType = Meta::O2MAssocInfo<One2ManyAssocMapAttr>;
    using Map = std::map<K, std::shared_ptr<T>>;
    using const_iterator = typename Map::const_iterator;

    std::uint8_t GetID() const override { return InfoType::Instance().GetID(); }
    IBizObj* GetOwner() const override { return InfoType::Instance().GetOwner(*this); }
    const Meta::IO2MAssocInfo& GetAssocInfo() const override { return InfoType::Instance(); }

    std::size_t GetSize() const override { return items_.size(); }
    // Walks from the smallest key; throws "Wrong index" past the end.
    IBizObjPtr GetAt(std::size_t position) const override
    {
        if (position >= items_.size())
            detail::ThrowWrongMapIndex();
        auto it = items_.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(position));
        return it->second;
    }
    // A scan in key order.
    IBizObjPtr FindItem(const Uuid& oid) const override
    {
        for (const auto& [key, element] : items_)
            if (element->GetOID() == oid)
                return element;
        return nullptr;
    }
    bool Holds(const IBizObj& element) const override { return items_.count(KeyOf(element)) != 0; }
    bool Insert(const IBizObjPtr& element) override
    {
        std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(element);
        if (!typed || !items_.emplace(KeyOf(*typed), typed).second)
            return false;
        IBizObjPtr inserted = typed;
        InfoType::Instance().CallAddHook(*GetOwner(), inserted);
        return true;
    }
    bool Erase(const IBizObjPtr& element) override
    {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->second == element) {
                IBizObjPtr removed = it->second;
                items_.erase(it);
                InfoType::Instance().CallRemoveHook(*GetOwner(), removed);
                return true;
            }
        }
        return false;
    }
    void ClearItems() override { items_.clear(); }
    bool IsAnyItemModified() const override
    {
        for (const auto& [key, element] : items_)
            if (element->IsModified())
                return true;
        return false;
    }

    // Loads first; the element under the key, or null.
    std::shared_ptr<T> FindByKey(const K& key) const
    {
        LoadCollection();
        auto it = items_.find(key);
        return it == items_.end() ? nullptr : it->second;
    }
    // The held elements in key order (no loading).
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    // The first held element whose key is not below the key (no loading).
    const_iterator lower_bound(const K& key) const { return items_.lower_bound(key); }

private:
    K KeyOf(const IBizObj& element) const
    {
        const Meta::IAttrInfo* key = GetAssocInfo().GetElementKeyAttrInfo();
        if (!key)
            detail::ThrowNoElementKey(*this);
        return detail::KeyValue<K>(key->GetAttr(element));
    }

    Map items_;
};

}  // namespace Core
