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
// at most the logarithm of the levels a side holds.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Platform/Signals/Signal.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

class MarketDepth {
public:
    using Signal = sigslot::signal<const MarketDepth&, const std::int64_t&, const MarketDepthRecord&>;

    // The levels by id. They lie side by side in one block, in no particular
    // order, with an index by id beside them: a change touches a few cache
    // lines of its own book and allocates nothing once the book has grown.
    class Records {
    public:
        using value_type = std::pair<std::int64_t, MarketDepthRecord>;
        using const_iterator = std::vector<value_type>::const_iterator;
        using iterator = const_iterator;

        const_iterator begin() const noexcept { return levels_.begin(); }
        const_iterator end() const noexcept { return levels_.end(); }
        std::size_t size() const noexcept { return levels_.size(); }
        bool empty() const noexcept { return levels_.empty(); }
        const_iterator find(std::int64_t levelId) const noexcept;
        bool contains(std::int64_t levelId) const noexcept { return find(levelId) != end(); }
        // Throws std::out_of_range for a level the book does not hold.
        const MarketDepthRecord& at(std::int64_t levelId) const;

    private:
        friend class MarketDepth;
        static constexpr std::uint32_t kFree = 0xFFFFFFFF;

        // The slot where a probe for the id starts.
        std::size_t Home(std::int64_t levelId) const noexcept;
        // The slot of the id's position, or the free slot where it would go
        // (the table has slots).
        std::size_t SlotOf(std::int64_t levelId) const noexcept;
        // The id's position in levels_, or kFree.
        std::uint32_t PositionOf(std::int64_t levelId) const noexcept;
        // The position of a new level (the id is not held).
        std::uint32_t Add(std::int64_t levelId, const MarketDepthRecord& record);
        // Takes the level at the position out; the last level moves into
        // its place.
        void RemoveAt(std::uint32_t position) noexcept;
        void Clear() noexcept;
        void Grow();

        std::vector<value_type> levels_;
        // Open addressing with linear probing: each slot holds a position in
        // levels_ or kFree; never more than half full.
        std::vector<std::uint32_t> slots_;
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

private:
    static constexpr std::uint32_t kNoPlace = 0xFFFFFFFF;

    // The levels of one side as a heap of positions in the records, the
    // farthest from the touch on top (the lowest bid, the highest offer; of
    // equal prices the lowest id among bids, the highest among offers).
    struct Side {
        bool buy = false;
        std::vector<std::uint32_t> heap;
    };

    Side& SideOf(const MarketDepthRecord& record) noexcept { return record.IsBuy ? bids_ : offers_; }
    // Whether the level at position a is farther from the touch than the one at b.
    bool Farther(const Side& side, std::uint32_t a, std::uint32_t b) const noexcept;
    void Push(Side& side, std::uint32_t position);
    // Takes the level at the position out of its side's heap, if it is there.
    void Unlist(std::uint32_t position) noexcept;
    void SiftUp(Side& side, std::size_t at) noexcept;
    void SiftDown(Side& side, std::size_t at) noexcept;
    void Place(Side& side, std::size_t at, std::uint32_t position) noexcept;
    // Takes the level out of the book (its side and the records) and tells it.
    void Remove(std::uint32_t position);

    Records records_;
    // Beside each position in the records: its place in its side's heap.
    std::vector<std::uint32_t> heapPlace_;
    Side bids_{true, {}};
    Side offers_{false, {}};
};

}  // namespace Exchange
