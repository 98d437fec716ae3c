#include "ClientBizObjLib/ExecStrategy/StrategyItem.h"

#include <memory>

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
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Session/ServerPort.h"
#include "Protocol/Strategies/StrategyParams.h"

namespace ExecStrategy {

namespace {

std::string TickerOf(const DropDataItem& item)
{
    const std::shared_ptr<Exchange::Instrument> instrument = item.Ticker.Get();
    return instrument ? instrument->Ticker.Get() : std::string();
}

IClientViewPtr MakeView(Core::Meta::IClassInfo& info, const std::shared_ptr<Exchange::Account>& account,
                        const Core::Uuid& oid)
{
    auto view = std::dynamic_pointer_cast<IClientView>(info.CreateObject(oid));
    if (!view)
        QV_THROW("'{}' is no strategy view", info.GetName());
    view->Account.Set(account);
    return view;
}

// One press of a kind: its strategies placed one after another, each once
// the last is answered.
class PlacementRun final : public std::enable_shared_from_this<PlacementRun> {
public:
    struct Step {
        IClientViewPtr View;
        DropDataItemPtr Row;  // the row that leaves once placed; null for a kind of every row
        std::string Ticker;
    };

    PlacementRun(std::shared_ptr<StrategySelector> selector, std::string kind, std::vector<Step> steps)
        : selector_(std::move(selector)), kind_(std::move(kind)), steps_(std::move(steps))
    {}

    // Sends the first placement; true when the run has ended already (then
    // with `messages` its failure, if any).
    bool Begin(std::vector<std::string>& messages)
    {
        selector_->Placing.Set(true);
        PlaceNext();
        inBegin_ = false;
        if (!ended_)
            return false;
        messages = failure_;
        return true;
    }
    bool Succeeded() const { return ended_ && failure_.empty(); }

private:
    void PlaceNext()
    {
        if (next_ == steps_.size()) {
            End({});
            return;
        }
        const Step& step = steps_[next_];
        selector_->StatusIsError.Set(false);
        selector_->Status.Set(fmt::format("Placing {} on {}\u2026", kind_, step.Ticker));
        try {
            selector_->Processor()->AddStrategy(
                step.View, [run = shared_from_this()](const Placement& placement) { run->Answered(placement); });
        } catch (...) {
            Core::LogCurrentException(__FILE__, __LINE__);
            Failed({FailureText()});
        }
    }

    void Answered(const Placement& placement)
    {
        if (placement.Result != Placement::Outcome::Placed) {
            Failed({RefusalText(placement.Reasons)});
            return;
        }
        const Step& step = steps_[next_++];
        placed_.push_back(step.Ticker);
        if (step.Row && selector_->DropItems.Find(step.Row->GetOID()) == step.Row)
            selector_->DropItems.DeleteObject(step.Row);
        PlaceNext();
    }

    void Failed(std::vector<std::string> lines)
    {
        if (!steps_[next_].Row) {
            // One strategy of every row: its reasons say it all.
            End(std::move(lines));
            return;
        }
        std::vector<std::string> rest;
        for (std::size_t j = next_; j < steps_.size(); ++j)
            rest.push_back(steps_[j].Ticker);
        if (!placed_.empty())
            lines.push_back(fmt::format("Placed: {}", fmt::join(placed_, ", ")));
        lines.push_back(fmt::format("Not placed: {}", fmt::join(rest, ", ")));
        End(std::move(lines));
    }

    void End(std::vector<std::string> failure)
    {
        ended_ = true;
        failure_ = std::move(failure);
        selector_->Placing.Set(false);
        selector_->StatusIsError.Set(!failure_.empty());
        selector_->Status.Set(fmt::format("{}", fmt::join(failure_, "\n")));
        if (inBegin_)
            return;  // the process reports it
        if (failure_.empty()) {
            Visual::GetUiHost().CloseDialogOf(selector_);
            return;
        }
        // The dialog may have been left: the message centre keeps it.
        Remote::PostMessage(selector_->Processor()->Server(), "Colvane",
                            fmt::format("{}: {}", kind_, fmt::join(failure_, "; ")));
    }

    const std::shared_ptr<StrategySelector> selector_;
    const std::string kind_;
    const std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<std::string> placed_;
    std::vector<std::string> failure_;
    bool inBegin_ = true;
    bool ended_ = false;
};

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
    if (selector->Placing.Get())
        return false;  // the last press's placements are still under way
    Core::Meta::IClassInfo& info = *Core::Meta::BizObjFactory::Instance().FindClassInfo(StgClassName.Get(), true);
    selector->RemoveUnused();
    const std::vector<DropDataItemPtr> rows(selector->DropItems.begin(), selector->DropItems.end());
    const std::string kind = Name.Get();

    // Every row is made, filled and judged before the first placement: a row
    // the kind refuses places nothing.
    std::vector<PlacementRun::Step> steps;
    if (!info.IsKindOf(Core::Meta::ClassInfo<OneInstrumentView>::Instance())) {
        const IClientViewPtr view = MakeView(info, account, selector->PlacementId(kind, selector->GetOID()));
        std::vector<std::string> tickers;
        for (const DropDataItemPtr& row : rows) {
            if (!Fill(*view, *row, kind, messages))
                return false;
            tickers.push_back(TickerOf(*row));
        }
        steps.push_back({view, nullptr, fmt::format("{}", fmt::join(tickers, ", "))});
    } else {
        for (const DropDataItemPtr& row : rows) {
            steps.push_back({MakeView(info, account, selector->PlacementId(kind, row->GetOID())), row, TickerOf(*row)});
            if (!Fill(*steps.back().View, *row, kind, messages))
                return false;
        }
    }
    std::vector<IClientViewPtr> views;
    for (const PlacementRun::Step& step : steps)
        views.push_back(step.View);
    if (!Judge(views, messages))
        return false;
    const auto run = std::make_shared<PlacementRun>(selector, kind, std::move(steps));
    if (!run->Begin(messages))
        return false;  // the dialog shows what it awaits
    return run->Succeeded();
}

}  // namespace ExecStrategy
