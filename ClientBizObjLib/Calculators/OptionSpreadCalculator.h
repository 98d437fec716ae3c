#pragma once
// The option spread calculator: for one option series of one underlying,
// one row per pair of neighbouring put strikes in a window around the
// underlying's price, each with its put spread and call spread (the legs
// quantities Shares1 and Shares2), their values, greeks and guarantee
// margins.
//
// On line the table follows the market: the underlying's quotes (at most
// once a second, on the steady clock) and the legs' quotes recalculate it
// when a recalculation is due: at every quote with UpdateByQuote, where a
// burst of leg quotes makes one recalculation on the next turn of the UI
// loop; else the first quote UpdatePeriod seconds after the rows were built,
// then every 30 s. A quote counts when it changed a value of its instrument
// or reported a trade; one that restates every value is no quote here. Off line (a typed futures price or another day)
// only a change of the quantities recomputes it; back on line it is recalculated at once. The rows are built once per
// rebuild and their margins asked once built; an underlying without options shows no rows. Its underlying and series
// follow StrikeTable; an expired underlying is refused. UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "ClientBizObjLib/Calculators/OptionSpreadCalcRow.h"
#include "ClientBizObjLib/Calculators/StrikeTable.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SteadyClock.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Ui/UiPoster.h"

namespace Calculators {

class OptionSpreadCalculator final : public Core::BizObjImpl<OptionSpreadCalculator, Core::BizObj>,
                                     public StrikeTable<OptionSpreadCalculator> {
public:
    Exchange::InstrumentAttr<OptionSpreadCalculator, Exchange::Instrument, 0> BaseSymbol;
    // Weak: the underlying holds its series.
    Core::One2OneAssocAttr<OptionSpreadCalculator, Exchange::OptionSeries, Core::HoldWeak, 1> SelectedSeries;
    Core::One2ManyAssocAttr<OptionSpreadCalculator, OptionSpreadCalcRow, 2> SpreadCalcRow;
    Core::BoolAttr<OptionSpreadCalculator, 3> UpdateByQuote;
    Core::LongAttr<OptionSpreadCalculator, 4> UpdatePeriod{2};
    Core::BoolAttr<OptionSpreadCalculator, 5> OnLine{true};
    Core::DateTimeAttr<OptionSpreadCalculator, 6> CalcDate;
    Core::DoubleAttr<OptionSpreadCalculator, 7> FuturesLast;
    Core::LongAttr<OptionSpreadCalculator, 8> AmountStrike{5};
    Core::LongAttr<OptionSpreadCalculator, 9> Shares1{1};
    Core::LongAttr<OptionSpreadCalculator, 10> Shares2{-1};
    Core::DateTimeAttr<OptionSpreadCalculator, 11> SeriesExpDate;

    static constexpr int kMaxAmountStrike = 50;
    static constexpr int kMaxShares = 1'000'000;
    // The puts of the window when the underlying's price gives none.
    static constexpr int kFullCount = 100;
    // Base ticks are handled when more than this has passed.
    static constexpr std::chrono::milliseconds kTickPeriod{1000};
    // After a recalculation the next one is due this much later.
    static constexpr std::chrono::seconds kRecalcPeriod{30};

    OptionSpreadCalculator();
    ~OptionSpreadCalculator() override;
    static void DeclareAttrs(Decl& d);

    void OnModeChanged(Core::BizObjMode mode) override;

    void RebuildRows();
    void BuildRows(const Exchange::OptionSeries& series);
    void OnBaseQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);
    // Recalculates every row when a recalculation is due; a row that fails
    // is logged and the rows after it go on.
    void RecalculateRows();
    // A leg's quote: with UpdateByQuote one recalculation on the next turn
    // of the UI loop however many quotes come first; else RecalculateRows.
    void OnLegQuote();
    void ApplyOnLine(bool online);
    // Asks for the margins of every row; a row that fails is logged.
    void RequestMargins();

    bool HasBaseQuoteConnection() const noexcept { return baseQuoteConnection_.connected(); }
    bool RecalculationPending() const { return recalc_.IsPending(); }
    std::uint64_t RecalculationCount() const noexcept { return recalcCount_; }
    COLVANE_STRIKE_TABLE_HOOKS
    bool TableEmpty() const { return SpreadCalcRow.GetCount() == 0; }
    void RebuildTable()
    {
        RebuildRows();
        RequestMargins();
    }
    static constexpr bool kOnLineTakesMarketPrice = true;
    bool CalcDateQuiet() const noexcept { return rebuilding_ || recalculating_; }
    void OnCalcDateToday() {}
    void OnOnLineApplied(bool online);

private:
    void OnLiveBaseSymbolSet(std::shared_ptr<Exchange::Instrument>& instrument);
    bool OnSetUpdateByQuote(bool& stored, const bool& value);
    bool OnSetAmountStrike(int& stored, const int& value);
    bool OnSetShares(int& stored, const int& value);
    void ConnectBase();
    void UpdateAllColumns();

    sigslot::scoped_connection baseQuoteConnection_;
    // When the table was last recalculated (or built), and after how long
    // the next is due without UpdateByQuote: UpdatePeriod seconds after a
    // build, 30 after a recalculation.
    Core::SteadyTime lastRecalc_{};
    bool recalculatedSinceBuild_ = false;
    // Built while the underlying had no price (the lowest strikes): built
    // again around the first price that comes.
    bool builtWithoutPrice_ = false;
    bool recalculating_ = false;
    std::uint64_t recalcCount_ = 0;
    // The next turn's recalculation of a burst of leg quotes.
    Platform::Ui::DeferredRecalc recalc_{[this] { RecalculateRows(); }};
};

}  // namespace Calculators
