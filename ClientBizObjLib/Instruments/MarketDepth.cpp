#include "ClientBizObjLib/Instruments/MarketDepth.h"

#include "Platform/System/ThreadCheck.h"

namespace Exchange {

void MarketDepth::Apply(std::int64_t levelId, const MarketDepthRecord& record)
{
    COLVANE_DCHECK_UI_THREAD();
    MarketDepthRecord& stored = records_[levelId];
    stored = record;
    Changed(*this, levelId, stored);
}

void MarketDepth::Clear()
{
    COLVANE_DCHECK_UI_THREAD();
    records_.clear();
    Changed(*this, 0, MarketDepthRecord{});
}

}  // namespace Exchange
