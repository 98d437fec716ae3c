#include "ClientBizObjLib/ExecStrategy/CoveredPositions.h"

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace ExecStrategy {

namespace {

bool SameMembers(const Core::IOne2ManyAssocAttr& list, const std::vector<std::shared_ptr<Exchange::Position>>& found)
{
    if (list.GetSize() != found.size())
        return false;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (list.GetAt(i).get() != found[i].get())
            return false;
    return true;
}

}  // namespace

void CoveredPositions::RefreshAtQuote(OneInstrumentView& view, Core::IOne2ManyAssocAttr& list)
{
    if (current_) {
        const std::shared_ptr<Exchange::MoneyProcessor> money = StrategyProcessor::GetInstance()->Money();
        if (money && money->PositionsGeneration() == seen_)
            return;
    }
    Refresh(view, list);
}

void CoveredPositions::Refresh(OneInstrumentView& view, Core::IOne2ManyAssocAttr& list)
{
    COLVANE_DCHECK_UI_THREAD();
    current_ = false;
    try {
        const std::shared_ptr<Exchange::Instrument> instrument = view.Ticker.Get();
        if (!instrument)
            return;
        const std::shared_ptr<Exchange::Account> account = view.Account.Get();
        if (!account)
            return;
        const std::shared_ptr<Exchange::MoneyProcessor> money = StrategyProcessor::GetInstance()->Money();
        if (!money)
            return;
        found_.clear();
        money->FindPositions(account->Number.Get(), view.PosGroup.Get(), found_, instrument);
        seen_ = money->PositionsGeneration();
        current_ = true;
        if (SameMembers(list, found_))
            return;
        // The new set replaces the old one whole, with one notification.
        list.ClearItems();
        for (const auto& position : found_)
            list.Insert(position);
        list.NotifyReset();
    }
    QV_CATCH_ALL_LOG
}

}  // namespace ExecStrategy
