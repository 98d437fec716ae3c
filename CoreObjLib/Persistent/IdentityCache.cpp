#include "CoreObjLib/Persistent/IdentityCache.h"

#include <fmt/format.h>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Logger.h"

namespace Core::Persistent {

namespace {

constexpr std::size_t kMinSlots = 16;

}  // namespace

IdentityCache::~IdentityCache() = default;

std::size_t IdentityCache::Probe(const Key& key) const noexcept
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = HashOf(key) & mask;
    while (slots_[i].used && !(slots_[i].key == key))
        i = (i + 1) & mask;
    return i;
}

std::shared_ptr<IBizObj> IdentityCache::Lookup(const Key& key, Spot& spot) const
{
    spot.version = version_;
    if (slots_.empty()) {
        spot.index = 0;
        return nullptr;
    }
    spot.index = Probe(key);
    const Slot& slot = slots_[spot.index];
    return slot.used ? slot.object.lock() : nullptr;
}

std::shared_ptr<IBizObj> IdentityCache::Publish(const Key& key, const Spot& spot, std::shared_ptr<IBizObj> object)
{
    std::size_t index = spot.index;
    if (spot.version != version_ || slots_.empty()) {
        // The table changed while the object was made (make() used the cache).
        if (!slots_.empty()) {
            Spot again;
            if (std::shared_ptr<IBizObj> live = Lookup(key, again))
                return live;
            index = again.index;
        }
    }
    Store(index, key, object);
    return object;
}

void IdentityCache::Store(std::size_t index, const Key& key, const std::shared_ptr<IBizObj>& object)
{
    ++version_;
    if (slots_.empty()) {
        slots_.resize(kMinSlots);
        index = Probe(key);
    }
    Slot& slot = slots_[index];
    slot.object = object;
    if (slot.used)
        return;
    slot.key = key;
    slot.used = true;
    // At most half full, so that probes stay short and always end.
    if (++used_ * 2 > slots_.size())
        Rehash();
}

void IdentityCache::Rehash()
{
    std::size_t live = 0;
    for (const Slot& slot : slots_)
        live += slot.used && !slot.object.expired();
    // A third full at most: the next rebuild is a sixth of the table away.
    std::size_t size = kMinSlots;
    while (size < live * 3)
        size *= 2;
    // The table is rebuilt in the memory it has while its size stays: a new
    // table for every rebuild would be fresh pages, faulted in one by one and
    // handed back to the system when the old one is freed. Memory is taken
    // before anything changes, so that a failure leaves the table as it was.
    moving_.reserve(live);
    std::vector<Slot> resized;
    if (size != slots_.size())
        resized.resize(size);
    for (Slot& slot : slots_) {
        if (slot.used && !slot.object.expired())
            moving_.push_back({slot.key, std::move(slot.object)});
        slot.used = false;
        slot.object.reset();  // a dead object's memory goes now
    }
    if (!resized.empty())
        slots_.swap(resized);
    used_ = 0;
    for (Entry& entry : moving_) {
        Slot& to = slots_[Probe(entry.key)];
        to.key = entry.key;
        to.used = true;
        to.object = std::move(entry.object);
        ++used_;
    }
    moving_.clear();
    ++version_;
}

std::shared_ptr<IBizObj> IdentityCache::Find(const Uuid& oid) const
{
    std::lock_guard guard(lock_);
    Spot spot;
    return Lookup(KeyOf(oid), spot);
}

void IdentityCache::Add(const std::shared_ptr<IBizObj>& object)
{
    std::lock_guard guard(lock_);
    const Key key = KeyOf(object->GetOID());
    Spot spot;
    if (!Lookup(key, spot)) {
        Store(spot.index, key, object);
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
