#include "Colvane/ExecStrategy/DropOnStrategyProcessorPrc.h"

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace ExecStrategy {

void DropOnStrategyProcessorPrc::DeclareAttrs(Decl& d)
{
    d.Final();
}

bool DropOnStrategyProcessorPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    return true;
}

Core::IBizObjPtr DropOnStrategyProcessorPrc::GetTargetObject(Core::ProcessCall& call)
{
    COLVANE_DCHECK_UI_THREAD();
    const Core::IBizObjPtr target = call.selection.empty() ? call.target : call.selection.front();
    const std::vector<Item> items = ReadItems();
    for (const Item& item : items)
        CheckItem(target, item);
    const auto processor = std::dynamic_pointer_cast<StrategyProcessor>(target);
    auto selector = processor ? StrategySelector::Build(processor) : StrategySelector::Build();
    for (const Item& item : items)
        selector->AddDroppedItem(std::dynamic_pointer_cast<Exchange::Instrument>(item.instrument),
                                 std::dynamic_pointer_cast<Exchange::Account>(item.account), item.shares, item.price);
    return selector;
}

std::shared_ptr<Core::VisualAction> DropOnStrategyProcessorPrc::CreateVisualAction()
{
    return Core::MakeVisualAction("ShowFormAction");
}

void DropOnStrategyProcessorPrc::CheckItem(const Core::IBizObjPtr& target, const Item& item)
{
    if (!std::dynamic_pointer_cast<StrategyProcessor>(target))
        QV_THROW("Wrong object provided - {}", target ? target->GetClassName() : std::string());
    if (!FitsDroppedShares(item.shares))
        QV_THROW("Can't take {} contracts of instrument '{}'", item.shares,
                 item.instrument->GetAttr("Ticker").GetString());
}

void DropOnStrategyProcessorPrc::Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double shares,
                                      double price, const Core::IBizObjPtr& account)
{
    CheckItem(target, {instrument, shares, price, account});
}

}  // namespace ExecStrategy
