#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "Platform/System/ThreadCheck.h"

namespace ExecStrategy {

void StrategySelector::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    d.Final();
    COLVANE_ATTR(d, Account);
    COLVANE_ATTR(d, DropItems);
    COLVANE_ATTR(d, Strategies);
    COLVANE_ATTR(d, Status);
    COLVANE_ATTR(d, StatusIsError);
    COLVANE_ATTR(d, Placing);
}

Core::Uuid StrategySelector::PlacementId(const std::string& kind, const Core::Uuid& row)
{
    auto [at, made] = placementIds_.try_emplace({kind, row});
    if (made)
        at->second = Core::Uuid::New();
    return at->second;
}

std::shared_ptr<StrategySelector> StrategySelector::Build()
{
    return Build(StrategyProcessor::GetInstance());
}

std::shared_ptr<StrategySelector> StrategySelector::Build(std::shared_ptr<StrategyProcessor> processor)
{
    COLVANE_DCHECK_UI_THREAD();
    auto selector = Create(Core::Uuid::New());
    selector->processor_ = std::move(processor);
    selector->Account.Set(selector->processor_->Money()->GetDefaultAccount());
    for (Core::Meta::IClassInfo* info : Core::Meta::ClassInfo<IClientView>::Instance().GetDescendants()) {
        if (info->IsAbstract())
            continue;
        auto item = StrategyItem::Create(Core::Uuid::New());
        item->Name.Set(info->GetScreenName().empty() ? info->GetName() : info->GetScreenName());
        item->StgClassName.Set(info->GetName());
        item->StgSelector.Set(selector);
        selector->Strategies.AddObject(item);
    }
    return selector;
}

void StrategySelector::AddDroppedItem(const std::shared_ptr<Exchange::Instrument>& instrument,
                                      const std::shared_ptr<Exchange::Account>& account, double shares, double price)
{
    COLVANE_DCHECK_UI_THREAD();
    auto item = DropDataItem::Create(Core::Uuid::New());
    if (account && account->AllowTransaction.Get()) {
        Account.Set(account);
        shares = -shares;
    } else if (shares == 0.0) {
        shares = 1.0;
    }
    item->Shares.Set(shares);
    item->Ticker.Set(instrument);
    item->Price.Set(price == 0.0 && instrument ? instrument->Last.Get() : price);
    DropItems.AddObject(item);
}

void StrategySelector::RemoveUnused()
{
    std::vector<Core::IBizObjPtr> unused;
    for (const DropDataItemPtr& item : DropItems)
        if (!item->Use.Get())
            unused.push_back(item);
    if (!unused.empty())
        DropItems.ChangeObjects(unused, {});
}

}  // namespace ExecStrategy
