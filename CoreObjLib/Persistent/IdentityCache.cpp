#include "CoreObjLib/Persistent/IdentityCache.h"

#include <algorithm>
#include <cstdlib>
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

}  // namespace

// ---- table ----------------------------------------------------------------

IdentityCache::Table::Table(std::size_t size)
{
    // Zeroed memory is empty slots; large blocks come straight from the
    // system, whose pages are zero until written.
    slots_ = static_cast<Slot*>(std::calloc(size, sizeof(Slot)));
    if (!slots_)
        throw std::bad_alloc();
    size_ = size;
}

IdentityCache::Table::~Table()
{
    for (std::size_t i = 0; used != 0 && i < size_; ++i)
        if (slots_[i].state == kHeld) {
            slots_[i].Object().~Weak();
            --used;
        }
    std::free(slots_);
}

void IdentityCache::Table::Swap(Table& other) noexcept
{
    std::swap(slots_, other.slots_);
    std::swap(size_, other.size_);
    std::swap(used, other.used);
}

std::size_t IdentityCache::Table::Probe(const Key& key, std::size_t* visited) const noexcept
{
    const std::size_t mask = size_ - 1;
    std::size_t i = HashOf(key) & mask;
    std::size_t n = 1;
    while (slots_[i].state != kEmpty && !(slots_[i].KeyOf() == key)) {
        i = (i + 1) & mask;
        ++n;
    }
    if (visited)
        *visited += n;
    return i;
}

void IdentityCache::Table::Put(std::size_t i, const Key& key, Weak object) noexcept
{
    Slot& slot = slots_[i];
    slot.head = key.head;
    slot.tail = key.tail;
    new (slot.object) Weak(std::move(object));
    slot.state = kHeld;
    ++used;
}

void IdentityCache::Table::Drop(std::size_t i) noexcept
{
    Slot& slot = slots_[i];
    slot.Object().~Weak();
    slot.state = kMoved;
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
    if (const Slot& slot = table_[spot.index]; slot.state == kHeld)
        return slot.Object().lock();
    if (!old_.Empty()) {
        // Not moved yet: a moved entry is in the new table, or was dead.
        if (const Slot& slot = old_[old_.Probe(key)]; slot.state == kHeld)
            return slot.Object().lock();
    }
    return nullptr;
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
    if (Slot& slot = table_[index]; slot.state == kHeld) {
        slot.Object() = object;  // the dead entry of the key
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
        Slot& from = old_[moveAt_];
        if (from.state != kHeld)
            continue;
        if (!from.Object().expired()) {
            const Key key = from.KeyOf();
            // A key stored anew during the move is there already.
            if (const std::size_t to = table_.Probe(key); table_[to].state == kEmpty)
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
    if (table_[table_.Probe(key, &visited)].state == kEmpty && !old_.Empty())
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
