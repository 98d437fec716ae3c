#include "Colvane/ExecStrategy/DropOnStrategyPrc.h"

#include <set>

#include <fmt/format.h>

#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/DropDataItem.h"
#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Protocol/Packets/Enums.h"

namespace ExecStrategy {

namespace {

std::shared_ptr<IClientView> ViewOf(const Core::IBizObjPtr& target)
{
    auto view = std::dynamic_pointer_cast<IClientView>(target);
    if (!view)
        QV_THROW("Wrong object provided - {}", target ? target->GetClassName() : std::string());
    return view;
}

}  // namespace

void DropOnStrategyPrc::DeclareAttrs(Decl& d)
{
    d.Final();
}

bool DropOnStrategyPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages)
{
    // Each item is checked against the legs held before the drop: an
    // instrument dropped twice would become a leg and then refuse the rest.
    const auto legs =
        call.selection.empty() ? nullptr : std::dynamic_pointer_cast<ArbitrageStrategyView>(call.selection.front());
    if (legs) {
        std::set<std::string> dropped;
        for (const Item& item : ReadItems()) {
            const auto instrument = std::dynamic_pointer_cast<Exchange::Instrument>(item.instrument);
            const std::string ticker = instrument ? instrument->Ticker.Get() : std::string();
            if (!dropped.insert(ticker).second)
                QV_THROW("Instrument '{}' is dropped on strategy '{}' twice", ticker, legs->StgName.Get());
        }
    }
    return DropPrc::Run(call, obj, messages);
}

void DropOnStrategyPrc::CheckItem(const Core::IBizObjPtr& target, const Item& item)
{
    const std::shared_ptr<IClientView> view = ViewOf(target);
    auto instrument = std::dynamic_pointer_cast<Exchange::Instrument>(item.instrument);
    const std::string ticker = instrument ? instrument->Ticker.Get() : std::string();
    if (!view->CanStart.Get())
        QV_THROW("Strategy '{}' is running: instrument '{}' can't be set", view->StgName.Get(), ticker);
    if (!instrument || instrument->GetTypeCode() == Exchange::InstrumentType::Index || !FitsDroppedShares(item.shares))
        QV_THROW("Can't set instrument '{}' to strategy '{}'", ticker, view->GetClassInfo().GetScreenName());
    // One leg per instrument.
    if (auto legs = std::dynamic_pointer_cast<ArbitrageStrategyView>(view); legs && legs->FindLeg(ticker, false))
        QV_THROW("Instrument '{}' is in strategy '{}' already", ticker, view->StgName.Get());
}

void DropOnStrategyPrc::Drop(const Core::IBizObjPtr& target, const Core::IBizObjPtr& instrument, double shares,
                             double price, const Core::IBizObjPtr& account)
{
    CheckItem(target, {instrument, shares, price, account});
    ViewOf(target)->InitFromDrop(std::dynamic_pointer_cast<Exchange::Instrument>(instrument), shares, price);
}

}  // namespace ExecStrategy
