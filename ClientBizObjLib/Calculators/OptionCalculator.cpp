#include "ClientBizObjLib/Calculators/OptionCalculator.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Calculators/SeriesChoice.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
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

std::string TickerOf(const OptionCalcItem& row)
{
    if (std::shared_ptr<Exchange::Instrument> instrument = row.Ticker.Get())
        return instrument->Ticker.Get();
    return {};
}

}  // namespace

OptionCalculator::OptionCalculator() = default;

OptionCalculator::~OptionCalculator() = default;

void OptionCalculator::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, BaseSymbol).SetSetterHook(BaseSymbolHook());
    COLVANE_ATTR(d, OptionPut, Core::Meta::NotStored).SetBackRefAttr(&OptionCalcItem::OptionCalc);
    COLVANE_ATTR(d, OptionCall, Core::Meta::NotStored).SetBackRefAttr(&OptionCalcItem::OptionCalc);
    COLVANE_ATTR(d, UpdateByQuote).SetSetterHook(&OptionCalculator::OnSetUpdateByQuote);
    COLVANE_ATTR(d, UpdatePeriod);
    COLVANE_ATTR(d, OnLine, Core::Meta::NotStored).SetSetterHook(OnLineHook());
    COLVANE_ATTR(d, CalcDate, Core::Meta::NotStored).SetSetterHook(CalcDateHook());
    COLVANE_ATTR(d, PercentValues);
    COLVANE_ATTR(d, FuturesLast, Core::Meta::NotStored).SetSetterHook(FuturesLastHook());
    COLVANE_ATTR(d, AmountStrike).SetSetterHook(&OptionCalculator::OnSetAmountStrike);
    COLVANE_ATTR(d, SelectedSeries, Core::Meta::NotStored).SetSetterHook(SelectedSeriesHook());
    COLVANE_ATTR(d, SeriesExpDate);
    auto process = Core::InnerProcess::Make<OptionCalculator>(&OptionCalculator::RunUpdateIV);
    process->Name = "UpdateIV";
    d.GetClassInfo().RegisterProcess(process);
}

template <class F>
void OptionCalculator::ForEachRow(F&& f)
{
    for (const auto& row : OptionPut)
        f(*row);
    for (const auto& row : OptionCall)
        f(*row);
}

void OptionCalculator::OnModeChanged(Core::BizObjMode mode)
{
    if (mode == Core::bomWork)
        EnterWorkMode();
}

bool OptionCalculator::OnSetAmountStrike(int& stored, const int& value)
{
    if (value < 0 || value > kMaxAmountStrike)
        QV_THROW("Strikes must be a whole number from 0 to {}", kMaxAmountStrike);
    stored = value;
    if (GetMode() == Core::bomWork && !rebuilding_)
        Rebuild();
    return true;
}

bool OptionCalculator::OnSetUpdateByQuote(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() != Core::bomWork || rebuilding_)
        return true;
    ForEachRow([](OptionCalcItem& row) {
        try {
            row.ApplyUpdateByQuote();
        }
        QV_CATCH_ALL_LOG
    });
    return true;
}

void OptionCalculator::Rebuild()
{
    if (rebuilding_)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ScopedFlag ticking(autoFuturesLast_);
    ScopedFlag rebuilding(rebuilding_);
    baseTickConnection_.disconnect();
    try {
        OptionCall.Clear();
        OptionPut.Clear();
        std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
        std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get();
        if (!base || !series)
            return;
        OnLine.Set(true);
        FuturesLast.Set(base->Last.Get());
        builtWithoutPrice_ = !(base->Last.Get() > 0);
        SubscribeSeries(*series);
        // A side without options leaves that side empty, not the other.
        for (bool isPut : {true, false})
            try {
                BuildSide(*series, isPut);
            }
        QV_CATCH_ALL_LOG
        baseTickConnection_ = base->GetQuoteSignal().connect(
            [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                OnBaseTick(instrument, change);
            });
        lastQuoteTime_ = Core::SteadyNow();
    }
    QV_CATCH_ALL_LOG
}

void OptionCalculator::BuildSide(const Exchange::OptionSeries& series, bool isPut)
{
    const int a = AmountStrike.Get();
    const double price = BaseSymbol.GetRequired()->Last.Get();
    // The window test uses the puts' lowest strike; a series without puts
    // uses its calls'.
    double lowest = 0;
    bool any = false;
    if (series.Puts.GetSize() > 0) {
        lowest = series.Puts.begin()->first;
        any = true;
    } else if (series.Calls.GetSize() > 0) {
        lowest = series.Calls.begin()->first;
        any = true;
    }
    const bool window = price > 0 && any && price > lowest;
    std::vector<std::shared_ptr<Exchange::Option>> options;
    std::vector<std::shared_ptr<Exchange::Option>> nearOptions;
    if (window) {
        series.GetOptionsAroundPrice(isPut, isPut ? -2 * a : -a, 3 * a + 1, options, price);
        series.GetOptionsAroundPrice(isPut, -1, 2, nearOptions, price);
    } else {
        series.GetOptionsAroundPrice(isPut, 0, kFullCount, options, 0);
    }
    std::vector<Core::IBizObjPtr> rows;
    rows.reserve(options.size());
    for (const std::shared_ptr<Exchange::Option>& option : options) {
        auto row = OptionCalcItem::Create();
        row->Ticker.Set(option);
        if (nearOptions.size() >= 2 && (option == nearOptions[0] || option == nearOptions[1]))
            row->StrikeNearFutures.Set(true);
        rows.push_back(row);
    }
    Core::IOne2ManyAssocAttr& list = isPut ? static_cast<Core::IOne2ManyAssocAttr&>(OptionPut) : OptionCall;
    list.ChangeObjects({}, rows);
    for (const Core::IBizObjPtr& row : rows)
        row->SetMode(Core::bomWork);
}

std::string OptionCalculator::SetOnLineMode(bool onLine)
{
    COLVANE_DCHECK_UI_THREAD();
    baseTickConnection_.disconnect();
    if (onLine)
        if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get())
            baseTickConnection_ = base->GetQuoteSignal().connect(
                [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                    OnBaseTick(instrument, change);
                });
    std::string first;
    ForEachRow([&](OptionCalcItem& row) {
        try {
            row.SetOnLineMode(onLine);
        } catch (...) {
            const std::string text = CurrentErrorText();
            spdlog::error("Option calculator: the row of '{}' is not refreshed: {}", TickerOf(row), text);
            if (first.empty())
                first = text;
        }
    });
    return first;
}

void OptionCalculator::OnBaseTick(const Exchange::Instrument& instrument, const Exchange::QuoteChange&)
{
    if (autoFuturesLast_ || rebuilding_ || GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    try {
        // Built before the underlying had options to show, or a price to
        // place the window at: built now.
        if ((OptionPut.GetCount() == 0 && OptionCall.GetCount() == 0) || builtWithoutPrice_) {
            if (!SelectedSeries.IsEmpty() && instrument.Last.Get() > 0)
                Rebuild();
            return;
        }
        ScopedFlag ticking(autoFuturesLast_);
        const Core::SteadyTime now = Core::SteadyNow();
        if (std::chrono::duration_cast<std::chrono::milliseconds>(now - lastQuoteTime_) <= kTickPeriod)
            return;
        FuturesLast.Set(instrument.Last.Get());
        if (!UpdateByQuote.Get())
            return;
        ForEachRow([](OptionCalcItem& row) { row.Recalc(); });
        lastQuoteTime_ = now;
    }
    QV_CATCH_ALL_LOG
}

bool OptionCalculator::UpdateIV(std::vector<std::string>& messages)
{
    return UpdateEachIV([this](auto&& f) { ForEachRow(f); }, [](OptionCalcItem& row) { row.UpdateIV(); },
                        [](const OptionCalcItem& item) { return TickerOf(item); }, "Option calculator", messages);
}

bool OptionCalculator::RunUpdateIV(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    return UpdateIV(messages);
}

}  // namespace Calculators
