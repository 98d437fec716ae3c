#pragma once
// The dialog object of a drop on the strategy list: the account the new
// strategies run on, the dropped rows and the kinds on offer (one per
// concrete strategy view class, in registration order). Built for one drop
// and dropped with its dialog; nothing of it is stored. UI thread only.
//
// While a kind's strategies are placed, Placing is set and Status says what
// is awaited ("Placing Limit on SXIH7…"), then why not, if so. The id of
// each strategy is fixed when its kind is first pressed and kept for a
// retry: a placement whose answer was lost is never made twice.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/ExecStrategy/DropDataItem.h"
#include "ClientBizObjLib/ExecStrategy/StrategyItem.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"

namespace Exchange {
class Instrument;
}

namespace ExecStrategy {

class StrategyProcessor;

class StrategySelector final : public Core::BizObjImpl<StrategySelector, Core::BizObj> {
public:
    Core::One2OneAssocAttr<StrategySelector, Exchange::Account, Core::HoldWeak, 0> Account;
    Core::One2ManyAssocAttr<StrategySelector, DropDataItem, 1> DropItems;
    Core::One2ManyAssocAttr<StrategySelector, StrategyItem, 2> Strategies;
    Core::StringAttr<StrategySelector, 3> Status;
    Core::BoolAttr<StrategySelector, 4> StatusIsError;
    Core::BoolAttr<StrategySelector, 5> Placing;

    static void DeclareAttrs(Decl& d);

    // A selector of strategies for the processor, with the default execution
    // account of the processor's money and one kind per concrete strategy
    // view class.
    static std::shared_ptr<StrategySelector> Build(std::shared_ptr<StrategyProcessor> processor);
    // The same for the program's strategy processor.
    static std::shared_ptr<StrategySelector> Build();
    // The processor its kinds place their strategies with.
    const std::shared_ptr<StrategyProcessor>& Processor() const { return processor_; }

    // One dropped instrument. A dragged account that may trade becomes the
    // selector's account and the row takes the negated quantity (a position
    // dragged to be closed); otherwise the quantity, 1 for 0. A price of 0
    // takes the instrument's last price.
    void AddDroppedItem(const std::shared_ptr<Exchange::Instrument>& instrument,
                        const std::shared_ptr<Exchange::Account>& account, double shares, double price);

    // The rows the trader unticked leave.
    void RemoveUnused();

    // The id of the strategy of the kind made of the row (of the whole
    // selector for a kind that takes every row: the selector's own id):
    // made at the first ask, the same at every later one.
    Core::Uuid PlacementId(const std::string& kind, const Core::Uuid& row);

private:
    std::shared_ptr<StrategyProcessor> processor_;
    std::map<std::pair<std::string, Core::Uuid>, Core::Uuid> placementIds_;
};

}  // namespace ExecStrategy
