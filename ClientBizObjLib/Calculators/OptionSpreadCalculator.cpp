#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"

#include <cmath>
#include <exception>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Calculators/SeriesChoice.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace Calculators {

namespace {

using Core::CurrentErrorText;

}  // namespace

OptionSpreadCalculator::OptionSpreadCalculator() = default;

OptionSpreadCalculator::~OptionSpreadCalculator() = default;

void OptionSpreadCalculator::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, BaseSymbol).SetSetterHook(&OptionSpreadCalculator::OnLiveBaseSymbolSet);
    COLVANE_ATTR(d, SelectedSeries, Core::Meta::NotStored).SetSetterHook(SelectedSeriesHook());
    COLVANE_ATTR(d, SpreadCalcRow, Core::Meta::NotStored).SetBackRefAttr(&OptionSpreadCalcRow::SpreadCalc);
    COLVANE_ATTR(d, UpdateByQuote).SetSetterHook(&OptionSpreadCalculator::OnSetUpdateByQuote);
    COLVANE_ATTR(d, UpdatePeriod);
    COLVANE_ATTR(d, OnLine, Core::Meta::NotStored).SetSetterHook(OnLineHook());
    COLVANE_ATTR(d, CalcDate, Core::Meta::NotStored).SetSetterHook(CalcDateHook());
    COLVANE_ATTR(d, FuturesLast, Core::Meta::NotStored).SetSetterHook(FuturesLastHook());
    COLVANE_ATTR(d, AmountStrike).SetSetterHook(&OptionSpreadCalculator::OnSetAmountStrike);
    COLVANE_ATTR(d, Shares1).SetSetterHook(&OptionSpreadCalculator::OnSetShares);
    COLVANE_ATTR(d, Shares2).SetSetterHook(&OptionSpreadCalculator::OnSetShares);
    COLVANE_ATTR(d, SeriesExpDate);
}

void OptionSpreadCalculator::OnModeChanged(Core::BizObjMode mode)
{
    if (mode == Core::bomWork)
        EnterWorkMode();
}

void OptionSpreadCalculator::OnLiveBaseSymbolSet(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (instrument && instrument->IsExpired(Core::Now()))
        return;
    try {
        OnBaseSymbolSet(instrument);
    }
    QV_CATCH_ALL_LOG
}

void OptionSpreadCalculator::ConnectBase()
{
    baseQuoteConnection_.disconnect();
    if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get())
        baseQuoteConnection_ = base->GetQuoteSignal().connect(
            [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                OnBaseQuote(instrument, change);
            });
}

void OptionSpreadCalculator::RebuildRows()
{
    if (rebuilding_)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ScopedFlag rebuilding(rebuilding_);
    ScopedFlag automatic(autoFuturesLast_);
    try {
        SpreadCalcRow.Clear();
        baseQuoteConnection_.disconnect();
        std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
        std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get();
        if (!base || !series)
            return;
        OnLine.Set(true);
        FuturesLast.Set(base->Last.Get());
        SubscribeSeries(*series);
        BuildRows(*series);
        ConnectBase();
    }
    QV_CATCH_ALL_LOG
}

void OptionSpreadCalculator::BuildRows(const Exchange::OptionSeries& series)
{
    const int a = AmountStrike.Get();
    const double price = BaseSymbol.GetRequired()->Last.Get();
    builtWithoutPrice_ = price == 0;
    std::vector<std::shared_ptr<Exchange::Option>> window;
    std::vector<std::shared_ptr<Exchange::Option>> nearPair;
    if (price != 0) {
        series.GetOptionsAroundPrice(true, -(a + 1), 2 * a + 3, window, price);
        series.GetOptionsAroundPrice(true, -1, 2, nearPair, price);
    } else {
        series.GetOptionsAroundPrice(true, 0, kFullCount, window, 0);
    }
    std::shared_ptr<OptionSpreadCalculator> self = std::static_pointer_cast<OptionSpreadCalculator>(shared_from_this());
    auto makeItem = [&](const std::shared_ptr<Exchange::Option>& option) {
        auto item = OptionSpreadCalcItem::Create();
        item->Symbol.Set(option);
        item->SpreadCalc.Set(self);
        item->SetMode(Core::bomWork);
        return item;
    };
    std::vector<Core::IBizObjPtr> rows;
    for (std::size_t i = 1; i < window.size(); ++i) {
        auto row = OptionSpreadCalcRow::Create();
        if (nearPair.size() >= 2 && (window[i] == nearPair[0] || window[i] == nearPair[1]))
            row->StrikeNearFutures.Set(true);
        row->OptionPut.Set(makeItem(window[i]));
        row->OptionPut2.Set(makeItem(window[i - 1]));
        row->OptionCall.Set(makeItem(series.GetOptionByStrike(false, window[i]->Strike.Get())));
        row->OptionCall2.Set(makeItem(series.GetOptionByStrike(false, window[i - 1]->Strike.Get())));
        rows.push_back(row);
    }
    SpreadCalcRow.ChangeObjects({}, rows);
    for (const Core::IBizObjPtr& row : rows)
        row->SetMode(Core::bomWork);
    // The first recalculation is due UpdatePeriod seconds after the build.
    lastRecalc_ = Core::SteadyNow();
    recalculatedSinceBuild_ = false;
}

void OptionSpreadCalculator::RequestMargins()
{
    COLVANE_DCHECK_UI_THREAD();
    for (const auto& row : SpreadCalcRow) {
        try {
            row->RequestMargins();
        } catch (...) {
            spdlog::error("Option spread calculator: the margins of '{}' are not asked: {}", row->sStrike.Get(),
                          CurrentErrorText());
        }
    }
}

void OptionSpreadCalculator::OnBaseQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange&)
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
            if (builtWithoutPrice_ && OnLine.Get()) {
                lastQuoteTime_ = now;
                RebuildRows();
                RequestMargins();
                return;
            }
            FuturesLast.Set(instrument.Last.Get());
            RecalculateRows();
        }
        lastQuoteTime_ = now;
    }
    QV_CATCH_ALL_LOG
}

void OptionSpreadCalculator::OnLegQuote()
{
    if (GetMode() != Core::bomWork)
        return;
    if (!UpdateByQuote.Get()) {
        RecalculateRows();
        return;
    }
    recalc_.Mark();
}

void OptionSpreadCalculator::RecalculateRows()
{
    if (rebuilding_ || recalculating_ || !OnLine.Get() || GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ScopedFlag recalculating(recalculating_);
    try {
        const Core::SteadyTime now = Core::SteadyNow();
        const std::chrono::seconds period =
            recalculatedSinceBuild_ ? kRecalcPeriod : std::chrono::seconds(UpdatePeriod.Get());
        const bool due =
            UpdateByQuote.Get() || std::chrono::duration_cast<std::chrono::seconds>(now - lastRecalc_) > period;
        if (!due)
            return;
        bool built = false;
        if (SpreadCalcRow.GetCount() == 0) {
            std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get();
            if (!series || BaseSymbol.IsEmpty())
                return;
            BuildRows(*series);
            built = true;
        }
        UpdateAllColumns();
        CalcDate.Set(Core::Now());
        lastRecalc_ = now;
        recalculatedSinceBuild_ = true;
        ++recalcCount_;
        if (built)
            RequestMargins();
    }
    QV_CATCH_ALL_LOG
}

void OptionSpreadCalculator::UpdateAllColumns()
{
    for (const auto& row : SpreadCalcRow) {
        try {
            row->UpdateColumns();
        } catch (...) {
            spdlog::error("Option spread calculator: the row '{}' is not recalculated: {}", row->sStrike.Get(),
                          CurrentErrorText());
        }
    }
}

void OptionSpreadCalculator::ApplyOnLine(bool online)
{
    COLVANE_DCHECK_UI_THREAD();
    if (online)
        ConnectBase();
    else
        baseQuoteConnection_.disconnect();
}

bool OptionSpreadCalculator::OnSetAmountStrike(int& stored, const int& value)
{
    if (value < 0 || value > kMaxAmountStrike) {
        if (LeftOutOnRestore(*this, "AmountStrike", value))
            return false;
        QV_THROW("Strikes must be a whole number from 0 to {}", kMaxAmountStrike);
    }
    stored = value;
    if (GetMode() == Core::bomWork && !rebuilding_) {
        RebuildRows();
        RequestMargins();
    }
    return true;
}

bool OptionSpreadCalculator::OnSetShares(int& stored, const int& value)
{
    if (value < -kMaxShares || value > kMaxShares) {
        if (LeftOutOnRestore(*this, "Shares", value))
            return false;
        QV_THROW("Shares must be a whole number from {} to {}", -kMaxShares, kMaxShares);
    }
    stored = value;
    if (GetMode() == Core::bomWork && !rebuilding_) {
        UpdateAllColumns();
        RequestMargins();
    }
    return true;
}

bool OptionSpreadCalculator::OnSetUpdateByQuote(bool& stored, const bool& value)
{
    stored = value;
    return true;
}

void OptionSpreadCalculator::OnOnLineApplied(bool online)
{
    // Back on line: what the table shows was priced from the trader's
    // inputs; the market's values now, not at the next due quote.
    if (online)
        UpdateAllColumns();
}

}  // namespace Calculators
