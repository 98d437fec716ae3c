#include "ClientBizObjLib/Calculators/VerticalOptionCalculator.h"

#include <cmath>
#include <exception>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Calculators/SeriesChoice.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace Calculators {

namespace {

using Core::CurrentErrorText;

std::string TickerOf(const VerticalOptionCalcItem& item)
{
    if (std::shared_ptr<Exchange::Instrument> instrument = item.Symbol.Get())
        return instrument->Ticker.Get();
    return {};
}

}  // namespace

VerticalOptionCalculator::VerticalOptionCalculator() = default;

VerticalOptionCalculator::~VerticalOptionCalculator() = default;

void VerticalOptionCalculator::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, BaseSymbol).SetSetterHook(BaseSymbolHook());
    COLVANE_ATTR(d, SelectedSeries, Core::Meta::NotStored).SetSetterHook(SelectedSeriesHook());
    COLVANE_ATTR(d, VerticalCalcRow, Core::Meta::NotStored);
    COLVANE_ATTR(d, UpdateByQuote).SetSetterHook(&VerticalOptionCalculator::OnSetUpdateByQuote);
    COLVANE_ATTR(d, UpdatePeriod);
    COLVANE_ATTR(d, OnLine, Core::Meta::NotStored).SetSetterHook(OnLineHook());
    COLVANE_ATTR(d, CalcDate, Core::Meta::NotStored).SetSetterHook(CalcDateHook());
    COLVANE_ATTR(d, FuturesLast, Core::Meta::NotStored).SetSetterHook(FuturesLastHook());
    COLVANE_ATTR(d, AmountStrike).SetSetterHook(&VerticalOptionCalculator::OnSetAmountStrike);
    COLVANE_ATTR(d, SeriesExpDate);
    auto process = Core::InnerProcess::Make<VerticalOptionCalculator>(&VerticalOptionCalculator::RunUpdateIV);
    process->Name = "UpdateIV";
    d.GetClassInfo().RegisterProcess(process);
}

void VerticalOptionCalculator::OnModeChanged(Core::BizObjMode mode)
{
    if (mode == Core::bomWork)
        EnterWorkMode();
}

void VerticalOptionCalculator::ConnectBase()
{
    baseQuoteConnection_.disconnect();
    if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get())
        baseQuoteConnection_ = base->GetQuoteSignal().connect(
            [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                OnBaseQuote(instrument, change);
            });
}

void VerticalOptionCalculator::RebuildRows()
{
    if (rebuilding_)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ScopedFlag rebuilding(rebuilding_);
    ScopedFlag automatic(autoFuturesLast_);
    try {
        VerticalCalcRow.Clear();
        baseQuoteConnection_.disconnect();
        std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
        std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get();
        if (!base || !series)
            return;
        OnLine.Set(true);
        FuturesLast.Set(base->Last.Get());
        SubscribeSeries(*series);
        if (base->Last.Get() > 0)
            BuildRows(*series);
        ConnectBase();
        lastQuoteTime_ = Core::SteadyNow();
    }
    QV_CATCH_ALL_LOG
}

void VerticalOptionCalculator::BuildRows(const Exchange::OptionSeries& series)
{
    const int a = AmountStrike.Get();
    const double price = BaseSymbol.GetRequired()->Last.Get();
    std::vector<std::shared_ptr<Exchange::Option>> window;
    std::vector<std::shared_ptr<Exchange::Option>> nearPair;
    if (price > 0) {
        series.GetOptionsAroundPrice(true, -a, 2 * a + 1, window, price);
        series.GetOptionsAroundPrice(true, -1, 2, nearPair, price);
    } else {
        series.GetOptionsAroundPrice(true, 0, kFullCount, window, 0);
    }
    std::shared_ptr<VerticalOptionCalculator> self =
        std::static_pointer_cast<VerticalOptionCalculator>(shared_from_this());
    std::vector<Core::IBizObjPtr> rows;
    rows.reserve(window.size());
    for (const std::shared_ptr<Exchange::Option>& put : window) {
        auto row = VerticalOptionCalcRow::Create();
        row->Strike.Set(put->Strike.Get());
        if (nearPair.size() >= 2 && (put == nearPair[0] || put == nearPair[1]))
            row->StrikeNearFutures.Set(true);
        for (bool isPut : {true, false}) {
            auto item = VerticalOptionCalcItem::Create();
            item->VerticalCalc.Set(self);
            item->Symbol.Set(isPut ? put : series.GetOptionByStrike(false, put->Strike.Get()));
            if (isPut)
                row->OptionPut.Set(item);
            else
                row->OptionCall.Set(item);
            // A leg that fails to price is logged; the rows after it go on.
            try {
                item->SetMode(Core::bomWork);
            } catch (...) {
                spdlog::error("Vertical option calculator: the item of '{}' is not priced: {}", TickerOf(*item),
                              CurrentErrorText());
            }
        }
        rows.push_back(row);
    }
    VerticalCalcRow.ChangeObjects({}, rows);
    for (const Core::IBizObjPtr& row : rows)
        row->SetMode(Core::bomWork);
}

void VerticalOptionCalculator::OnBaseQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange&)
{
    if (rebuilding_ || GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ScopedFlag automatic(autoFuturesLast_);
    try {
        const Core::SteadyTime now = Core::SteadyNow();
        if (std::chrono::duration_cast<std::chrono::milliseconds>(now - lastQuoteTime_) <= kTickPeriod)
            return;
        if (instrument.Last.Get() > 0) {
            FuturesLast.Set(instrument.Last.Get());
            if (UpdateByQuote.Get()) {
                if (VerticalCalcRow.GetCount() == 0)
                    if (std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get())
                        BuildRows(*series);
                ForEachItem([](VerticalOptionCalcItem& item) { item.Recalc(); });
            }
        }
        lastQuoteTime_ = now;
    }
    QV_CATCH_ALL_LOG
}

void VerticalOptionCalculator::ApplyOnLine(bool online)
{
    COLVANE_DCHECK_UI_THREAD();
    if (online)
        ConnectBase();
    else
        baseQuoteConnection_.disconnect();
    ForEachItem([online](VerticalOptionCalcItem& item) {
        try {
            item.SetOnLineMode(online);
        } catch (...) {
            spdlog::error("Vertical option calculator: the item of '{}' is not refreshed: {}", TickerOf(item),
                          CurrentErrorText());
        }
    });
}

bool VerticalOptionCalculator::OnSetAmountStrike(int& stored, const int& value)
{
    if (value < 0 || value > kMaxAmountStrike) {
        if (LeftOutOnRestore(*this, "AmountStrike", value))
            return false;
        QV_THROW("Strikes must be a whole number from 0 to {}", kMaxAmountStrike);
    }
    stored = value;
    if (GetMode() == Core::bomWork && !rebuilding_)
        RebuildRows();
    return true;
}

bool VerticalOptionCalculator::OnSetUpdateByQuote(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() != Core::bomWork || rebuilding_)
        return true;
    ForEachItem([](VerticalOptionCalcItem& item) {
        try {
            item.ConnectQuotes();
        }
        QV_CATCH_ALL_LOG
    });
    return true;
}

bool VerticalOptionCalculator::UpdateIV(std::vector<std::string>& messages)
{
    return UpdateEachIV(
        [this](auto&& f) { ForEachItem(f); }, [](VerticalOptionCalcItem& item) { item.UpdateImpVolatility(); },
        [](const VerticalOptionCalcItem& item) { return TickerOf(item); }, "Vertical option calculator", messages);
}

bool VerticalOptionCalculator::RunUpdateIV(Core::ProcessCall&, const Core::IBizObjPtr&,
                                           std::vector<std::string>& messages)
{
    return UpdateIV(messages);
}

}  // namespace Calculators
