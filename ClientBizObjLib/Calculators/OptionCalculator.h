#pragma once
// The option calculator: the strike table of one option series of one
// underlying, put rows and call rows around the underlying's price, priced
// on line from the market (the underlying's ticks refresh every row at most
// once a second, measured on the steady clock) or off line from the
// trader's futures price, day and per-row inputs.
//
// The lists are built only by a rebuild (on entering work mode and when the
// underlying, the series or AmountStrike change), never twice over; the
// trader's AmountStrike is never changed by the calculator. Its underlying
// and series follow StrikeTable. UI thread only.
#include <memory>

#include "ClientBizObjLib/Calculators/OptionCalcItem.h"
#include "ClientBizObjLib/Calculators/StrikeTable.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Calculators {

class OptionCalculator final : public StrikeTable<OptionCalculator> {
public:
    // After the group's members; the ids follow the declarations.
    Core::One2ManyAssocAttr<OptionCalculator, OptionCalcItem, 9> OptionPut;
    Core::One2ManyAssocAttr<OptionCalculator, OptionCalcItem, 10> OptionCall;
    Core::BoolAttr<OptionCalculator, 11> PercentValues;

    static constexpr StrikeTableTraits kTraits{
        .name = "Option calculator", .onLine = false, .amountStrike = 3, .onLineTakesMarketPrice = false};

    static void DeclareAttrs(Decl& d);

    void BuildSide(const Exchange::OptionSeries& series, bool isPut);
    // Built before the underlying had options to show or a price to place
    // the window at: built now; else, past kTickPeriod, FuturesLast and, with
    // UpdateByQuote, every row priced again.
    void OnBaseQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);

    // Both lists, puts first.
    template <class F>
    void ForEachPriced(F&& f)
    {
        for (const auto& row : OptionPut)
            f(*row);
        for (const auto& row : OptionCall)
            f(*row);
    }
    bool TableEmpty() const { return OptionPut.GetCount() == 0 && OptionCall.GetCount() == 0; }
    void ClearTable();
    void BuildTable(const Exchange::Instrument& underlying, const Exchange::OptionSeries& series);

private:
    // Built while the underlying had no price (every strike shown): built
    // again around the first price that comes.
    bool builtWithoutPrice_ = false;
};

}  // namespace Calculators
