#pragma once
// The option desk: the option board of one underlying. For a window of
// strikes around the underlying's last price it keeps put rows and call rows,
// each with one cell per series column (the underlying's first three series
// unless the trader picks other expiries), showing prices or implied
// volatilities. The board is built on entering work mode and when the
// underlying or the strike count changes; it follows the underlying's ticks
// (at most once a second, measured on the steady clock) in price mode and a
// 30-second timer of the server's time in volatility mode.
//
// Restored with the layout before login, the desk keeps its underlying's
// ticker and shows an empty board until the server's instrument list
// arrives. UI thread only: quotes and timers reach it there.
#include <cstdint>
#include <memory>
#include <string>

#include "ClientBizObjLib/Desks/OptionDeskRow.h"
#include "ClientBizObjLib/Desks/SeriesDate.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"
#include "CoreObjLib/SteadyClock.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Ui/UiPoster.h"

namespace Exchange {
class InstrumentWithOptions;
class OptionSeries;
}  // namespace Exchange

namespace Desks {

class OptionDesk final : public Core::BizObjImpl<OptionDesk, Core::BizObj> {
public:
    Exchange::InstrumentAttr<OptionDesk, Exchange::Instrument, 0> BaseInstrument;
    Core::LongAttr<OptionDesk, 1> Strikes{3};
    Core::SelectAttr<OptionDesk, 2> ValueType;
    Core::One2ManyAssocAttr<OptionDesk, OptionDeskRow, 3> PutRows;
    Core::One2ManyAssocAttr<OptionDesk, OptionDeskRow, 4> CallRows;
    Core::DateTimeAttr<OptionDesk, 5> ExpDate1;
    Core::DateTimeAttr<OptionDesk, 6> ExpDate2;
    Core::DateTimeAttr<OptionDesk, 7> ExpDate3;
    Core::IntAttr<OptionDesk, 8> UpdatePeriod;
    Core::One2ManyAssocAttr<OptionDesk, SeriesDate, 9> ExpDates;
    // Weak: ExpDates holds the choices.
    Core::One2OneAssocAttr<OptionDesk, SeriesDate, Core::HoldWeak, 10> Series1;
    Core::One2OneAssocAttr<OptionDesk, SeriesDate, Core::HoldWeak, 11> Series2;
    Core::One2OneAssocAttr<OptionDesk, SeriesDate, Core::HoldWeak, 12> Series3;

    // The largest strike count: the window of 4N+1 strikes stays a board.
    static constexpr int kMaxStrikes = 50;
    // The tick refresh runs when more than this has passed since the last.
    static constexpr std::chrono::milliseconds kTickPeriod{1000};
    // The volatility refresh period, in the server's time.
    static constexpr int kVolatilityPeriodSeconds = 30;

    OptionDesk();
    ~OptionDesk() override;
    static void DeclareAttrs(Decl& d);

    // Entering work mode: an empty or expired underlying empties the board
    // (a ticker kept before the instrument list arrived waits for it); an
    // option is replaced by its underlying; then the board is built.
    void OnModeChanged(Core::BizObjMode mode) override;

    // The whole board: expiry choices, the strike window of the first
    // series and its rows, price mode, the underlying's quote connection.
    // Errors are logged; the busy mark is always lowered.
    void Build();
    void FillExpiryChoices();
    // The underlying's quotes, read from it: the point prices of the rows
    // again (at most once a period). Its quote listener runs it at most once
    // a turn of the loop.
    void OnUnderlyingQuote();
    void OnVolatilityTimer(const Core::DateTime& time);
    // The cells of the column (1 to 3) show the series of the chosen expiry.
    void OnSeriesSet(int column, const std::shared_ptr<SeriesDate>& seriesDate);

    bool IsBusy() const noexcept { return busy_; }
    bool HasVolatilityTimer() const noexcept { return timerConnection_.connected(); }

private:
    void OnBaseInstrumentSet(std::shared_ptr<Exchange::Instrument>& instrument);
    bool OnStrikesSet(int& stored, const int& value);
    void OnValueTypeSet(const std::string& text, std::int64_t id);
    void KeepValueType(Core::SelectValues& values, std::int64_t& currentId);
    void OnSeries1Set(std::shared_ptr<SeriesDate>& seriesDate) { OnSeriesSet(1, seriesDate); }
    void OnSeries2Set(std::shared_ptr<SeriesDate>& seriesDate) { OnSeriesSet(2, seriesDate); }
    void OnSeries3Set(std::shared_ptr<SeriesDate>& seriesDate) { OnSeriesSet(3, seriesDate); }

    void EnterWork();
    void BuildBoard();
    void ClearRows();
    void RefreshRows(std::int64_t valueType);
    // Marks the rows whose strike is nearest the underlying's price.
    void MarkNearStrike();
    std::shared_ptr<Exchange::InstrumentWithOptions> Underlying() const;

    sigslot::scoped_connection quoteConnection_;
    Platform::Ui::DeferredRecalc quoteRecalc_{[this] { OnUnderlyingQuote(); }};
    bool busy_ = false;
    Core::SteadyTime lastRefresh_{};
    sigslot::scoped_connection timerConnection_;
    sigslot::scoped_connection listLoaded_;
    // The last value type accepted: a refused choice leaves it.
    std::int64_t valueType_ = OptionDeskRowInstrument::kPoint;
    // Built while the underlying had no price: the window is placed again
    // once a price arrives.
    bool builtWithoutPrice_ = false;
};

}  // namespace Desks
