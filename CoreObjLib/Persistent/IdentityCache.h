#pragma once
// The live objects a mapper has loaded or inserted, by identifier. Only weak
// references are kept: the cache never keeps an object alive. A stored row is
// thus represented by at most one live object, and saving tells an insert from
// an update by whether a live object is cached under the identifier.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "CoreObjLib/Uuid.h"

namespace Core {
class IBizObj;
}

namespace Core::Persistent {

class IdentityCache {
public:
    IdentityCache() = default;
    IdentityCache(const IdentityCache&) = delete;
    IdentityCache& operator=(const IdentityCache&) = delete;

    // The live object cached under the identifier; empty when there is none
    // or it has been destroyed.
    std::shared_ptr<IBizObj> Find(const Uuid& oid) const;

    // Caches the object under its identifier. A live object already cached
    // under it stays (the duplicate is logged); a dead one is replaced.
    void Add(const std::shared_ptr<IBizObj>& object);

    // The live object cached under the identifier; when there is none, the
    // object that make() builds (with that identifier), now cached. One
    // lookup for both. make() runs without the lock, so it may use this cache;
    // should a live object of that identifier appear meanwhile, that one
    // stays and is returned. An exception from make() propagates.
    template <class Make>
    std::shared_ptr<IBizObj> FindOrAdd(const Uuid& oid, Make&& make)
    {
        std::weak_ptr<IBizObj>* entry = nullptr;
        {
            std::lock_guard guard(lock_);
            // Entries are never erased, and references to them survive a rehash.
            entry = &entries_.try_emplace(oid).first->second;
            if (std::shared_ptr<IBizObj> live = entry->lock())
                return live;
        }
        std::shared_ptr<IBizObj> object = make();
        std::lock_guard guard(lock_);
        if (std::shared_ptr<IBizObj> live = entry->lock())
            return live;
        *entry = object;
        return object;
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<Uuid, std::weak_ptr<IBizObj>, Uuid::Hash> entries_;
};

// The name the framework's side knows the cache by.
using ObjectCache = IdentityCache;

}  // namespace Core::Persistent
