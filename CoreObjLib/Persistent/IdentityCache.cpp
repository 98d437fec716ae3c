#include "CoreObjLib/Persistent/IdentityCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Logger.h"

namespace Core::Persistent {

namespace {

constexpr std::size_t kMinSlots = 16;
// Old slots moved per store at least.
constexpr std::size_t kMinMovePerStore = 4;

// The slots for a number of entries: a third full at most, so that the next
// move is a sixth of the table away.
std::size_t SizeFor(std::size_t entries) noexcept
{
    std::size_t size = kMinSlots;
    while (size < entries * 3)
        size *= 2;
    return size;
}

// The memory of tables that have gone, kept for the next table of its size
// in any cache of the process: a page first touched costs far more than a
// slot's write, and every move frees a table while another cache may be
// growing through that size. One block per size, 32 MiB in all at most.
class SpareBlocks {
public:
    static SpareBlocks& Instance()
    {
        static SpareBlocks* spare = new SpareBlocks;  // blocks may be given back during exit
        return *spare;
    }
    void* Take(std::size_t bytes) noexcept
    {
        const std::lock_guard guard(lock_);
        for (auto& block : blocks_)
            if (block.memory && block.bytes == bytes) {
                kept_ -= bytes;
                return std::exchange(block.memory, nullptr);
            }
        return nullptr;
    }
    void Give(void* memory, std::size_t bytes) noexcept
    {
        {
            const std::lock_guard guard(lock_);
            Block* free = nullptr;
            bool kept = false;
            for (auto& block : blocks_) {
                if (block.memory && block.bytes == bytes)
                    kept = true;
                else if (!block.memory && !free)
                    free = &block;
            }
            if (!kept && free && kept_ + bytes <= kMaxKept) {
                *free = {memory, bytes};
                kept_ += bytes;
                return;
            }
        }
        std::free(memory);
    }

private:
    static constexpr std::size_t kMaxKept = std::size_t{32} << 20;
    struct Block {
        void* memory = nullptr;
        std::size_t bytes = 0;
    };
    std::mutex lock_;
    Block blocks_[24];
    std::size_t kept_ = 0;
};

}  // namespace

// ---- table ----------------------------------------------------------------

IdentityCache::Table::Table(std::size_t size)
{
    // Only the row of bytes is cleared: a slot is written when it is first
    // filled, so that its memory is touched only as the table fills.
    const std::size_t bytes = size * (sizeof(Slot) + 1);
    slots_ = static_cast<Slot*>(SpareBlocks::Instance().Take(bytes));
    if (!slots_)
        slots_ = static_cast<Slot*>(std::malloc(bytes));
    if (!slots_)
        throw std::bad_alloc();
    tags_ = reinterpret_cast<std::uint8_t*>(slots_ + size);
    std::memset(tags_, 0, size);
    size_ = size;
}

IdentityCache::Table::~Table()
{
    for (std::size_t i = 0; used != 0 && i < size_; ++i)
        if (Held(i)) {
            slots_[i].Object().~Weak();
            --used;
        }
    if (slots_)
        SpareBlocks::Instance().Give(slots_, size_ * (sizeof(Slot) + 1));
}

void IdentityCache::Table::Swap(Table& other) noexcept
{
    std::swap(slots_, other.slots_);
    std::swap(tags_, other.tags_);
    std::swap(size_, other.size_);
    std::swap(used, other.used);
}

std::size_t IdentityCache::Table::Probe(const Key& key, std::size_t* visited) const noexcept
{
    const std::size_t mask = size_ - 1;
    const std::size_t hash = HashOf(key);
    const std::uint8_t tag = TagOf(hash);
    std::size_t i = hash & mask;
    std::size_t n = 1;
    for (; tags_[i] != 0; i = (i + 1) & mask, ++n)
        if (tags_[i] == tag && slots_[i].KeyOf() == key)
            break;
    if (visited)
        *visited += n;
    return i;
}

std::size_t IdentityCache::Table::ProbeTags(const Key& key) const noexcept
{
    const std::size_t mask = size_ - 1;
    const std::size_t hash = HashOf(key);
    const std::uint8_t tag = TagOf(hash);
    std::size_t i = hash & mask;
    while (tags_[i] != 0 && tags_[i] != tag)
        i = (i + 1) & mask;
    return i;
}

void IdentityCache::Table::Put(std::size_t i, const Key& key, Weak object) noexcept
{
    Slot& slot = slots_[i];
    slot.head = key.head;
    slot.tail = key.tail;
    new (slot.object) Weak(std::move(object));
    tags_[i] = TagOf(HashOf(key));
    ++used;
}

void IdentityCache::Table::Drop(std::size_t i) noexcept
{
    slots_[i].Object().~Weak();
    tags_[i] = kMovedTag;
    --used;
}

// ---- cache ----------------------------------------------------------------

IdentityCache::~IdentityCache() = default;

std::shared_ptr<IBizObj> IdentityCache::Lookup(const Key& key, Spot& spot) const
{
    spot.version = version_;
    spot.index = 0;
    if (table_.Empty())
        return nullptr;  // and so is the old table
    spot.index = table_.Probe(key);
    if (table_.Held(spot.index))
        return table_[spot.index].Object().lock();
    // The probe read the slot's tag only. A store into it usually follows
    // once the object is made or its row written: its line is fetched
    // meanwhile instead of stalling that store.
    __builtin_prefetch(&table_[spot.index], 1);
    if (!old_.Empty()) {
        // Not moved yet: a moved entry is in the new table, or was dead.
        if (const std::size_t i = old_.Probe(key); old_.Held(i))
            return old_[i].Object().lock();
    }
    return nullptr;
}

void IdentityCache::FetchSlotOf(const Key& key) const noexcept
{
    if (!table_.Empty())
        __builtin_prefetch(&table_[table_.ProbeTags(key)]);
}

std::shared_ptr<IBizObj> IdentityCache::Publish(const Key& key, const Spot& spot, std::shared_ptr<IBizObj> object)
{
    std::size_t index = spot.index;
    if (spot.version != version_) {
        // The table changed while the object was made (make() used the cache).
        Spot again;
        if (std::shared_ptr<IBizObj> live = Lookup(key, again))
            return live;
        index = again.index;
    }
    Store(index, key, object);
    return object;
}

void IdentityCache::Store(std::size_t index, const Key& key, const std::shared_ptr<IBizObj>& object)
{
    ++version_;
    if (table_.Empty()) {
        Table(kMinSlots).Swap(table_);
        index = table_.Probe(key);
    }
    if (table_.Held(index)) {
        table_[index].Object() = object;  // the dead entry of the key
        return;
    }
    // At most half full, so that probes stay short and always end. Memory
    // is taken before anything changes: a failure leaves the cache as it was.
    if ((table_.used + 1) * 2 > table_.Size()) {
        StartMove();
        index = table_.Probe(key);
    }
    table_.Put(index, key, object);
    if (old_.Empty())
        return;
    MoveSome(movePerStore_);
    // Dead entries dropped by the move can leave the table mostly empty:
    // its entries then move into a smaller one.
    if (old_.Empty() && table_.used * 4 < table_.Size() && SizeFor(table_.used + 1) < table_.Size()) {
        try {
            StartMove();
        } catch (const std::bad_alloc&) {
            // The table stays as large as it is.
        }
    }
}

void IdentityCache::StartMove()
{
    // Two moves never overlap (the pace below ends one before the table is
    // half full); should one still be under way, it ends here.
    if (!old_.Empty())
        MoveSome(old_.Size());
    const std::size_t entries = table_.used + 1;  // with the one being stored
    const std::size_t size = SizeFor(entries);
    Table fresh(size);
    old_.Swap(table_);
    table_.Swap(fresh);
    moveAt_ = 0;
    // Every old entry may move over: the stores until the new table is half
    // full must carry the whole old one.
    const std::size_t stores = std::max<std::size_t>(1, size / 2 - entries);
    movePerStore_ = std::max(kMinMovePerStore, (old_.Size() + stores - 1) / stores);
    ++version_;
}

void IdentityCache::MoveSome(std::size_t slots) noexcept
{
    const std::size_t end = std::min(old_.Size(), moveAt_ + slots);
    for (; moveAt_ < end; ++moveAt_) {
        if (!old_.Held(moveAt_))
            continue;
        Slot& from = old_[moveAt_];
        if (!from.Object().expired()) {
            const Key key = from.KeyOf();
            // A key stored anew during the move is there already.
            if (const std::size_t to = table_.Probe(key); !table_.Held(to))
                table_.Put(to, key, std::move(from.Object()));
        }
        old_.Drop(moveAt_);
    }
    if (moveAt_ == old_.Size()) {
        Table().Swap(old_);
        moveAt_ = 0;
    }
    ++version_;
}

std::shared_ptr<IBizObj> IdentityCache::Find(const Uuid& oid) const
{
    std::lock_guard guard(lock_);
    Spot spot;
    return Lookup(KeyOf(oid), spot);
}

std::size_t IdentityCache::ProbeLength(const Uuid& oid) const
{
    std::lock_guard guard(lock_);
    if (table_.Empty())
        return 0;
    const Key key = KeyOf(oid);
    std::size_t visited = 0;
    if (!table_.Held(table_.Probe(key, &visited)) && !old_.Empty())
        old_.Probe(key, &visited);
    return visited;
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
