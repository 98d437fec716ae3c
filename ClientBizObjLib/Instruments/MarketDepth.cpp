#include "ClientBizObjLib/Instruments/MarketDepth.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <stdexcept>
#include <string>

#include "Platform/System/ThreadCheck.h"

namespace Exchange {

// --- Records -------------------------------------------------------------------

// Every part starts 8-aligned: the capacity is a power of two of at least 8.
MarketDepth::Records::Parts MarketDepth::Records::PartsOf(std::uint32_t capacity) noexcept
{
    static_assert(std::is_trivially_destructible_v<value_type>);
    static_assert(alignof(value_type) <= 8);
    const std::size_t c = capacity;
    Parts p{};
    p.levels = 2 * c * sizeof(std::uint32_t);
    p.heapPlaces = p.levels + c * sizeof(value_type);
    p.bids = p.heapPlaces + c * sizeof(std::uint32_t);
    p.offers = p.bids + c * sizeof(std::uint32_t);
    p.end = p.offers + c * sizeof(std::uint32_t);
    return p;
}

std::uint32_t* MarketDepth::Records::Slots() const noexcept
{
    return reinterpret_cast<std::uint32_t*>(block_.get());
}

std::uint32_t* MarketDepth::Records::HeapPlaces() const noexcept
{
    return reinterpret_cast<std::uint32_t*>(block_.get() + PartsOf(capacity_).heapPlaces);
}

MarketDepth::Records::value_type* MarketDepth::Records::Levels() const noexcept
{
    return block_ ? reinterpret_cast<value_type*>(block_.get() + PartsOf(capacity_).levels) : nullptr;
}

std::uint32_t* MarketDepth::Records::Heap(bool buy) const noexcept
{
    const Parts p = PartsOf(capacity_);
    return reinterpret_cast<std::uint32_t*>(block_.get() + (buy ? p.bids : p.offers));
}

std::size_t MarketDepth::Records::Home(std::int64_t levelId) const noexcept
{
    // Fibonacci hashing: the top bits of the id times 2^64 / phi.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(levelId) * 0x9E3779B97F4A7C15ull) >> shift_);
}

std::size_t MarketDepth::Records::SlotOf(std::int64_t levelId) const noexcept
{
    const std::uint32_t* slots = Slots();
    const value_type* levels = Levels();
    const std::size_t mask = 2 * std::size_t{capacity_} - 1;
    std::size_t i = Home(levelId);
    while (slots[i] != kFree && levels[slots[i]].first != levelId)
        i = (i + 1) & mask;
    return i;
}

std::uint32_t MarketDepth::Records::PositionOf(std::int64_t levelId) const noexcept
{
    return capacity_ == 0 ? kFree : Slots()[SlotOf(levelId)];
}

MarketDepth::Records::const_iterator MarketDepth::Records::find(std::int64_t levelId) const noexcept
{
    const std::uint32_t position = PositionOf(levelId);
    return position == kFree ? end() : begin() + position;
}

const MarketDepthRecord& MarketDepth::Records::at(std::int64_t levelId) const
{
    const auto level = find(levelId);
    if (level == end())
        throw std::out_of_range("No market depth level " + std::to_string(levelId));
    return level->second;
}

void MarketDepth::Records::Grow()
{
    const std::uint32_t capacity = std::max<std::uint32_t>(8, capacity_ * 2);
    const Parts to = PartsOf(capacity);
    auto block = std::make_unique_for_overwrite<std::byte[]>(to.end);
    if (block_) {
        const Parts from = PartsOf(capacity_);
        std::memcpy(block.get() + to.heapPlaces, block_.get() + from.heapPlaces, size_ * sizeof(std::uint32_t));
        std::uninitialized_copy_n(Levels(), size_, reinterpret_cast<value_type*>(block.get() + to.levels));
        std::memcpy(block.get() + to.bids, block_.get() + from.bids, HeapSize(true) * sizeof(std::uint32_t));
        std::memcpy(block.get() + to.offers, block_.get() + from.offers, HeapSize(false) * sizeof(std::uint32_t));
    }
    block_ = std::move(block);
    capacity_ = capacity;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(2 * capacity));
    std::fill_n(Slots(), 2 * std::size_t{capacity}, kFree);
    const value_type* levels = Levels();
    for (std::uint32_t position = 0; position < size_; ++position)
        Slots()[SlotOf(levels[position].first)] = position;
}

std::uint32_t MarketDepth::Records::Add(std::int64_t levelId, const MarketDepthRecord& record)
{
    if (size_ == capacity_)
        Grow();
    const std::uint32_t position = size_;
    std::construct_at(Levels() + position, levelId, record);
    HeapPlaces()[position] = kNoPlace;
    Slots()[SlotOf(levelId)] = position;
    ++size_;
    return position;
}

void MarketDepth::Records::RemoveAt(std::uint32_t position) noexcept
{
    // Its slot empties; each later entry of the run moves back into the
    // hole unless that would put it before its home slot.
    std::uint32_t* slots = Slots();
    value_type* levels = Levels();
    const std::size_t mask = 2 * std::size_t{capacity_} - 1;
    std::size_t hole = SlotOf(levels[position].first);
    for (std::size_t i = (hole + 1) & mask; slots[i] != kFree; i = (i + 1) & mask) {
        const std::uint32_t moving = slots[i];
        const std::size_t home = Home(levels[moving].first);
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            slots[hole] = moving;
            hole = i;
        }
    }
    slots[hole] = kFree;
    const std::uint32_t last = size_ - 1;
    if (position != last) {
        slots[SlotOf(levels[last].first)] = position;
        levels[position] = levels[last];
        HeapPlaces()[position] = HeapPlaces()[last];
    }
    --size_;
}

void MarketDepth::Records::Clear() noexcept
{
    size_ = 0;
    heapSizes_[0] = heapSizes_[1] = 0;
    sideSizes_[0] = sideSizes_[1] = 0;
    heaped_[0] = heaped_[1] = false;
    if (block_)
        std::fill_n(Slots(), 2 * std::size_t{capacity_}, kFree);
}

void MarketDepth::Records::PrefetchSlot(std::int64_t levelId) const noexcept
{
    if (size_ != 0)
        __builtin_prefetch(Slots() + Home(levelId));
}

void MarketDepth::Records::PrefetchLevel(std::int64_t levelId) const noexcept
{
    if (size_ == 0)
        return;
    const std::uint32_t position = Slots()[Home(levelId)];
    if (position < size_)
        __builtin_prefetch(Levels() + position);
}

// --- Sides ---------------------------------------------------------------------

bool MarketDepth::Farther(bool buy, std::uint32_t a, std::uint32_t b) const noexcept
{
    const Records::value_type* levels = records_.Levels();
    const std::pair keyA{levels[a].second.Price, levels[a].first};
    const std::pair keyB{levels[b].second.Price, levels[b].first};
    return buy ? keyA < keyB : keyB < keyA;
}

void MarketDepth::Place(bool buy, std::size_t at, std::uint32_t position) noexcept
{
    records_.Heap(buy)[at] = position;
    records_.HeapPlaces()[position] = static_cast<std::uint32_t>(at);
}

void MarketDepth::SiftUp(bool buy, std::size_t at) noexcept
{
    const std::uint32_t* heap = records_.Heap(buy);
    const std::uint32_t position = heap[at];
    while (at > 0) {
        const std::size_t parent = (at - 1) / 2;
        if (!Farther(buy, position, heap[parent]))
            break;
        Place(buy, at, heap[parent]);
        at = parent;
    }
    Place(buy, at, position);
}

void MarketDepth::SiftDown(bool buy, std::size_t at) noexcept
{
    const std::uint32_t* heap = records_.Heap(buy);
    const std::uint32_t position = heap[at];
    const std::size_t size = records_.HeapSize(buy);
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= size)
            break;
        if (child + 1 < size && Farther(buy, heap[child + 1], heap[child]))
            ++child;
        if (!Farther(buy, heap[child], position))
            break;
        Place(buy, at, heap[child]);
        at = child;
    }
    Place(buy, at, position);
}

void MarketDepth::BuildHeap(bool buy)
{
    if (records_.Heaped(buy))
        return;
    const Records::value_type* levels = records_.Levels();
    std::uint32_t* heap = records_.Heap(buy);
    std::uint32_t* heapPlaces = records_.HeapPlaces();
    std::uint32_t size = 0;
    for (std::uint32_t position = 0; position < records_.size_; ++position)
        if (levels[position].second.IsBuy == buy) {
            heap[size] = position;
            heapPlaces[position] = size++;
        }
    records_.HeapSize(buy) = size;
    records_.Heaped(buy) = true;
    for (std::size_t at = size / 2; at-- > 0;)
        SiftDown(buy, at);
}

void MarketDepth::Attach(std::uint32_t position)
{
    const bool buy = records_.Levels()[position].second.IsBuy;
    ++records_.SideSize(buy);
    if (records_.Heaped(buy))
        Push(position);
}

void MarketDepth::Detach(std::uint32_t position) noexcept
{
    Unlist(position);
    --records_.SideSize(records_.Levels()[position].second.IsBuy);
}

void MarketDepth::Push(std::uint32_t position)
{
    const bool buy = records_.Levels()[position].second.IsBuy;
    const std::uint32_t at = records_.HeapSize(buy)++;
    records_.Heap(buy)[at] = position;
    SiftUp(buy, at);
}

void MarketDepth::Unlist(std::uint32_t position) noexcept
{
    std::uint32_t* heapPlaces = records_.HeapPlaces();
    const std::uint32_t at = heapPlaces[position];
    if (at == kNoPlace)
        return;
    const bool buy = records_.Levels()[position].second.IsBuy;
    const std::uint32_t size = --records_.HeapSize(buy);
    const std::uint32_t last = records_.Heap(buy)[size];
    heapPlaces[position] = kNoPlace;
    if (at < size) {
        Place(buy, at, last);
        SiftUp(buy, at);
        SiftDown(buy, heapPlaces[last]);
    }
}

// --- The book ------------------------------------------------------------------

void MarketDepth::Apply(std::int64_t levelId, const MarketDepthRecord& record)
{
    COLVANE_DCHECK_UI_THREAD();
    std::uint32_t held = records_.PositionOf(levelId);
    // No volume to show: a negative one is as good as none.
    if (record.Volume <= Remote::Decimal{}) {
        if (held != Records::kFree)
            Remove(held);
        return;
    }
    if (held != Records::kFree && records_.Levels()[held].second.IsBuy == record.IsBuy) {
        // A level that stays on its side: the side holds no more levels than
        // before, and only a side that keeps its heap has an order to mend.
        records_.Levels()[held].second = record;
        if (records_.Heaped(record.IsBuy)) {
            SiftUp(record.IsBuy, records_.HeapPlaces()[held]);
            SiftDown(record.IsBuy, records_.HeapPlaces()[held]);
        }
    } else {
        if (records_.SideSize(record.IsBuy) >= kMaxLevelsASide) {
            // The farthest from the touch: the lowest bid, the highest offer.
            BuildHeap(record.IsBuy);
            const std::uint32_t farthest = records_.Heap(record.IsBuy)[0];
            const Remote::Decimal farthestPrice = records_.Levels()[farthest].second.Price;
            const bool nearer = record.IsBuy ? record.Price > farthestPrice : record.Price < farthestPrice;
            if (!nearer) {
                if (held != Records::kFree)
                    Remove(held);  // moved beyond the side's farthest level
                return;
            }
            Remove(farthest);
            held = records_.PositionOf(levelId);  // the removal may have moved it
        }
        if (held == Records::kFree) {
            held = records_.Add(levelId, record);
        } else {
            Detach(held);  // from the other side
            records_.Levels()[held].second = record;
        }
        Attach(held);
    }
    const MarketDepthRecord stored = records_.Levels()[held].second;
    Changed(*this, levelId, stored);
}

void MarketDepth::Remove(std::uint32_t position)
{
    const auto& [levelId, level] = records_.Levels()[position];
    const std::int64_t id = levelId;
    const MarketDepthRecord gone{level.Price, Remote::Decimal{}, level.IsBuy};
    Detach(position);
    // The last level takes the place of this one, in the records and in
    // its side's heap.
    const std::uint32_t last = records_.size_ - 1;
    if (position != last) {
        const std::uint32_t place = records_.HeapPlaces()[last];
        if (place != kNoPlace)
            records_.Heap(records_.Levels()[last].second.IsBuy)[place] = position;
    }
    records_.RemoveAt(position);
    Changed(*this, id, gone);
}

void MarketDepth::Clear()
{
    COLVANE_DCHECK_UI_THREAD();
    records_.Clear();
    Changed(*this, 0, MarketDepthRecord{});
}

}  // namespace Exchange
