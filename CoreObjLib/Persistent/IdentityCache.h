#pragma once
// The live objects a mapper has loaded or inserted, by identifier. Only weak
// references are kept: the cache never keeps an object alive. A stored row is
// thus represented by at most one live object, and saving tells an insert from
// an update by whether a live object is cached under the identifier.
//
// The entries sit in an open-addressed table keyed by the identifier's twelve
// bytes read as two integers: a lookup hashes two words and compares two, with
// no string and no node to chase. Identifiers made one after another differ
// in their counter, the last bytes, only. The hash mixes every bit but the
// counter's lowest two, so that runs of four such identifiers spread over the
// whole table and probes stay short; within a run the lowest bits pick the
// slot, so that the four sit side by side (two cache lines, fetched as a
// pair) and rows loaded in the order they were made find their slots in
// memory already fetched.
//
// The table grows without a pause: a larger table is taken (its memory is
// touched only as slots fill), and each store then moves a few entries of the
// old one over, dropping those whose objects have died, until it is empty.
// Meanwhile a lookup that misses in the new table looks in the old one. A
// table left mostly empty by dead entries is moved into a smaller one alike.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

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
        return FindOrAddLocked(oid, make);
    }

    // Holds the cache's lock for a series of calls on this thread (the rows
    // of one load): each call then takes it again without contention, and
    // FindOrAdd given the batch does not take it at all.
    class Batch {
    public:
        explicit Batch(IdentityCache& cache) : cache_(cache), guard_(cache.lock_) {}

    private:
        friend class IdentityCache;
        IdentityCache& cache_;
        std::lock_guard<std::recursive_mutex> guard_;
    };

    // FindOrAdd under the lock a batch of this cache holds. The rows of a
    // load mostly come in the order their objects were made: the slot of the
    // identifier made next is fetched while this one's object is built.
    template <class Make>
    std::shared_ptr<IBizObj> FindOrAdd(const Batch& batch, const Uuid& oid, Make&& make)
    {
        if (&batch.cache_ != this)
            return FindOrAdd(oid, make);
        return FindOrAddLocked<true>(oid, make);
    }

    // How many slots a lookup of the identifier visits (both tables while
    // entries move from one to the other).
    std::size_t ProbeLength(const Uuid& oid) const;

private:
    struct Key {
        std::uint64_t head;
        std::uint32_t tail;
        friend bool operator==(const Key& a, const Key& b) noexcept { return a.head == b.head && a.tail == b.tail; }
    };
    using Weak = std::weak_ptr<IBizObj>;
    // A slot's key and reference exist only while the slot holds one.
    struct Slot {
        std::uint64_t head;
        std::uint32_t tail;
        alignas(Weak) unsigned char object[sizeof(Weak)];

        Key KeyOf() const noexcept { return {head, tail}; }
        Weak& Object() noexcept { return *std::launder(reinterpret_cast<Weak*>(object)); }
        const Weak& Object() const noexcept { return *std::launder(reinterpret_cast<const Weak*>(object)); }
    };
    // A power-of-two number of slots, each with a byte of its own beside it
    // in a separate row: empty, moved, or held with seven bits of its key's
    // hash. A probe reads the bytes, a row small enough to stay in the
    // processor's cache, and looks at a slot only where the bits match: a
    // lookup of an identifier that is not cached touches no slot at all.
    // Only the bytes are cleared when a table is made; a slot is written
    // when it is filled, so that a new table's memory is touched only as it
    // fills.
    class Table {
    public:
        Table() = default;
        explicit Table(std::size_t size);
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;
        ~Table();
        void Swap(Table& other) noexcept;

        Slot& operator[](std::size_t i) noexcept { return slots_[i]; }
        const Slot& operator[](std::size_t i) const noexcept { return slots_[i]; }
        bool Held(std::size_t i) const noexcept { return tags_[i] >= kHeldTag; }
        std::size_t Size() const noexcept { return size_; }
        bool Empty() const noexcept { return size_ == 0; }
        // The held slot of the key, or the empty slot where it would go (a
        // table is never full); counts the slots visited.
        std::size_t Probe(const Key& key, std::size_t* visited = nullptr) const noexcept;
        // The first slot from the key's place whose tag is the key's or
        // that is empty: where Probe most likely ends, found without
        // reading a slot.
        std::size_t ProbeTags(const Key& key) const noexcept;
        // Fills an empty slot.
        void Put(std::size_t i, const Key& key, Weak object) noexcept;
        // Marks a held slot moved: its reference goes; the probes of the
        // keys after it pass it by.
        void Drop(std::size_t i) noexcept;

        // The slots holding a reference.
        std::size_t used = 0;

    private:
        static constexpr std::uint8_t kMovedTag = 1;
        static constexpr std::uint8_t kHeldTag = 0x80;
        static std::uint8_t TagOf(std::size_t hash) noexcept
        {
            return static_cast<std::uint8_t>(kHeldTag | hash >> (sizeof hash * 8 - 7));
        }

        Slot* slots_ = nullptr;
        std::uint8_t* tags_ = nullptr;
        std::size_t size_ = 0;
    };
    // Where a lookup left off: the slot of the key or the empty one it would
    // take in the current table, valid while the tables are unchanged.
    struct Spot {
        std::size_t index = 0;
        std::uint64_t version = 0;
    };

    static Key KeyOf(const Uuid& oid) noexcept
    {
        const auto [head, tail] = oid.Words();
        return {head, tail};
    }
    // The counter's lowest bits: the identifier's place in its run. The
    // counter is the last three bytes, big-endian: its lowest byte is the
    // top byte of the tail word.
    static constexpr unsigned kRunBits = 2;
    static constexpr std::uint32_t kRunMask = ((1u << kRunBits) - 1) << 24;
    // Both words, less the place in the run, folded into one and mixed by
    // the 64-bit finaliser of MurmurHash3: every other input bit reaches the
    // bits that pick the run's slots. The place picks the slot within them,
    // and also changes the top bits that a slot's tag keeps, so that the
    // entries of one run have tags of their own.
    static std::size_t HashOf(const Key& key) noexcept
    {
        const std::uint64_t place = (key.tail & kRunMask) >> 24;
        std::uint64_t h = key.head ^ (std::uint64_t{key.tail & ~kRunMask} * 0x9E3779B97F4A7C15ull);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        h = (h & ~std::uint64_t{(1u << kRunBits) - 1}) | place;
        h ^= place << 57;
        return static_cast<std::size_t>(h);
    }

    template <bool FetchNext = false, class Make>
    std::shared_ptr<IBizObj> FindOrAddLocked(const Uuid& oid, Make& make)
    {
        const Key key = KeyOf(oid);
        Spot spot;
        std::shared_ptr<IBizObj> live = Lookup(key, spot);
        if constexpr (FetchNext)
            FetchSlotOf(NextOf(key));
        if (live)
            return live;
        return Publish(key, spot, make());
    }
    // The key of the identifier made after this one in its process: the
    // counter one up (it wraps within its three bytes).
    static Key NextOf(Key key) noexcept
    {
        const std::uint32_t t = key.tail;
        std::uint32_t counter = (t >> 8 & 0xFF) << 16 | (t >> 16 & 0xFF) << 8 | t >> 24;
        counter = (counter + 1) & 0xFFFFFF;
        key.tail = (t & 0xFF) | (counter >> 16 & 0xFF) << 8 | (counter >> 8 & 0xFF) << 16 | (counter & 0xFF) << 24;
        return key;
    }
    // Asks for the line of the slot a lookup of the key will read, going by
    // the tags alone: a hint, it changes nothing.
    void FetchSlotOf(const Key& key) const noexcept;
    // The live object under the key, else empty with spot set for Publish.
    std::shared_ptr<IBizObj> Lookup(const Key& key, Spot& spot) const;
    // Caches the object under the key unless a live one is there by now;
    // the object cached.
    std::shared_ptr<IBizObj> Publish(const Key& key, const Spot& spot, std::shared_ptr<IBizObj> object);
    // Puts the object into the slot the probe found; moves a few old entries
    // over; starts a larger table when this one is half full.
    void Store(std::size_t index, const Key& key, const std::shared_ptr<IBizObj>& object);
    // Takes a table for the entries, a third full at most, and leaves the
    // current one to be moved over store by store.
    void StartMove();
    // Moves the old table's next entries over, the live ones only.
    void MoveSome(std::size_t slots) noexcept;

    mutable std::recursive_mutex lock_;
    Table table_;
    // The table being moved into table_, and where the move has got to.
    Table old_;
    std::size_t moveAt_ = 0;
    // Old slots moved per store: enough for the move to end before
    // table_ is half full.
    std::size_t movePerStore_ = 0;
    // Changes whenever a slot does: a spot of another version is stale.
    std::uint64_t version_ = 0;
};

// The name the framework's side knows the cache by.
using ObjectCache = IdentityCache;

}  // namespace Core::Persistent
