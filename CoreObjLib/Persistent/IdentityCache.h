#pragma once
// The live objects a mapper has loaded or inserted, by identifier. Only weak
// references are kept: the cache never keeps an object alive. A stored row is
// thus represented by at most one live object, and saving tells an insert from
// an update by whether a live object is cached under the identifier.
//
// The entries sit in one open-addressed table keyed by the identifier's twelve
// bytes read as two integers: a lookup hashes two words and compares two, with
// no string and no node to chase. Entries whose objects have died are dropped
// when the table grows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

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
    ~IdentityCache();

    // The live object cached under the identifier; empty when there is none
    // or it has been destroyed.
    std::shared_ptr<IBizObj> Find(const Uuid& oid) const;

    // Caches the object under its identifier. A live object already cached
    // under it stays (the duplicate is logged); a dead one is replaced.
    void Add(const std::shared_ptr<IBizObj>& object);

    // The live object cached under the identifier; when there is none, the
    // object that make() builds (with that identifier), now cached. One
    // lookup and one pass of the lock for both. make() runs under the lock,
    // which the calling thread may take again: make() may use this cache,
    // and should it cache a live object of that identifier meanwhile, that
    // one stays and is returned. An exception from make() propagates and
    // caches nothing.
    template <class Make>
    std::shared_ptr<IBizObj> FindOrAdd(const Uuid& oid, Make&& make)
    {
        std::lock_guard guard(lock_);
        const Key key = KeyOf(oid);
        Spot spot;
        if (std::shared_ptr<IBizObj> live = Lookup(key, spot))
            return live;
        return Publish(key, spot, make());
    }

    // Holds the cache's lock for a series of calls on this thread (the rows
    // of one load): each call then takes it again without contention.
    class Batch {
    public:
        explicit Batch(IdentityCache& cache) : guard_(cache.lock_) {}

    private:
        std::lock_guard<std::recursive_mutex> guard_;
    };

private:
    struct Key {
        std::uint64_t head;
        std::uint32_t tail;
        friend bool operator==(const Key& a, const Key& b) noexcept { return a.head == b.head && a.tail == b.tail; }
    };
    struct Slot {
        Key key{};
        bool used = false;
        std::weak_ptr<IBizObj> object;
    };
    // Where a lookup left off: the slot of the key or the empty one it would
    // take, valid while the table is unchanged.
    struct Spot {
        std::size_t index = 0;
        std::uint64_t version = 0;
    };

    static Key KeyOf(const Uuid& oid) noexcept
    {
        Key key;
        std::memcpy(&key.head, oid.bytes.data(), sizeof key.head);
        std::memcpy(&key.tail, oid.bytes.data() + sizeof key.head, sizeof key.tail);
        return key;
    }
    // Identifiers made one after another differ in the low bits of their
    // counter (the last byte): runs of kRun such identifiers take adjacent
    // slots, so that loading rows in the order they were made walks the table
    // forward instead of jumping through it. The rest is mixed.
    static constexpr unsigned kRunBits = 4;
    static std::size_t HashOf(const Key& key) noexcept
    {
        constexpr std::uint32_t lowCounter = ((1u << kRunBits) - 1) << 24;
        std::uint64_t h = key.head ^ (std::uint64_t{key.tail & ~lowCounter} * 0x9E3779B97F4A7C15ull);
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        h ^= h >> 32;
        return static_cast<std::size_t>(h << kRunBits | (key.tail & lowCounter) >> 24);
    }

    // The slot of the key, or the empty slot where it would go (the table
    // is never full).
    std::size_t Probe(const Key& key) const noexcept;
    // The live object under the key, else empty with spot set for Publish.
    std::shared_ptr<IBizObj> Lookup(const Key& key, Spot& spot) const;
    // Caches the object under the key unless a live one is there by now;
    // the object cached.
    std::shared_ptr<IBizObj> Publish(const Key& key, const Spot& spot, std::shared_ptr<IBizObj> object);
    // Puts the object into the slot the probe found; grows the table.
    void Store(std::size_t index, const Key& key, const std::shared_ptr<IBizObj>& object);
    // Rebuilds the table without the dead entries, a third full at most; in
    // place while its size stays.
    void Rehash();

    struct Entry {
        Key key;
        std::weak_ptr<IBizObj> object;
    };

    mutable std::recursive_mutex lock_;
    std::vector<Slot> slots_;
    // The live entries while the table is rebuilt; kept for the next rebuild.
    std::vector<Entry> moving_;
    std::size_t used_ = 0;
    // Changes whenever a slot does: a spot of another version is stale.
    std::uint64_t version_ = 0;
};

// The name the framework's side knows the cache by.
using ObjectCache = IdentityCache;

}  // namespace Core::Persistent
