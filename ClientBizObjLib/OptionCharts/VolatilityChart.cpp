#include "ClientBizObjLib/OptionCharts/VolatilityChart.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"

namespace Charts {

VolatilityChart::VolatilityChart() = default;

// An item held on elsewhere (a form's row) follows nothing once its chart
// is gone.
VolatilityChart::~VolatilityChart()
{
    for (const auto& item : Items)
        item->Disconnect();
}

void VolatilityChart::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, Items).SetBackRefAttr(&VolatilityChartItem::Chart).SetRemoveHook(&VolatilityChart::OnItemRemoved);
    COLVANE_ATTR(d, Symbol, NotStored).SetSetterHook(&VolatilityChart::OnSymbolSet);
    COLVANE_ATTR(d, AmountStrike).SetSetterHook(&VolatilityChart::OnAmountStrikeSet);
}

void VolatilityChart::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    // Items restored before the instrument list follow their series once
    // the list is there (again after every login).
    if (!listLoaded_.connected())
        listLoaded_ = Exchange::InstrumentProvider::GetInstance()->InstrumentListLoaded.connect([this] {
            if (GetMode() != Core::bomWork)
                return;
            try {
                DropLostItems();
                for (const auto& item : Items)
                    if (item->GetMode() != Core::bomWork)
                        item->SetMode(Core::bomWork);
                    else
                        item->Connect();
            }
            QV_CATCH_ALL_LOG
        });
    DropLostItems();
    for (const auto& item : Items)
        if (item->GetMode() != Core::bomWork)
            item->SetMode(Core::bomWork);
        else
            item->Recalculate();
    if (symbolPending_) {
        symbolPending_ = false;
        std::vector<std::string> messages;
        AddSeriesOf(Symbol.Get(), messages);
        for (const std::string& message : messages)
            spdlog::info("Volatility chart: {}", message);
    }
}

void VolatilityChart::OnSymbolSet(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (GetMode() != Core::bomWork) {
        symbolPending_ = instrument != nullptr;
        return;
    }
    std::vector<std::string> messages;
    AddSeriesOf(instrument, messages);
    if (!messages.empty())
        QV_THROW("{}", messages.front());
}

bool VolatilityChart::OnAmountStrikeSet(int& stored, const int& value)
{
    if (value < 0 || value > kMaxAmountStrike)
        QV_THROW("Strikes each side must be a whole number from 0 to {}", kMaxAmountStrike);
    stored = value;
    if (GetMode() == Core::bomWork)
        for (const auto& item : Items)
            item->Recalculate();
    return true;
}

void VolatilityChart::OnItemRemoved(VolatilityChartItemPtr& item)
{
    if (item)
        item->Disconnect();
}

VolatilityChartItemPtr VolatilityChart::FindItem(const Exchange::OptionSeries& series) const
{
    for (const auto& item : Items)
        if (item->GetSeries().get() == &series)
            return item;
    return nullptr;
}

std::size_t VolatilityChart::AddSeriesOf(const std::shared_ptr<Exchange::Instrument>& instrument,
                                         std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!instrument)
        return 0;
    std::vector<std::shared_ptr<Exchange::OptionSeries>> series;
    if (auto option = std::dynamic_pointer_cast<Exchange::Option>(instrument)) {
        if (auto own = option->Series.Get())
            series.push_back(std::move(own));
    } else if (auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(instrument)) {
        for (const auto& [expiry, one] : underlying->OptionSeries)
            series.push_back(one);
    }
    if (series.empty()) {
        messages.push_back(fmt::format("{} has no option series", instrument->Ticker.Get()));
        return 0;
    }
    // A dropped option names its own series.
    const auto dropped = std::dynamic_pointer_cast<Exchange::Option>(instrument);
    std::size_t added = 0;
    for (const auto& one : series)
        if (one && !FindItem(*one) && AddSeries(one, dropped))
            ++added;
    return added;
}

// The series is named by the given option, else by its first call (its
// first put without calls).
bool VolatilityChart::AddSeries(const std::shared_ptr<Exchange::OptionSeries>& series,
                                const std::shared_ptr<Exchange::Option>& named)
{
    std::shared_ptr<Exchange::Option> option = named;
    if (!option && series->Calls.GetSize() > 0)
        option = series->Calls.begin()->second;
    else if (!option && series->Puts.GetSize() > 0)
        option = series->Puts.begin()->second;
    if (!option)
        return false;
    auto item = VolatilityChartItem::Create(Core::Uuid::New());
    item->Symbol.Set(option);
    Items.AddObject(item);
    if (GetMode() == Core::bomWork)
        item->SetMode(Core::bomWork);
    return true;
}

// Items whose option the server's list no longer has (an expired series)
// are dropped once the list is there.
void VolatilityChart::DropLostItems()
{
    if (!Exchange::InstrumentProvider::GetInstance()->IsInstrumentListLoaded())
        return;
    for (bool again = true; again;) {
        again = false;
        for (const auto& item : Items)
            if (!item->GetSeries()) {
                spdlog::warn("Volatility chart: a series is dropped: the server has no option '{}'",
                             item->Symbol.GetKey() ? item->Symbol.GetKey()->GetString() : std::string());
                const VolatilityChartItemPtr lost = item;
                Items.DeleteObject(lost);
                again = true;
                break;
            }
    }
}

}  // namespace Charts
