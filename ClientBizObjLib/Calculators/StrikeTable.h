#pragma once
// What the strike-table calculators (the option, vertical and spread
// calculators) share: their underlying, series and inputs as one attribute
// group, which underlying and series the table shows, when the table is
// built, on line and off line, and the underlying's quotes.
//
// Entering work mode takes the calculation day (today when it has none) and
// the underlying: an option stands for its own underlying and series; an
// underlying with live series shows the series kept with the layout
// (SeriesExpDate), else its first live one; anything else is dropped.
// Restored before the server's instrument list, the calculator keeps its
// underlying's ticker and builds once the list is there. A new underlying or
// series takes today's date and builds the table again, once; so does a new
// AmountStrike (0 to kMaxAmountStrike; one out of range in a stored layout
// is left out, and the rest of the layout comes back).
//
// A rebuild clears the table and, for an underlying and a series, goes on
// line at the underlying's price, starts the series' quotes, builds the rows
// and follows the underlying's quotes.
//
// On line and off line: a day other than today or a futures price typed by
// the trader takes the calculator off line; back on line it takes today's
// date (and, where the calculator says so, the underlying's price again).
// While the table is rebuilt (rebuilding_) these setters only store; the
// futures price the calculator sets itself (autoFuturesLast_) leaves it on
// line. Entering a mode refreshes every priced row (PricedRow) in it.
//
// The calculator class Calc takes this class as its glue base (see
// AttrGroup.h) and provides
//   kTraits               a StrikeTableTraits;
//   TableEmpty()          whether its table has no rows;
//   ClearTable()          drops the rows;
//   BuildTable(underlying, series) builds the rows;
//   ForEachPriced(f)      f(row) for every priced row;
//   TakeBasePrice(price)  the underlying's price, where OnBaseQuote is the
//                         group's;
// and may hide with its own, which the group then calls (as a friend where
// a hook is private): RebuildTable, ApplyOnLine, OnBaseQuote, CalcDateQuiet
// (true while a new CalcDate only stores), OnCalcDateToday (CalcDate set to
// today while off line), OnOnLineApplied (after a new OnLine is applied),
// OnBaseSymbolSet and OnSetUpdateByQuote. UI thread only.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Calculators/SeriesChoice.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/SteadyClock.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace Core {
class ProcessCall;
}

namespace Calculators {

// What sets a calculator apart within the group: its name in the log, the
// group's values where it has none stored, and whether going on line takes
// the underlying's price again in place of one the trader typed.
struct StrikeTableTraits {
    const char* name = "";
    bool updateByQuote = true;
    int updatePeriod = 60;
    bool onLine = true;
    int amountStrike = 5;
    bool onLineTakesMarketPrice = true;
};

template <class Calc, int N = 0>
class StrikeTable : public Core::BizObjImpl<Calc, Core::BizObj> {
public:
    Exchange::InstrumentAttr<Calc, Exchange::Instrument, N> BaseSymbol;
    // Weak: the underlying holds its series.
    Core::One2OneAssocAttr<Calc, Exchange::OptionSeries, Core::HoldWeak, N + 1> SelectedSeries;
    Core::BoolAttr<Calc, N + 2> UpdateByQuote{Calc::kTraits.updateByQuote};
    Core::LongAttr<Calc, N + 3> UpdatePeriod{Calc::kTraits.updatePeriod};
    Core::BoolAttr<Calc, N + 4> OnLine{Calc::kTraits.onLine};
    Core::DateTimeAttr<Calc, N + 5> CalcDate;
    Core::DoubleAttr<Calc, N + 6> FuturesLast;
    Core::LongAttr<Calc, N + 7> AmountStrike{Calc::kTraits.amountStrike};
    Core::DateTimeAttr<Calc, N + 8> SeriesExpDate;

    static constexpr int kMaxAmountStrike = 50;
    // The strikes a window takes when the underlying's price places none.
    static constexpr int kFullCount = 100;
    // The underlying's quotes are taken when more than this has passed.
    static constexpr std::chrono::milliseconds kTickPeriod{1000};

    // The series kept with the layout (SeriesExpDate), else the first live
    // one, and its expiry.
    void SelectSeries()
    {
        auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(BaseSymbol.Get());
        if (!underlying || underlying->OptionSeries.GetSize() == 0)
            return;
        std::shared_ptr<Exchange::OptionSeries> series = SeriesByExpiry(*underlying, SeriesExpDate.Get());
        SelectedSeries.Set(series);
        SeriesExpDate.Set(series->ExpDate.Get());
    }
    void UpdateSeriesExpDate()
    {
        if (std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get())
            SeriesExpDate.Set(series->ExpDate.Get());
    }

    // Off line at the present inputs.
    void GoOffLine()
    {
        if (OnLine.Get()) {
            OnLine.Set(false);
            if (self().GetMode() == Core::bomWork && !rebuilding_)
                return;  // its hook applied the state
        }
        self().ApplyOnLine(false);
    }

    // Builds the table anew (see above), never while it is being built; a
    // failure is logged.
    void Rebuild()
    {
        if (rebuilding_)
            return;
        COLVANE_DCHECK_UI_THREAD();
        Calc& calc = self();
        ScopedFlag rebuilding(rebuilding_);
        ScopedFlag automatic(autoFuturesLast_);
        baseQuoteConnection_.disconnect();
        try {
            calc.ClearTable();
            std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
            std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get();
            if (!base || !series)
                return;
            OnLine.Set(true);
            FuturesLast.Set(base->Last.Get());
            SubscribeSeries(*series);
            calc.BuildTable(*base, *series);
            FollowBase(true);
        }
        QV_CATCH_ALL_LOG
    }
    // What a new underlying, series or AmountStrike runs.
    void RebuildTable() { Rebuild(); }

    // Enters the on-line (true) or off-line state: the underlying's quotes,
    // then every priced row; a row that fails is logged and skipped.
    void ApplyOnLine(bool onLine)
    {
        COLVANE_DCHECK_UI_THREAD();
        FollowBase(onLine);
        self().ForEachPriced([onLine](auto& row) {
            try {
                row.SetOnLineMode(onLine);
            } catch (...) {
                spdlog::error("{}: the row of '{}' is not refreshed: {}", Calc::kTraits.name, TickerOf(row),
                              Core::CurrentErrorText());
            }
        });
    }

    // The implied volatility of every priced row from its Last; false with
    // the failures' texts in messages.
    bool UpdateIV(std::vector<std::string>& messages)
    {
        COLVANE_DCHECK_UI_THREAD();
        bool ok = true;
        self().ForEachPriced([&](auto& row) {
            try {
                row.UpdateIV();
            } catch (...) {
                const std::string text =
                    fmt::format("UpdateIV failed for '{}': {}", TickerOf(row), Core::CurrentErrorText());
                spdlog::error("{}: {}", Calc::kTraits.name, text);
                messages.push_back(text);
                ok = false;
            }
        });
        return ok;
    }

    // The underlying's quote, at most once a kTickPeriod on the steady
    // clock: a price above 0 goes to TakeBasePrice(price).
    void OnBaseQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange&)
    {
        if (rebuilding_ || self().GetMode() != Core::bomWork)
            return;
        COLVANE_DCHECK_UI_THREAD();
        ScopedFlag automatic(autoFuturesLast_);
        try {
            const Core::SteadyTime now = Core::SteadyNow();
            if (std::chrono::duration_cast<std::chrono::milliseconds>(now - lastQuoteTime_) <= kTickPeriod)
                return;
            if (instrument.Last.Get() > 0)
                self().TakeBasePrice(instrument.Last.Get());
            lastQuoteTime_ = now;
        }
        QV_CATCH_ALL_LOG
    }

    bool HasBaseQuoteConnection() const noexcept { return baseQuoteConnection_.connected(); }

    // Entering work mode (see above).
    void OnModeChanged(Core::BizObjMode mode) override
    {
        if (mode == Core::bomWork)
            EnterWorkMode();
    }

protected:
    // The group's declarations, each where the calculator's documented order
    // has it: BaseSymbol; SelectedSeries; UpdateByQuote, UpdatePeriod,
    // OnLine and CalcDate; FuturesLast and AmountStrike (SeriesExpDate is
    // declared by the calculator itself); and the process "UpdateIV".
    template <class D>
    static void DeclareUnderlying(D& d)
    {
        COLVANE_GROUP_ATTR(d, BaseSymbol).template SetSetterHook<void>(&Calc::OnBaseSymbolSet);
    }
    template <class D>
    static void DeclareSeries(D& d)
    {
        COLVANE_GROUP_ATTR(d, SelectedSeries, Core::Meta::NotStored)
            .template SetSetterHook<void>(&StrikeTable::OnSelectedSeriesSet);
    }
    template <class D>
    static void DeclareUpdates(D& d)
    {
        COLVANE_GROUP_ATTR(d, UpdateByQuote).SetSetterHook(&Calc::OnSetUpdateByQuote);
        COLVANE_GROUP_ATTR(d, UpdatePeriod);
        COLVANE_GROUP_ATTR(d, OnLine, Core::Meta::NotStored).SetSetterHook(&StrikeTable::OnSetOnLine);
        COLVANE_GROUP_ATTR(d, CalcDate, Core::Meta::NotStored).SetSetterHook(&StrikeTable::OnSetCalcDate);
    }
    template <class D>
    static void DeclarePrice(D& d)
    {
        COLVANE_GROUP_ATTR(d, FuturesLast, Core::Meta::NotStored).SetSetterHook(&StrikeTable::OnSetFuturesLast);
        COLVANE_GROUP_ATTR(d, AmountStrike).SetSetterHook(&StrikeTable::OnSetAmountStrike);
    }
    template <class D>
    static void RegisterUpdateIV(D& d)
    {
        auto process = Core::InnerProcess::Make<Calc>(&StrikeTable::RunUpdateIV);
        process->Name = "UpdateIV";
        d.GetClassInfo().RegisterProcess(process);
    }

    void EnterWorkMode()
    {
        COLVANE_DCHECK_UI_THREAD();
        // Restored before the instrument list: built once it is there.
        if (!listLoaded_.connected())
            listLoaded_ = Exchange::InstrumentProvider::GetInstance()->InstrumentListLoaded.connect([this] {
                if (self().GetMode() == Core::bomWork && self().TableEmpty())
                    EnterWork();
            });
        EnterWork();
    }

    // Follows the underlying's quotes (true) or not.
    void FollowBase(bool follow)
    {
        baseQuoteConnection_.disconnect();
        if (!follow)
            return;
        if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get())
            baseQuoteConnection_ = base->GetQuoteSignal().connect(
                [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                    self().OnBaseQuote(instrument, change);
                });
    }

    // The ticker a priced row names, for the log.
    template <class Row>
    static std::string TickerOf(const Row& row)
    {
        if (std::shared_ptr<Exchange::Instrument> instrument = row.OptionLink().Get())
            return instrument->Ticker.Get();
        return {};
    }

    void OnBaseSymbolSet(std::shared_ptr<Exchange::Instrument>& instrument)
    {
        Calc& calc = self();
        if (calc.GetMode() != Core::bomWork || settingBase_ || !instrument)
            return;
        COLVANE_DCHECK_UI_THREAD();
        {
            ScopedFlag setting(settingBase_);
            ShowChosen(calc, instrument, [](const Exchange::InstrumentWithOptions& underlying) {
                std::shared_ptr<Exchange::OptionSeries> first = DefaultSeries(underlying);
                SubscribeSeries(*first);
                return first;
            });
            CalcDate.Set(Core::Now());
            UpdateSeriesExpDate();
        }
        calc.RebuildTable();
    }

    void OnSelectedSeriesSet(std::shared_ptr<Exchange::OptionSeries>&)
    {
        if (self().GetMode() != Core::bomWork || settingBase_)
            return;
        CalcDate.Set(Core::Now());
        UpdateSeriesExpDate();
        self().RebuildTable();
    }

    // While a new CalcDate only stores.
    bool CalcDateQuiet() const noexcept { return rebuilding_; }
    // Off line, CalcDate set to today: the rows follow the new day.
    void OnCalcDateToday() { self().ApplyOnLine(false); }
    void OnOnLineApplied(bool) {}

    // Every priced row follows quotes again, or stops.
    bool OnSetUpdateByQuote(bool& stored, const bool& value)
    {
        stored = value;
        if (self().GetMode() != Core::bomWork || rebuilding_)
            return true;
        self().ForEachPriced([](auto& row) {
            try {
                row.FollowQuotes();
            }
            QV_CATCH_ALL_LOG
        });
        return true;
    }

    bool OnSetOnLine(bool& stored, const bool& value)
    {
        Calc& calc = self();
        stored = value;
        if (calc.GetMode() != Core::bomWork || rebuilding_)
            return true;
        if (value) {
            CalcDate.Set(Core::Now());
            if constexpr (Calc::kTraits.onLineTakesMarketPrice) {
                // The market's price again in place of the one the trader typed.
                std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
                if (base && base->Last.Get() > 0) {
                    ScopedFlag automatic(autoFuturesLast_);
                    FuturesLast.Set(base->Last.Get());
                }
            }
        }
        calc.ApplyOnLine(value);
        calc.OnOnLineApplied(value);
        return true;
    }

    bool OnSetCalcDate(Core::DateTime& stored, const Core::DateTime& value)
    {
        Calc& calc = self();
        if (value.is_special() && calc.GetMode() != Core::bomCreated)
            QV_THROW("Date must be a day");
        stored = value;
        if (calc.GetMode() != Core::bomWork || calc.CalcDateQuiet())
            return true;
        if (value.date() != Core::Now().date())
            GoOffLine();
        else if (!OnLine.Get())
            calc.OnCalcDateToday();
        return true;
    }

    bool OnSetFuturesLast(double& stored, const double& value)
    {
        if (!std::isfinite(value))
            QV_THROW("Futures must be a number");
        stored = value < 0 ? 0.0 : value;
        // Typed by the trader: off line at that price.
        if (self().GetMode() == Core::bomWork && !autoFuturesLast_ && !rebuilding_)
            GoOffLine();
        return true;
    }

    bool OnSetAmountStrike(int& stored, const int& value)
    {
        Calc& calc = self();
        if (value < 0 || value > kMaxAmountStrike) {
            if (LeftOutOnRestore(calc, "AmountStrike", value))
                return false;
            QV_THROW("Strikes must be a whole number from 0 to {}", kMaxAmountStrike);
        }
        stored = value;
        if (calc.GetMode() == Core::bomWork && !rebuilding_)
            calc.RebuildTable();
        return true;
    }

    // While the table is rebuilt.
    bool rebuilding_ = false;
    // While the calculator sets FuturesLast itself (a rebuild, a tick).
    bool autoFuturesLast_ = false;
    // When the underlying's last quote was taken.
    Core::SteadyTime lastQuoteTime_{};

private:
    Calc& self() noexcept { return static_cast<Calc&>(*this); }

    bool RunUpdateIV(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
    {
        return UpdateIV(messages);
    }

    void EnterWork()
    {
        Calc& calc = self();
        try {
            if (CalcDate.Get().is_special())
                CalcDate.Set(Core::Now());
            lastQuoteTime_ = Core::SteadyNow();
            std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
            if (!base && !BaseSymbol.IsEmpty() &&
                !Exchange::InstrumentProvider::GetInstance()->IsInstrumentListLoaded())
                return;  // the ticker waits for the server's instrument list
            if (base && base->GetTypeCode() == Exchange::InstrumentType::Option) {
                auto option = std::dynamic_pointer_cast<Exchange::Option>(base);
                ScopedFlag setting(settingBase_);
                SelectedSeries.Set(option->Series.Get());
                BaseSymbol.Set(option->ParentInstrument.Get());
                UpdateSeriesExpDate();
            } else if (base && !base->IsExpired(CalcDate.Get()) && base->GetOptionSeriesCount() > 0) {
                // Chosen without a build of its own: the table is built once.
                ScopedFlag setting(settingBase_);
                SelectSeries();
            } else {
                if (!BaseSymbol.IsEmpty())
                    BaseSymbol.Set(nullptr);
                return;
            }
            calc.RebuildTable();
        }
        QV_CATCH_ALL_LOG
    }

    sigslot::scoped_connection listLoaded_;
    sigslot::scoped_connection baseQuoteConnection_;
    bool settingBase_ = false;
};

}  // namespace Calculators
