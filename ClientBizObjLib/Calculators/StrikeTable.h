#pragma once
// The life of a strike-table calculator (the option, vertical and spread
// calculators): which underlying and series it shows, and when its table is
// built.
//
// Entering work mode takes the calculation day (today when it has none) and
// the underlying: an option stands for its own underlying and series; an
// underlying with live series shows the series kept with the layout
// (SeriesExpDate), else its first live one; anything else is dropped.
// Restored before the server's instrument list, the calculator keeps its
// underlying's ticker and builds once the list is there. A new underlying or
// series takes today's date and builds the table again, once.
//
// On line and off line: a day other than today or a futures price typed by
// the trader takes the calculator off line; back on line it takes today's
// date (and, with kOnLineTakesMarketPrice, the underlying's price again).
// While the table is rebuilt (rebuilding_) these setters only store; the
// futures price the calculator sets itself (autoFuturesLast_) leaves it on
// line.
//
// The calculator class Calc has BaseSymbol, SelectedSeries, CalcDate,
// SeriesExpDate, OnLine and FuturesLast, takes this class as a public base
// and provides
//   TableEmpty()          whether its table has no rows;
//   RebuildTable()        builds the table for the underlying and series;
//   ApplyOnLine(bool)     enters the on-line (true) or off-line state;
//   CalcDateQuiet()       true while a new CalcDate only stores;
//   OnCalcDateToday()     CalcDate set to today while off line;
//   OnOnLineApplied(bool) after a new OnLine is applied;
//   kOnLineTakesMarketPrice;
// and the setter hooks as its own members (COLVANE_STRIKE_TABLE_HOOKS): an
// attribute's hook is a member function of the owning class itself.
// UI thread only.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Calculators/SeriesChoice.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/SteadyClock.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace Calculators {

template <class Calc>
class StrikeTable {
public:
    // The series kept with the layout (SeriesExpDate), else the first live
    // one, and its expiry.
    void SelectSeries()
    {
        Calc& calc = self();
        auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(calc.BaseSymbol.Get());
        if (!underlying || underlying->OptionSeries.GetSize() == 0)
            return;
        std::shared_ptr<Exchange::OptionSeries> series = SeriesByExpiry(*underlying, calc.SeriesExpDate.Get());
        calc.SelectedSeries.Set(series);
        calc.SeriesExpDate.Set(series->ExpDate.Get());
    }
    void UpdateSeriesExpDate()
    {
        Calc& calc = self();
        if (std::shared_ptr<Exchange::OptionSeries> series = calc.SelectedSeries.Get())
            calc.SeriesExpDate.Set(series->ExpDate.Get());
    }

    // Off line at the present inputs.
    void GoOffLine()
    {
        Calc& calc = self();
        if (calc.OnLine.Get()) {
            calc.OnLine.Set(false);
            if (calc.GetMode() == Core::bomWork && !rebuilding_)
                return;  // its hook applied the state
        }
        calc.ApplyOnLine(false);
    }

protected:
    // The calculator's OnModeChanged for work mode.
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

    // The setter hooks of BaseSymbol and SelectedSeries, as the calculator's.
    static auto BaseSymbolHook() { return &Calc::StrikeTableBaseSymbolSet; }
    static auto SelectedSeriesHook() { return &Calc::StrikeTableSelectedSeriesSet; }
    // The setter hooks of OnLine, CalcDate and FuturesLast.
    static auto OnLineHook() { return &Calc::StrikeTableOnLineSet; }
    static auto CalcDateHook() { return &Calc::StrikeTableCalcDateSet; }
    static auto FuturesLastHook() { return &Calc::StrikeTableFuturesLastSet; }

    void OnBaseSymbolSet(std::shared_ptr<Exchange::Instrument>& instrument)
    {
        Calc& calc = self();
        if (calc.GetMode() != Core::bomWork || settingBase_ || !instrument)
            return;
        COLVANE_DCHECK_UI_THREAD();
        {
            ScopedFlag setting(settingBase_);
            if (instrument->GetTypeCode() == Exchange::InstrumentType::Option) {
                auto option = std::dynamic_pointer_cast<Exchange::Option>(instrument);
                calc.SelectedSeries.Set(option->Series.Get());
                calc.BaseSymbol.Set(option->ParentInstrument.Get());
            } else if (auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(instrument);
                       underlying && underlying->OptionSeries.GetSize() > 0) {
                std::shared_ptr<Exchange::OptionSeries> first = FirstLiveSeries(*underlying);
                calc.SelectedSeries.Set(first);
                SubscribeSeries(*first);
            } else {
                // No options of its own: no other underlying's series stays shown.
                calc.SelectedSeries.Set(nullptr);
            }
            calc.CalcDate.Set(Core::Now());
            UpdateSeriesExpDate();
        }
        calc.RebuildTable();
    }

    void OnSelectedSeriesSet(std::shared_ptr<Exchange::OptionSeries>&)
    {
        Calc& calc = self();
        if (calc.GetMode() != Core::bomWork || settingBase_)
            return;
        calc.CalcDate.Set(Core::Now());
        UpdateSeriesExpDate();
        calc.RebuildTable();
    }

    bool OnSetOnLine(bool& stored, const bool& value)
    {
        Calc& calc = self();
        stored = value;
        if (calc.GetMode() != Core::bomWork || rebuilding_)
            return true;
        if (value) {
            calc.CalcDate.Set(Core::Now());
            if constexpr (Calc::kOnLineTakesMarketPrice) {
                // The market's price again in place of the one the trader typed.
                std::shared_ptr<Exchange::Instrument> base = calc.BaseSymbol.Get();
                if (base && base->Last.Get() > 0) {
                    ScopedFlag automatic(autoFuturesLast_);
                    calc.FuturesLast.Set(base->Last.Get());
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
        else if (!calc.OnLine.Get())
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

    // Solves the implied volatility of every priced item forEach gives
    // (update(item) solves one, tickerOf(item) names it); an item that fails
    // is logged under the calculator's name and its text added to messages.
    // False when any failed.
    template <class ForEach, class Update, class TickerOf>
    static bool UpdateEachIV(ForEach&& forEach, Update&& update, TickerOf&& tickerOf, const char* name,
                             std::vector<std::string>& messages)
    {
        COLVANE_DCHECK_UI_THREAD();
        bool ok = true;
        forEach([&](auto& item) {
            try {
                update(item);
            } catch (...) {
                const std::string text =
                    fmt::format("UpdateIV failed for '{}': {}", tickerOf(item), Core::CurrentErrorText());
                spdlog::error("{}: {}", name, text);
                messages.push_back(text);
                ok = false;
            }
        });
        return ok;
    }

    // While the table is rebuilt.
    bool rebuilding_ = false;
    // While the calculator sets FuturesLast itself (a rebuild, a tick).
    bool autoFuturesLast_ = false;
    // When the underlying's last quote was taken.
    Core::SteadyTime lastQuoteTime_{};

private:
    Calc& self() noexcept { return static_cast<Calc&>(*this); }

    void EnterWork()
    {
        Calc& calc = self();
        try {
            if (calc.CalcDate.Get().is_special())
                calc.CalcDate.Set(Core::Now());
            lastQuoteTime_ = Core::SteadyNow();
            std::shared_ptr<Exchange::Instrument> base = calc.BaseSymbol.Get();
            if (!base && !calc.BaseSymbol.IsEmpty() &&
                !Exchange::InstrumentProvider::GetInstance()->IsInstrumentListLoaded())
                return;  // the ticker waits for the server's instrument list
            if (base && base->GetTypeCode() == Exchange::InstrumentType::Option) {
                auto option = std::dynamic_pointer_cast<Exchange::Option>(base);
                ScopedFlag setting(settingBase_);
                calc.SelectedSeries.Set(option->Series.Get());
                calc.BaseSymbol.Set(option->ParentInstrument.Get());
                UpdateSeriesExpDate();
            } else if (base && !base->IsExpired(calc.CalcDate.Get()) && base->GetOptionSeriesCount() > 0) {
                // Chosen without a build of its own: the table is built once.
                ScopedFlag setting(settingBase_);
                SelectSeries();
            } else {
                if (!calc.BaseSymbol.IsEmpty())
                    calc.BaseSymbol.Set(nullptr);
                return;
            }
            calc.RebuildTable();
        }
        QV_CATCH_ALL_LOG
    }

    sigslot::scoped_connection listLoaded_;
    bool settingBase_ = false;
};

}  // namespace Calculators

// The strike table's setter hooks as members of the calculator class.
#define COLVANE_STRIKE_TABLE_HOOKS                                                                                     \
    void StrikeTableBaseSymbolSet(std::shared_ptr<Exchange::Instrument>& instrument)                                   \
    {                                                                                                                  \
        OnBaseSymbolSet(instrument);                                                                                   \
    }                                                                                                                  \
    void StrikeTableSelectedSeriesSet(std::shared_ptr<Exchange::OptionSeries>& series)                                 \
    {                                                                                                                  \
        OnSelectedSeriesSet(series);                                                                                   \
    }                                                                                                                  \
    bool StrikeTableOnLineSet(bool& stored, const bool& value)                                                         \
    {                                                                                                                  \
        return OnSetOnLine(stored, value);                                                                             \
    }                                                                                                                  \
    bool StrikeTableCalcDateSet(Core::DateTime& stored, const Core::DateTime& value)                                   \
    {                                                                                                                  \
        return OnSetCalcDate(stored, value);                                                                           \
    }                                                                                                                  \
    bool StrikeTableFuturesLastSet(double& stored, const double& value)                                                \
    {                                                                                                                  \
        return OnSetFuturesLast(stored, value);                                                                        \
    }
