#pragma once
// The order book of one instrument: its price levels by the server's level
// id, and the signal that tells each change (this book, level id, the level).
// A clearing is told once with level id 0 over an empty book.
//
// The book holds what a ladder can show, whatever the server sends: a level
// of volume 0 (or below) leaves it, and each side keeps at most
// kMaxLevelsASide levels, those nearest to the touch (the highest bids, the
// lowest offers). A level that leaves is told after it left (the book no
// longer holds its id), with volume 0 and the price it had. A change costs
// at most the logarithm of the levels a side holds; on a side that has
// never been full it costs no ordering at all.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "Platform/Signals/Signal.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

class MarketDepth {
public:
    using Signal = sigslot::signal<const MarketDepth&, const std::int64_t&, const MarketDepthRecord&>;

    // The levels by id, in no particular order. A book keeps all it holds in
    // one block: the index by id, the levels side by side and each side's
    // heap; a change of a level touches the line of its index slot and the
    // line of the level (and a side's heap only once that side has been
    // full), which can be asked for ahead by id, and allocates nothing once
    // the book has grown.
    class Records {
    public:
        using value_type = std::pair<std::int64_t, MarketDepthRecord>;
        using const_iterator = const value_type*;
        using iterator = const_iterator;

        Records() = default;
        Records(const Records&) = delete;
        Records& operator=(const Records&) = delete;

        const_iterator begin() const noexcept { return Levels(); }
        const_iterator end() const noexcept { return Levels() + size_; }
        std::size_t size() const noexcept { return size_; }
        bool empty() const noexcept { return size_ == 0; }
        const_iterator find(std::int64_t levelId) const noexcept;
        bool contains(std::int64_t levelId) const noexcept { return find(levelId) != end(); }
        // Throws std::out_of_range for a level the book does not hold.
        const MarketDepthRecord& at(std::int64_t levelId) const;

    private:
        friend class MarketDepth;
        static constexpr std::uint32_t kFree = 0xFFFFFFFF;

        // The block holds, for capacity levels: 2 * capacity slots of the
        // index, the levels, the heap place of each level, and the two
        // heaps of positions (bids, then offers); where each part starts,
        // in bytes. The parts every change reads come first.
        struct Parts {
            std::size_t levels, heapPlaces, bids, offers, end;
        };
        static Parts PartsOf(std::uint32_t capacity) noexcept;
        std::uint32_t* Slots() const noexcept;
        std::uint32_t* HeapPlaces() const noexcept;
        value_type* Levels() const noexcept;
        std::uint32_t* Heap(bool buy) const noexcept;
        std::uint32_t& HeapSize(bool buy) noexcept { return heapSizes_[buy ? 1 : 0]; }
        // The levels the side holds, whether or not it keeps a heap.
        std::uint32_t& SideSize(bool buy) noexcept { return sideSizes_[buy ? 1 : 0]; }
        // Whether the side keeps its heap: from the first time it is full
        // until the book is cleared.
        bool& Heaped(bool buy) noexcept { return heaped_[buy ? 1 : 0]; }

        // The slot where a probe for the id starts.
        std::size_t Home(std::int64_t levelId) const noexcept;
        // The slot of the id's position, or the free slot where it would go
        // (the table has slots).
        std::size_t SlotOf(std::int64_t levelId) const noexcept;
        // The id's position in the levels, or kFree.
        std::uint32_t PositionOf(std::int64_t levelId) const noexcept;
        // The position of a new level (the id is not held), in no heap yet.
        std::uint32_t Add(std::int64_t levelId, const MarketDepthRecord& record);
        // Takes the level at the position out; the last level moves into
        // its place.
        void RemoveAt(std::uint32_t position) noexcept;
        void Clear() noexcept;
        void Grow();
        // Asks for the index slot where a probe for the id starts; reads
        // nothing but the book's own fields.
        void PrefetchSlot(std::int64_t levelId) const noexcept;
        // Asks for the level the id's first slot names, reading that slot
        // (best asked for before): the level of the id unless the probe goes
        // further; a wrong guess costs only the hint.
        void PrefetchLevel(std::int64_t levelId) const noexcept;

        std::unique_ptr<std::byte[]> block_;
        std::uint32_t size_ = 0;
        std::uint32_t capacity_ = 0;
        std::uint32_t heapSizes_[2] = {0, 0};  // offers, bids
        std::uint32_t sideSizes_[2] = {0, 0};  // offers, bids
        bool heaped_[2] = {false, false};  // offers, bids
        // The index: open addressing with linear probing over 2 * capacity
        // slots, each a position in the levels or kFree.
        unsigned shift_ = 64;
    };

    static constexpr std::size_t kMaxLevelsASide = 1000;

    Signal Changed;

    MarketDepth() = default;
    MarketDepth(const MarketDepth&) = delete;
    MarketDepth& operator=(const MarketDepth&) = delete;

    const Records& GetRecords() const noexcept { return records_; }
    // Stores the level (new, or replacing the one of that id) and tells it;
    // one of volume 0 or below removes the level of that id instead. A side
    // past kMaxLevelsASide loses its farthest level, which may be this one.
    void Apply(std::int64_t levelId, const MarketDepthRecord& record);
    // Empties the book and tells it once.
    void Clear();
    // Hints that the level of the id will soon change, in two steps some
    // work apart: first the index slot its look-up starts at, then (that
    // slot at hand) the level itself. Neither reads what its hint covers.
    void PrefetchSlot(std::int64_t levelId) const noexcept { records_.PrefetchSlot(levelId); }
    void PrefetchLevel(std::int64_t levelId) const noexcept { records_.PrefetchLevel(levelId); }

private:
    static constexpr std::uint32_t kNoPlace = 0xFFFFFFFF;

    // The levels of one side as a heap of positions in the records, the
    // farthest from the touch on top (the lowest bid, the highest offer; of
    // equal prices the lowest id among bids, the highest among offers). It
    // only serves to find the level a full side drops, so a side builds it
    // the first time it is full and keeps it until the book is cleared;
    // before that, a change orders nothing.
    //
    // Whether the level at position a is farther from the touch than the
    // one at b on the side.
    bool Farther(bool buy, std::uint32_t a, std::uint32_t b) const noexcept;
    void Push(std::uint32_t position);
    // Builds the side's heap from its levels, unless it keeps one.
    void BuildHeap(bool buy);
    // Puts a level (held, on no side) on the side its record names.
    void Attach(std::uint32_t position);
    // Takes the level off its side.
    void Detach(std::uint32_t position) noexcept;
    // Takes the level at the position out of its side's heap, if it is there.
    void Unlist(std::uint32_t position) noexcept;
    void SiftUp(bool buy, std::size_t at) noexcept;
    void SiftDown(bool buy, std::size_t at) noexcept;
    void Place(bool buy, std::size_t at, std::uint32_t position) noexcept;
    // Takes the level out of the book (its side and the records) and tells it.
    void Remove(std::uint32_t position);

    Records records_;
};

}  // namespace Exchange
