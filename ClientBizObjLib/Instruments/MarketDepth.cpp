#include "ClientBizObjLib/Instruments/MarketDepth.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "Platform/System/ThreadCheck.h"

namespace Exchange {

// --- Records -------------------------------------------------------------------

std::size_t MarketDepth::Records::Home(std::int64_t levelId) const noexcept
{
    // Fibonacci hashing: the top bits of the id times 2^64 / phi.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(levelId) * 0x9E3779B97F4A7C15ull) >> shift_);
}

std::size_t MarketDepth::Records::SlotOf(std::int64_t levelId) const noexcept
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(levelId);
    while (slots_[i] != kFree && levels_[slots_[i]].first != levelId)
        i = (i + 1) & mask;
    return i;
}

std::uint32_t MarketDepth::Records::PositionOf(std::int64_t levelId) const noexcept
{
    return slots_.empty() ? kFree : slots_[SlotOf(levelId)];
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
    const std::size_t size = std::max<std::size_t>(16, slots_.size() * 2);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
    slots_.assign(size, kFree);
    for (std::uint32_t position = 0; position < levels_.size(); ++position)
        slots_[SlotOf(levels_[position].first)] = position;
}

std::uint32_t MarketDepth::Records::Add(std::int64_t levelId, const MarketDepthRecord& record)
{
    if ((levels_.size() + 1) * 2 > slots_.size())
        Grow();
    const auto position = static_cast<std::uint32_t>(levels_.size());
    levels_.emplace_back(levelId, record);
    slots_[SlotOf(levelId)] = position;
    return position;
}

void MarketDepth::Records::RemoveAt(std::uint32_t position) noexcept
{
    // Its slot empties; each later entry of the run moves back into the
    // hole unless that would put it before its home slot.
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = SlotOf(levels_[position].first);
    for (std::size_t i = (hole + 1) & mask; slots_[i] != kFree; i = (i + 1) & mask) {
        const std::uint32_t moving = slots_[i];
        const std::size_t home = Home(levels_[moving].first);
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            slots_[hole] = moving;
            hole = i;
        }
    }
    slots_[hole] = kFree;
    const auto last = static_cast<std::uint32_t>(levels_.size() - 1);
    if (position != last) {
        slots_[SlotOf(levels_[last].first)] = position;
        levels_[position] = levels_[last];
    }
    levels_.pop_back();
}

void MarketDepth::Records::Clear() noexcept
{
    levels_.clear();
    std::fill(slots_.begin(), slots_.end(), kFree);
}

// --- Sides ---------------------------------------------------------------------

bool MarketDepth::Farther(const Side& side, std::uint32_t a, std::uint32_t b) const noexcept
{
    const auto& [idA, levelA] = records_.levels_[a];
    const auto& [idB, levelB] = records_.levels_[b];
    const std::pair keyA{levelA.Price, idA};
    const std::pair keyB{levelB.Price, idB};
    return side.buy ? keyA < keyB : keyB < keyA;
}

void MarketDepth::Place(Side& side, std::size_t at, std::uint32_t position) noexcept
{
    side.heap[at] = position;
    heapPlace_[position] = static_cast<std::uint32_t>(at);
}

void MarketDepth::SiftUp(Side& side, std::size_t at) noexcept
{
    const std::uint32_t position = side.heap[at];
    while (at > 0) {
        const std::size_t parent = (at - 1) / 2;
        if (!Farther(side, position, side.heap[parent]))
            break;
        Place(side, at, side.heap[parent]);
        at = parent;
    }
    Place(side, at, position);
}

void MarketDepth::SiftDown(Side& side, std::size_t at) noexcept
{
    const std::uint32_t position = side.heap[at];
    const std::size_t size = side.heap.size();
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= size)
            break;
        if (child + 1 < size && Farther(side, side.heap[child + 1], side.heap[child]))
            ++child;
        if (!Farther(side, side.heap[child], position))
            break;
        Place(side, at, side.heap[child]);
        at = child;
    }
    Place(side, at, position);
}

void MarketDepth::Push(Side& side, std::uint32_t position)
{
    side.heap.push_back(position);
    SiftUp(side, side.heap.size() - 1);
}

void MarketDepth::Unlist(std::uint32_t position) noexcept
{
    const std::uint32_t at = heapPlace_[position];
    if (at == kNoPlace)
        return;
    Side& side = SideOf(records_.levels_[position].second);
    const std::uint32_t last = side.heap.back();
    side.heap.pop_back();
    heapPlace_[position] = kNoPlace;
    if (at < side.heap.size()) {
        Place(side, at, last);
        SiftUp(side, at);
        SiftDown(side, heapPlace_[last]);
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
    Side& side = SideOf(record);
    if (held != Records::kFree)
        Unlist(held);
    if (side.heap.size() >= kMaxLevelsASide) {
        // The farthest from the touch: the lowest bid, the highest offer.
        const std::uint32_t farthest = side.heap.front();
        const Remote::Decimal farthestPrice = records_.levels_[farthest].second.Price;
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
        heapPlace_.push_back(kNoPlace);
    } else {
        records_.levels_[held].second = record;
    }
    Push(side, held);
    const MarketDepthRecord stored = records_.levels_[held].second;
    Changed(*this, levelId, stored);
}

void MarketDepth::Remove(std::uint32_t position)
{
    const std::int64_t levelId = records_.levels_[position].first;
    const MarketDepthRecord& level = records_.levels_[position].second;
    const MarketDepthRecord gone{level.Price, Remote::Decimal{}, level.IsBuy};
    Unlist(position);
    // The last level takes the place of this one, in the records and in
    // its side's heap.
    const auto last = static_cast<std::uint32_t>(records_.size() - 1);
    if (position != last) {
        const std::uint32_t place = heapPlace_[last];
        if (place != kNoPlace)
            SideOf(records_.levels_[last].second).heap[place] = position;
        heapPlace_[position] = place;
    }
    heapPlace_.pop_back();
    records_.RemoveAt(position);
    Changed(*this, levelId, gone);
}

void MarketDepth::Clear()
{
    COLVANE_DCHECK_UI_THREAD();
    records_.Clear();
    heapPlace_.clear();
    bids_.heap.clear();
    offers_.heap.clear();
    Changed(*this, 0, MarketDepthRecord{});
}

}  // namespace Exchange
