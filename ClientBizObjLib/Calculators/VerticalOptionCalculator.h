#pragma once
// The vertical option calculator: one option series of one underlying as a
// strike table, one row per put strike in a window around the underlying's
// price, each row with the put and the call of its strike, priced on line
// from the market (the underlying's ticks reprice every item at most once a
// second, on the steady clock) or off line from the trader's futures price,
// day and per-item inputs.
//
// The rows are built once per rebuild (entering work mode, a new
// underlying, series or AmountStrike); a strike whose call the series lacks
// keeps an empty call item and the rows after it go on; an underlying
// without options shows no rows. Its underlying and series follow
// StrikeTable; a stored AmountStrike out of range is left out. UI thread
// only.
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Calculators/StrikeTable.h"
#include "ClientBizObjLib/Calculators/VerticalOptionCalcRow.h"
#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SteadyClock.h"
#include "Platform/Signals/Connection.h"

namespace Core {
class ProcessCall;
}

namespace Calculators {

class VerticalOptionCalculator final : public Core::BizObjImpl<VerticalOptionCalculator, Core::BizObj>,
                                       public StrikeTable<VerticalOptionCalculator> {
public:
    Exchange::InstrumentAttr<VerticalOptionCalculator, Exchange::Instrument, 0> BaseSymbol;
    // Weak: the underlying holds its series.
    Core::One2OneAssocAttr<VerticalOptionCalculator, Exchange::OptionSeries, Core::HoldWeak, 1> SelectedSeries;
    Core::One2ManyAssocAttr<VerticalOptionCalculator, VerticalOptionCalcRow, 2> VerticalCalcRow;
    Core::BoolAttr<VerticalOptionCalculator, 3> UpdateByQuote{true};
    Core::LongAttr<VerticalOptionCalculator, 4> UpdatePeriod{60};
    Core::BoolAttr<VerticalOptionCalculator, 5> OnLine{true};
    Core::DateTimeAttr<VerticalOptionCalculator, 6> CalcDate;
    Core::DoubleAttr<VerticalOptionCalculator, 7> FuturesLast;
    Core::LongAttr<VerticalOptionCalculator, 8> AmountStrike{5};
    Core::DateTimeAttr<VerticalOptionCalculator, 9> SeriesExpDate;

    static constexpr int kMaxAmountStrike = 50;
    // The rows when the underlying's price gives no window.
    static constexpr int kFullCount = 100;
    // Base ticks reprice the items when more than this has passed.
    static constexpr std::chrono::milliseconds kTickPeriod{1000};

    VerticalOptionCalculator();
    ~VerticalOptionCalculator() override;
    static void DeclareAttrs(Decl& d);

    void OnModeChanged(Core::BizObjMode mode) override;

    void RebuildRows();
    void BuildRows(const Exchange::OptionSeries& series);
    void OnBaseQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);
    // Enters the on-line (true) or off-line state: the underlying's quotes,
    // then every item refreshed; an item that fails is logged and skipped.
    void ApplyOnLine(bool online);
    // The implied volatility of every item from its Last; false with the
    // failures' texts in messages.
    bool UpdateIV(std::vector<std::string>& messages);

    // Every item present, row by row, put first.
    template <class F>
    void ForEachItem(F&& f)
    {
        for (const auto& row : VerticalCalcRow)
            row->ForEachItem(f);
    }
    bool HasBaseQuoteConnection() const noexcept { return baseQuoteConnection_.connected(); }
    COLVANE_STRIKE_TABLE_HOOKS
    bool TableEmpty() const { return VerticalCalcRow.GetCount() == 0; }
    void RebuildTable() { RebuildRows(); }
    static constexpr bool kOnLineTakesMarketPrice = true;
    bool CalcDateQuiet() const noexcept { return rebuilding_; }
    void OnCalcDateToday() { ApplyOnLine(false); }  // the items follow the new day
    void OnOnLineApplied(bool) {}

private:
    bool OnSetUpdateByQuote(bool& stored, const bool& value);
    bool OnSetAmountStrike(int& stored, const int& value);
    bool RunUpdateIV(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    void ConnectBase();

    sigslot::scoped_connection baseQuoteConnection_;
};

}  // namespace Calculators
