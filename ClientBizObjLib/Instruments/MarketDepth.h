#pragma once
// The order book of one instrument: its price levels by the server's level
// id, and the signal that tells each change (this book, level id, the stored
// level). A clearing is told once with level id 0 over an empty book.
#include <cstdint>
#include <unordered_map>

#include "Platform/Signals/Signal.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

class MarketDepth {
public:
    using Signal = sigslot::signal<const MarketDepth&, const std::int64_t&, const MarketDepthRecord&>;
    using Records = std::unordered_map<std::int64_t, MarketDepthRecord>;

    Signal Changed;

    MarketDepth() = default;
    MarketDepth(const MarketDepth&) = delete;
    MarketDepth& operator=(const MarketDepth&) = delete;

    const Records& GetRecords() const noexcept { return records_; }
    // Stores the level (new, or replacing the one of that id) and tells it.
    void Apply(std::int64_t levelId, const MarketDepthRecord& record);
    // Empties the book and tells it once.
    void Clear();

private:
    Records records_;
};

}  // namespace Exchange
