#include "ClientBizObjLib/ExecStrategy/CoveredPositions.h"

#include <string>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"

namespace ExecStrategy {

namespace {

bool SameMembers(CoveredPositions::Held held, const std::vector<std::shared_ptr<Exchange::Position>>& found)
{
    if (held.size() != found.size())
        return false;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (held[i] != found[i])
            return false;
    return true;
}

// Whether the list holds, in order, the positions on the base that are in
// the group (any group when it is empty).
bool SameMembers(CoveredPositions::Held held, const std::vector<std::shared_ptr<Exchange::Position>>& onBase,
                 const std::string& group)
{
    std::size_t i = 0;
    for (const auto& position : onBase) {
        if (!group.empty() && position->Group.Get() != group)
            continue;
        if (i == held.size() || held[i] != position)
            return false;
        ++i;
    }
    return i == held.size();
}

}  // namespace

bool CoveredPositions::Unchanged() const
{
    if (!current_)
        return false;
    const std::shared_ptr<Exchange::MoneyProcessor> money = money_.lock();
    return money && money->PositionsGeneration() == seen_;
}

void CoveredPositions::Refresh(OneInstrumentView& view, Core::IOne2ManyAssocAttr& list, Held held)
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
        // An account no money processor holds covers nothing.
        const std::shared_ptr<Exchange::MoneyProcessor> money = account->GetProcessor();
        money_ = money;
        if (!money) {
            if (!held.empty()) {
                list.ClearItems();
                list.NotifyReset();
            }
            return;
        }
        const std::string& number = account->Number.Get();
        const std::string& group = view.PosGroup.Get();
        // The list is compared with the money processor's index first: an
        // unchanged set is neither rebuilt nor copied.
        const auto* onBase = money->PositionsOnBase(number, instrument);
        if (onBase && SameMembers(held, *onBase, group)) {
            seen_ = money->PositionsGeneration();
            current_ = true;
            return;
        }
        found_.clear();
        money->FindPositions(number, group, found_, instrument);
        seen_ = money->PositionsGeneration();
        current_ = true;
        if (SameMembers(held, found_))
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
