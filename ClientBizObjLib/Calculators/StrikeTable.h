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
// The calculator class Calc has BaseSymbol, SelectedSeries, CalcDate and
// SeriesExpDate, takes this class as a public base and provides
//   TableEmpty()     whether its table has no rows;
//   RebuildTable()   builds the table for the underlying and series;
// and the setter hooks as its own members (COLVANE_STRIKE_TABLE_HOOKS): an
// attribute's hook is a member function of the owning class itself.
// UI thread only.
#include <memory>

#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Calculators/SeriesChoice.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "CoreObjLib/BizObj.h"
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
    }
