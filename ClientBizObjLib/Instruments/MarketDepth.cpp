#include "ClientBizObjLib/Instruments/MarketDepth.h"

#include <iterator>

#include "Platform/System/ThreadCheck.h"

namespace Exchange {

void MarketDepth::Apply(std::int64_t levelId, const MarketDepthRecord& record)
{
    COLVANE_DCHECK_UI_THREAD();
    auto held = records_.find(levelId);
    // No volume to show: a negative one is as good as none.
    if (record.Volume <= Remote::Decimal{}) {
        if (held != records_.end())
            Remove(held);
        return;
    }
    Side& side = SideOf(record);
    if (held != records_.end())
        SideOf(held->second).erase({held->second.Price, levelId});
    if (side.size() >= kMaxLevelsASide) {
        // The farthest from the touch: the lowest bid, the highest offer.
        const auto farthest = record.IsBuy ? side.begin() : std::prev(side.end());
        const bool nearer = record.IsBuy ? record.Price > farthest->first : record.Price < farthest->first;
        if (!nearer) {
            if (held != records_.end())
                Remove(held);  // moved beyond the side's farthest level
            return;
        }
        Remove(records_.find(farthest->second));
        held = records_.find(levelId);
    }
    side.emplace(record.Price, levelId);
    MarketDepthRecord& stored = held != records_.end() ? held->second : records_[levelId];
    stored = record;
    Changed(*this, levelId, stored);
}

void MarketDepth::Remove(Records::iterator level)
{
    const std::int64_t levelId = level->first;
    const MarketDepthRecord gone{level->second.Price, Remote::Decimal{}, level->second.IsBuy};
    SideOf(gone).erase({gone.Price, levelId});
    records_.erase(level);
    Changed(*this, levelId, gone);
}

void MarketDepth::Clear()
{
    COLVANE_DCHECK_UI_THREAD();
    records_.clear();
    bids_.clear();
    offers_.clear();
    Changed(*this, 0, MarketDepthRecord{});
}

}  // namespace Exchange
