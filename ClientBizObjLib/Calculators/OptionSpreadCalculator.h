#pragma once
// The option spread calculator: for one option series of one underlying,
// one row per pair of neighbouring put strikes in a window around the
// underlying's price, each with its put spread and call spread (the legs
// quantities Shares1 and Shares2), their values, greeks and guarantee
// margins.
//
// On line the table follows the market: the underlying's quotes (at most
// once a second, on the steady clock) and the legs' quotes recalculate it
// when a recalculation is due (the rows are computed once as soon as they are
// built): at every quote with UpdateByQuote, where a
// burst of leg quotes makes one recalculation on the next turn of the UI
// loop; else the first quote UpdatePeriod seconds after the rows were built,
// then every 30 s. A quote counts when it changed a value of its instrument
// or reported a trade; one that restates every value is no quote here. Off line (a typed futures price or another day)
// only a change of the quantities recomputes it; back on line it is recalculated at once. The rows are built once per
// rebuild and their margins asked once built; an underlying without options shows no rows. Its underlying and series
// follow StrikeTable; an expired underlying is refused. UI thread only.
#include <cstdint>
#include <memory>

#include "ClientBizObjLib/Calculators/OptionSpreadCalcRow.h"
#include "ClientBizObjLib/Calculators/StrikeTable.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Ui/UiPoster.h"

namespace Calculators {

class OptionSpreadCalculator final : public StrikeTable<OptionSpreadCalculator> {
public:
    // After the group's members; the ids follow the declarations.
    Core::One2ManyAssocAttr<OptionSpreadCalculator, OptionSpreadCalcRow, 9> SpreadCalcRow;
    Core::LongAttr<OptionSpreadCalculator, 10> Shares1{1};
    Core::LongAttr<OptionSpreadCalculator, 11> Shares2{-1};

    static constexpr StrikeTableTraits kTraits{
        .name = "Option spread calculator", .updateByQuote = false, .updatePeriod = 2};
    static constexpr int kMaxShares = 1'000'000;
    // After a recalculation the next one is due this much later.
    static constexpr std::chrono::seconds kRecalcPeriod{30};

    static void DeclareAttrs(Decl& d);

    void BuildRows(const Exchange::OptionSeries& series);
    // The underlying's price: built again around it where the rows were
    // built without one, else FuturesLast and RecalculateRows.
    void TakeBasePrice(double price);
    // Recalculates every row when a recalculation is due; a row that fails
    // is logged and the rows after it go on.
    void RecalculateRows();
    // A leg's quote: with UpdateByQuote one recalculation on the next turn
    // of the UI loop however many quotes come first; else RecalculateRows.
    void OnLegQuote();
    // Asks for the margins of every row; a row that fails is logged.
    void RequestMargins();

    bool RecalculationPending() const { return recalc_.IsPending(); }
    std::uint64_t RecalculationCount() const noexcept { return recalcCount_; }
    bool TableEmpty() const { return SpreadCalcRow.GetCount() == 0; }
    void ClearTable() { SpreadCalcRow.Clear(); }
    void BuildTable(const Exchange::Instrument&, const Exchange::OptionSeries& series) { BuildRows(series); }
    // The rows built again and computed at once from what the market has
    // (no row of zeros waits for the first recalculation), then their
    // margins asked.
    void RebuildTable()
    {
        Rebuild();
        if (GetMode() == Core::bomWork && !TableEmpty())
            UpdateAllColumns();
        RequestMargins();
    }
    // The legs are priced by the recalculations only: the mode moves the
    // underlying's quotes alone.
    void ApplyOnLine(bool online) { FollowBase(online); }
    bool CalcDateQuiet() const noexcept { return rebuilding_ || recalculating_; }
    void OnCalcDateToday() {}
    void OnOnLineApplied(bool online);

private:
    friend class StrikeTable<OptionSpreadCalculator>;

    // An expired underlying is refused; a failure is logged.
    void OnBaseSymbolSet(std::shared_ptr<Exchange::Instrument>& instrument);
    // Only stored: the legs follow their quotes in every mode.
    bool OnSetUpdateByQuote(bool& stored, const bool& value);
    bool OnSetShares(int& stored, const int& value);
    void UpdateAllColumns();
    // step on every row; a row that fails is logged (failure names its
    // strikes) and the rows after it go on.
    void EachRow(void (OptionSpreadCalcRow::*step)(), const char* failure);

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
