#include "ClientBizObjLib/ExecStrategy/StrategyItem.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/BatchCommands.h"
#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "ClientBizObjLib/ExecStrategy/StrategyProcessor.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Strategies/StrategyParams.h"

namespace ExecStrategy {

namespace {

std::string TickerOf(const DropDataItem& item)
{
    const std::shared_ptr<Exchange::Instrument> instrument = item.Ticker.Get();
    return instrument ? instrument->Ticker.Get() : std::string();
}

IClientViewPtr MakeView(Core::Meta::IClassInfo& info, const std::shared_ptr<Exchange::Account>& account)
{
    auto view = std::dynamic_pointer_cast<IClientView>(info.CreateObject(Core::Uuid::New()));
    if (!view)
        QV_THROW("'{}' is no strategy view", info.GetName());
    view->Account.Set(account);
    return view;
}

bool Fill(IClientView& view, const DropDataItem& item, const std::string& kind, std::vector<std::string>& messages)
{
    const double shares = item.Shares.Get();
    // A row's count as typed, before a kind cuts it toward zero.
    const Remote::Strategies::KindDecl* declared = Remote::Strategies::FindKind(view.SrvClassName());
    if (const Remote::Strategies::ParamDecl* count = declared ? declared->Find("Shares") : nullptr)
        if (std::optional<std::string> refused = Remote::Strategies::Refusal(kind, *count, shares, 0)) {
            messages.push_back(std::move(*refused));
            return false;
        }
    if (FitsDroppedShares(shares) && view.InitFromDrop(item.Ticker.Get(), shares, item.Price.Get()))
        return true;
    messages.push_back(fmt::format("Can't set instrument '{}' to strategy '{}'", TickerOf(item), kind));
    return false;
}

// The refusals of what the views would place, every one; true when none.
bool Judge(const std::vector<IClientViewPtr>& views, std::vector<std::string>& messages)
{
    const std::size_t before = messages.size();
    for (const IClientViewPtr& view : views) {
        ParamMap params;
        view->Binder().BuildParameters(params);
        for (std::string& refused : view->Refusals(params))
            messages.push_back(std::move(refused));
    }
    return messages.size() == before;
}

}  // namespace

void StrategyItem::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    d.Final();
    COLVANE_ATTR(d, StgSelector);
    COLVANE_ATTR(d, Name);
    COLVANE_ATTR(d, StgClassName);
    auto start = Core::InnerProcess::Make<StrategyItem>(&StrategyItem::StartStrategy);
    start->Name = "Start strategy";
    start->visualActionClass = "CloseFormAction";
    d.GetClassInfo().RegisterProcess(start);
}

bool StrategyItem::StartStrategy(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        return Start(messages);
    } catch (...) {
        Core::LogCurrentException(__FILE__, __LINE__);
        messages.push_back(FailureText());
        return false;
    }
}

bool StrategyItem::Start(std::vector<std::string>& messages)
{
    const std::shared_ptr<StrategySelector> selector = StgSelector.GetChecked();
    const std::shared_ptr<StrategyProcessor> processor = selector->Processor();
    if (processor->Money()->ExecAccounts.IsEmpty()) {
        messages.push_back("You do not have accounts available for execution");
        return false;
    }
    const std::shared_ptr<Exchange::Account> account = selector->Account.Get();
    if (!account) {
        messages.push_back("Please select an account for the strategy");
        return false;
    }
    Core::Meta::IClassInfo& info = *Core::Meta::BizObjFactory::Instance().FindClassInfo(StgClassName.Get(), true);
    selector->RemoveUnused();
    const std::vector<DropDataItemPtr> rows(selector->DropItems.begin(), selector->DropItems.end());

    if (!info.IsKindOf(Core::Meta::ClassInfo<OneInstrumentView>::Instance())) {
        const IClientViewPtr view = MakeView(info, account);
        for (const DropDataItemPtr& row : rows)
            if (!Fill(*view, *row, Name.Get(), messages))
                return false;
        if (!Judge({view}, messages))
            return false;
        processor->AddStrategy(view);
        return true;
    }

    // Every row is made, filled and judged before the first placement: a row
    // the kind refuses places nothing.
    std::vector<IClientViewPtr> views;
    for (const DropDataItemPtr& row : rows) {
        views.push_back(MakeView(info, account));
        if (!Fill(*views.back(), *row, Name.Get(), messages))
            return false;
    }
    if (!Judge(views, messages))
        return false;
    std::vector<std::string> placed;
    for (std::size_t i = 0; i < views.size(); ++i) {
        try {
            processor->AddStrategy(views[i]);
        } catch (...) {
            Core::LogCurrentException(__FILE__, __LINE__);
            messages.push_back(FailureText());
            std::vector<std::string> rest;
            for (std::size_t j = i; j < rows.size(); ++j)
                rest.push_back(TickerOf(*rows[j]));
            if (!placed.empty())
                messages.push_back(fmt::format("Placed: {}", fmt::join(placed, ", ")));
            messages.push_back(fmt::format("Not placed: {}", fmt::join(rest, ", ")));
            return false;
        }
        placed.push_back(TickerOf(*rows[i]));
        selector->DropItems.DeleteObject(rows[i]);
    }
    return true;
}

}  // namespace ExecStrategy
