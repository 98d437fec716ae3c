#include "CoreObjLib/Persistent/SQLite/StatementCache.h"

namespace Core::Persistent {

StatementCache::~StatementCache() = default;

StatementCache::Lease::Lease(std::shared_ptr<Slot> slot) noexcept : slot_(std::move(slot)), stmt_(slot_->stmt.get())
{
    slot_->leased = true;
}

StatementCache::Lease::~Lease()
{
    if (!slot_)
        return;  // moved from
    // A use that stopped in the middle of its rows (an exception) must not
    // leave the statement running: it would hold its read open and hand the
    // next use the rest of the old rows.
    slot_->stmt->Reset();
    slot_->stmt->ClearBindings();
    slot_->leased = false;
}

StatementCache::Lease StatementCache::Acquire(std::string_view sql)
{
    const std::uint64_t now = ++clock_;
    if (auto it = slots_.find(sql); it != slots_.end()) {
        if (!it->second->leased) {
            it->second->lastUse = now;
            return Lease(it->second);
        }
        // In use further up the stack: a statement for this use alone.
        auto own = std::make_shared<Slot>();
        own->stmt = db_.Prepare(sql);
        return Lease(std::move(own));
    }
    auto slot = std::make_shared<Slot>();
    slot->stmt = db_.Prepare(sql);
    slot->lastUse = now;
    MakeRoom();
    slots_.emplace(std::string(sql), slot);
    return Lease(std::move(slot));
}

void StatementCache::MakeRoom()
{
    if (slots_.size() < kCapacity)
        return;
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        if (it->second->leased)
            continue;
        if (oldest == slots_.end() || it->second->lastUse < oldest->second->lastUse)
            oldest = it;
    }
    if (oldest != slots_.end())
        slots_.erase(oldest);
}

void StatementCache::Clear() noexcept
{
    slots_.clear();
}

}  // namespace Core::Persistent
