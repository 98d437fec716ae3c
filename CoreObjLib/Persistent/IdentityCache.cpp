#include "CoreObjLib/Persistent/IdentityCache.h"

#include <mutex>

#include <fmt/format.h>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Logger.h"

namespace Core::Persistent {

std::shared_ptr<IBizObj> IdentityCache::Find(const Uuid& oid) const
{
    std::lock_guard guard(lock_);
    auto it = entries_.find(oid);
    return it == entries_.end() ? nullptr : it->second.lock();
}

void IdentityCache::Add(const std::shared_ptr<IBizObj>& object)
{
    std::lock_guard guard(lock_);
    auto [it, inserted] = entries_.try_emplace(object->GetOID(), object);
    if (inserted)
        return;
    if (it->second.expired()) {
        it->second = object;
        return;
    }
    try {
        Logging::Error(
            fmt::format("Duplicated OID when add to cache {}:{}", object->GetClassName(), object->GetOID().ToString()));
    } catch (...) {
        // Logging must not take the cache down.
    }
}

}  // namespace Core::Persistent
