#pragma once
// One dropped instrument in the strategy selector: the instrument, the signed
// quantity and the price the new strategy takes, and whether the trader
// keeps the row. The quantity must be a finite number that a 32-bit count
// holds once cut toward zero, the price a finite number: the grid refuses
// anything else.
#include <memory>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {
class Instrument;
}

namespace ExecStrategy {

// Whether a dropped quantity fits a 32-bit count once cut toward zero.
bool FitsDroppedShares(double shares);

class DropDataItem final : public Core::BizObjImpl<DropDataItem, Core::BizObj> {
public:
    Exchange::InstrumentAttr<DropDataItem, Exchange::Instrument, 0> Ticker;
    Core::DoubleAttr<DropDataItem, 1> Shares;
    Core::DoubleAttr<DropDataItem, 2> Price;
    Core::BoolAttr<DropDataItem, 3> Use{true};

    static void DeclareAttrs(Decl& d);

private:
    bool OnSharesSet(double& stored, const double& value);
    bool OnPriceSet(double& stored, const double& value);
};

using DropDataItemPtr = std::shared_ptr<DropDataItem>;

}  // namespace ExecStrategy
