#pragma once
// The speed test: `OrderCount` rounds of one order `BidIndent` steps under
// the bid, each cancelled once acknowledged. The server reports the orders
// sent and the smallest, largest and mean pending and cancel times.
#include <memory>

#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"

namespace ExecStrategy {

class SpeedTestStrategyView final : public Core::BizObjImpl<SpeedTestStrategyView, OneInstrumentView> {
public:
    Core::IntAttr<SpeedTestStrategyView, 0> BidIndent{10};
    Core::IntAttr<SpeedTestStrategyView, 1> OrderCount{10};
    Core::IntAttr<SpeedTestStrategyView, 2> OrdersSend;
    Core::LongAttr<SpeedTestStrategyView, 3> MinPending;
    Core::LongAttr<SpeedTestStrategyView, 4> MaxPending;
    Core::DoubleAttr<SpeedTestStrategyView, 5> AvgPending;
    Core::LongAttr<SpeedTestStrategyView, 6> MinCanceled;
    Core::LongAttr<SpeedTestStrategyView, 7> MaxCanceled;
    Core::DoubleAttr<SpeedTestStrategyView, 8> AvgCanceled;

    static void DeclareAttrs(Decl& d);

    SpeedTestStrategyView();

    // Anything but an index; the dropped quantity and price are not used.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;
};

}  // namespace ExecStrategy
