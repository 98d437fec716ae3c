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
// StrikeTable. UI thread only.
#include <memory>

#include "ClientBizObjLib/Calculators/StrikeTable.h"
#include "ClientBizObjLib/Calculators/VerticalOptionCalcRow.h"
#include "CoreObjLib/One2ManyAssocAttr.h"

namespace Calculators {

class VerticalOptionCalculator final : public StrikeTable<VerticalOptionCalculator> {
public:
    // After the group's members; the ids follow the declarations.
    Core::One2ManyAssocAttr<VerticalOptionCalculator, VerticalOptionCalcRow, 9> VerticalCalcRow;

    static constexpr StrikeTableTraits kTraits{.name = "Vertical option calculator"};

    static void DeclareAttrs(Decl& d);

    void BuildRows(const Exchange::OptionSeries& series);
    // The underlying's price: FuturesLast, and with UpdateByQuote every item
    // priced again (the rows built first where the table has none).
    void TakeBasePrice(double price);

    // Every item present, row by row, put first.
    template <class F>
    void ForEachPriced(F&& f)
    {
        for (const auto& row : VerticalCalcRow)
            row->ForEachItem(f);
    }
    bool TableEmpty() const { return VerticalCalcRow.GetCount() == 0; }
    void ClearTable() { VerticalCalcRow.Clear(); }
    void BuildTable(const Exchange::Instrument& underlying, const Exchange::OptionSeries& series);
};

}  // namespace Calculators
