#pragma once
// The order book of one instrument: its price levels by the server's level
// id, and the signal that tells each change (this book, level id, the level).
// A clearing is told once with level id 0 over an empty book.
//
// The book holds what a ladder can show, whatever the server sends: a level
// of volume 0 (or below) leaves it, and each side keeps at most
// kMaxLevelsASide levels, those nearest to the touch (the highest bids, the
// lowest offers). A level that leaves is told after it left (the book no
// longer holds its id), with volume 0 and the price it had. Each change costs the same however many
// levels the book holds.
#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>

#include "Platform/Signals/Signal.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

class MarketDepth {
public:
    using Signal = sigslot::signal<const MarketDepth&, const std::int64_t&, const MarketDepthRecord&>;
    using Records = std::unordered_map<std::int64_t, MarketDepthRecord>;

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
    // The levels of one side by price, then id.
    using Side = std::set<std::pair<Remote::Decimal, std::int64_t>>;

    Side& SideOf(const MarketDepthRecord& record) noexcept { return record.IsBuy ? bids_ : offers_; }
    // Takes the level out of the book and tells it.
    void Remove(Records::iterator level);

    Records records_;
    Side bids_;
    Side offers_;
};

}  // namespace Exchange
