#include "ClientBizObjLib/Calculators/OptionCalculator.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Calculators/ScopedFlag.h"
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

// Starts the quote feeds of every option of the series.
void SubscribeSeries(const Exchange::OptionSeries& series)
{
    std::vector<std::shared_ptr<Exchange::Instrument>> options;
    for (const auto& [strike, option] : series.Calls)
        options.push_back(option);
    for (const auto& [strike, option] : series.Puts)
        options.push_back(option);
    Remote::RemoteDataFeed::Instance().SubscribeQuotes(options);
}

// The series shown when none is chosen: the first not expired at the
// server's time (the catalogue keeps a series that expired while the program
// ran), else the first.
std::shared_ptr<Exchange::OptionSeries> FirstLiveSeries(const Exchange::InstrumentWithOptions& underlying)
{
    const Core::DateTime now = Core::Now();
    for (const auto& [expiry, series] : underlying.OptionSeries)
        if (!(expiry < now))
            return series;
    return underlying.OptionSeries.begin()->second;
}

}  // namespace

OptionCalculator::OptionCalculator() = default;

OptionCalculator::~OptionCalculator() = default;

void OptionCalculator::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, BaseSymbol).SetSetterHook(&OptionCalculator::OnSetBaseSymbol);
    COLVANE_ATTR(d, OptionPut, Core::Meta::NotStored).SetBackRefAttr(&OptionCalcItem::OptionCalc);
    COLVANE_ATTR(d, OptionCall, Core::Meta::NotStored).SetBackRefAttr(&OptionCalcItem::OptionCalc);
    COLVANE_ATTR(d, UpdateByQuote).SetSetterHook(&OptionCalculator::OnSetUpdateByQuote);
    COLVANE_ATTR(d, UpdatePeriod);
    COLVANE_ATTR(d, OnLine, Core::Meta::NotStored).SetSetterHook(&OptionCalculator::OnSetOnLine);
    COLVANE_ATTR(d, CalcDate, Core::Meta::NotStored).SetSetterHook(&OptionCalculator::OnSetCalcDate);
    COLVANE_ATTR(d, PercentValues);
    COLVANE_ATTR(d, FuturesLast, Core::Meta::NotStored).SetSetterHook(&OptionCalculator::OnSetFuturesLast);
    COLVANE_ATTR(d, AmountStrike).SetSetterHook(&OptionCalculator::OnSetAmountStrike);
    COLVANE_ATTR(d, SelectedSeries, Core::Meta::NotStored).SetSetterHook(&OptionCalculator::OnSetSelectedSeries);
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
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    // Restored before the instrument list: built once it is there.
    if (!listLoaded_.connected())
        listLoaded_ = Exchange::InstrumentProvider::GetInstance()->InstrumentListLoaded.connect([this] {
            if (GetMode() == Core::bomWork && OptionPut.GetCount() == 0 && OptionCall.GetCount() == 0)
                EnterWork();
        });
    EnterWork();
}

void OptionCalculator::EnterWork()
{
    try {
        if (CalcDate.Get().is_special())
            CalcDate.Set(Core::Now());
        lastQuoteUpdate_ = Core::SteadyNow();
        std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
        if (!base && !BaseSymbol.IsEmpty() && !Exchange::InstrumentProvider::GetInstance()->IsInstrumentListLoaded())
            return;  // the ticker waits for the server's instrument list
        if (base && base->GetTypeCode() == Exchange::InstrumentType::Option) {
            TakeOptionAsBase(base);
            base = BaseSymbol.Get();
            UpdateSeriesExpDate();
        } else if (base && !base->IsExpired(CalcDate.Get()) && base->GetOptionSeriesCount() > 0) {
            RestoreSelectedSeries();
        } else {
            if (!BaseSymbol.IsEmpty())
                BaseSymbol.Set(nullptr);
            return;
        }
        Rebuild();
    }
    QV_CATCH_ALL_LOG
}

bool OptionCalculator::TakeOptionAsBase(const std::shared_ptr<Exchange::Instrument>& instrument)
{
    auto option = std::dynamic_pointer_cast<Exchange::Option>(instrument);
    if (!option)
        return false;
    ScopedFlag setting(settingBase_);
    SelectedSeries.Set(option->Series.Get());
    BaseSymbol.Set(option->ParentInstrument.Get());
    return true;
}

void OptionCalculator::OnSetBaseSymbol(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (GetMode() != Core::bomWork || settingBase_ || !instrument)
        return;
    COLVANE_DCHECK_UI_THREAD();
    {
        ScopedFlag setting(settingBase_);
        if (instrument->GetTypeCode() == Exchange::InstrumentType::Option) {
            auto option = std::dynamic_pointer_cast<Exchange::Option>(instrument);
            SelectedSeries.Set(option->Series.Get());
            BaseSymbol.Set(option->ParentInstrument.Get());
        } else if (auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(instrument);
                   underlying && underlying->OptionSeries.GetSize() > 0) {
            std::shared_ptr<Exchange::OptionSeries> first = FirstLiveSeries(*underlying);
            SelectedSeries.Set(first);
            SubscribeSeries(*first);
        } else {
            // No series: the previous underlying's table goes.
            SelectedSeries.Set(nullptr);
        }
        CalcDate.Set(Core::Now());
        UpdateSeriesExpDate();
    }
    Rebuild();
}

void OptionCalculator::OnSetSelectedSeries(std::shared_ptr<Exchange::OptionSeries>&)
{
    if (GetMode() != Core::bomWork || settingBase_)
        return;
    CalcDate.Set(Core::Now());
    UpdateSeriesExpDate();
    Rebuild();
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

bool OptionCalculator::OnSetFuturesLast(double& stored, const double& value)
{
    if (!std::isfinite(value))
        QV_THROW("Futures must be a number");
    stored = value < 0 ? 0.0 : value;
    // Typed by the trader: off line at that price.
    if (GetMode() == Core::bomWork && !tickUpdating_ && !rebuilding_)
        GoOffLine();
    return true;
}

bool OptionCalculator::OnSetOnLine(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() != Core::bomWork || rebuilding_)
        return true;
    if (value)
        CalcDate.Set(Core::Now());
    SetOnLineMode(value);
    return true;
}

bool OptionCalculator::OnSetCalcDate(Core::DateTime& stored, const Core::DateTime& value)
{
    if (value.is_special() && GetMode() != Core::bomCreated)
        QV_THROW("Date must be a day");
    stored = value;
    if (GetMode() != Core::bomWork || rebuilding_)
        return true;
    if (value.date() != Core::Now().date())
        GoOffLine();
    else if (!OnLine.Get())
        SetOnLineMode(false);  // off line at today: the rows follow the new day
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

void OptionCalculator::GoOffLine()
{
    if (OnLine.Get()) {
        OnLine.Set(false);
        if (GetMode() == Core::bomWork && !rebuilding_)
            return;  // its hook refreshed the rows
    }
    SetOnLineMode(false);
}

void OptionCalculator::UpdateSeriesExpDate()
{
    if (SelectedSeries.IsEmpty())
        return;
    SeriesExpDate.Set(SelectedSeries.GetChecked()->ExpDate.Get());
}

void OptionCalculator::RestoreSelectedSeries()
{
    auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(BaseSymbol.Get());
    if (!underlying || underlying->OptionSeries.GetSize() == 0)
        return;
    ScopedFlag setting(settingBase_);
    if (!SeriesExpDate.Get().is_special())
        if (std::shared_ptr<Exchange::OptionSeries> found = underlying->OptionSeries.FindByKey(SeriesExpDate.Get())) {
            SelectedSeries.Set(found);
            return;
        }
    std::shared_ptr<Exchange::OptionSeries> first = FirstLiveSeries(*underlying);
    SelectedSeries.Set(first);
    SeriesExpDate.Set(first->ExpDate.Get());
}

void OptionCalculator::Rebuild()
{
    if (rebuilding_)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ScopedFlag ticking(tickUpdating_);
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
        baseTickConnection_ =
            base->GetQuoteSignal().connect([this](const Exchange::Instrument& instrument, const Exchange::Tick& tick) {
                OnBaseTick(instrument, tick);
            });
        lastQuoteUpdate_ = Core::SteadyNow();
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
            baseTickConnection_ =
                base->GetQuoteSignal().connect([this](const Exchange::Instrument& instrument,
                                                      const Exchange::Tick& tick) { OnBaseTick(instrument, tick); });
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

void OptionCalculator::OnBaseTick(const Exchange::Instrument& instrument, const Exchange::Tick&)
{
    if (tickUpdating_ || rebuilding_ || GetMode() != Core::bomWork)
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
        ScopedFlag ticking(tickUpdating_);
        const Core::SteadyTime now = Core::SteadyNow();
        if (std::chrono::duration_cast<std::chrono::milliseconds>(now - lastQuoteUpdate_) <= kTickPeriod)
            return;
        FuturesLast.Set(instrument.Last.Get());
        if (!UpdateByQuote.Get())
            return;
        ForEachRow([](OptionCalcItem& row) { row.Recalc(); });
        lastQuoteUpdate_ = now;
    }
    QV_CATCH_ALL_LOG
}

bool OptionCalculator::UpdateIV(std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    bool ok = true;
    ForEachRow([&](OptionCalcItem& row) {
        try {
            row.UpdateIV();
        } catch (...) {
            const std::string text = fmt::format("UpdateIV failed for '{}': {}", TickerOf(row), CurrentErrorText());
            spdlog::error("Option calculator: {}", text);
            messages.push_back(text);
            ok = false;
        }
    });
    return ok;
}

bool OptionCalculator::RunUpdateIV(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    return UpdateIV(messages);
}

}  // namespace Calculators
