#pragma once
// The option calculator: the strike table of one option series of one
// underlying, put rows and call rows around the underlying's price, priced
// on line from the market (the underlying's ticks refresh every row at most
// once a second, measured on the steady clock) or off line from the
// trader's futures price, day and per-row inputs.
//
// The lists are built only by Rebuild (on entering work mode and when the
// underlying, the series or AmountStrike change), never twice over; the
// trader's AmountStrike is never changed by the calculator. Its underlying
// and series follow StrikeTable. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Calculators/OptionCalcItem.h"
#include "ClientBizObjLib/Calculators/StrikeTable.h"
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

class OptionCalculator final : public Core::BizObjImpl<OptionCalculator, Core::BizObj>,
                               public StrikeTable<OptionCalculator> {
public:
    Exchange::InstrumentAttr<OptionCalculator, Exchange::Instrument, 0> BaseSymbol;
    Core::One2ManyAssocAttr<OptionCalculator, OptionCalcItem, 1> OptionPut;
    Core::One2ManyAssocAttr<OptionCalculator, OptionCalcItem, 2> OptionCall;
    Core::BoolAttr<OptionCalculator, 3> UpdateByQuote{true};
    Core::LongAttr<OptionCalculator, 4> UpdatePeriod{60};
    Core::BoolAttr<OptionCalculator, 5> OnLine;
    Core::DateTimeAttr<OptionCalculator, 6> CalcDate;
    Core::BoolAttr<OptionCalculator, 7> PercentValues;
    Core::DoubleAttr<OptionCalculator, 8> FuturesLast;
    Core::LongAttr<OptionCalculator, 9> AmountStrike{3};
    // Weak: the underlying holds its series.
    Core::One2OneAssocAttr<OptionCalculator, Exchange::OptionSeries, Core::HoldWeak, 10> SelectedSeries;
    Core::DateTimeAttr<OptionCalculator, 11> SeriesExpDate;

    static constexpr int kMaxAmountStrike = 50;
    // The rows of a side when the underlying's price gives no window.
    static constexpr int kFullCount = 100;
    // Base ticks refresh the rows when more than this has passed.
    static constexpr std::chrono::milliseconds kTickPeriod{1000};

    OptionCalculator();
    ~OptionCalculator() override;
    static void DeclareAttrs(Decl& d);

    void OnModeChanged(Core::BizObjMode mode) override;

    void Rebuild();
    void BuildSide(const Exchange::OptionSeries& series, bool isPut);
    // Applies the mode to the calculator and every row; a row that fails is
    // logged and skipped. Returns the first failure's text ("" when none).
    std::string SetOnLineMode(bool onLine);
    void OnBaseTick(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change);
    bool UpdateIV(std::vector<std::string>& messages);

    bool HasBaseTickConnection() const noexcept { return baseTickConnection_.connected(); }
    COLVANE_STRIKE_TABLE_HOOKS
    bool TableEmpty() const { return OptionPut.GetCount() == 0 && OptionCall.GetCount() == 0; }
    void RebuildTable() { Rebuild(); }
    static constexpr bool kOnLineTakesMarketPrice = false;
    void ApplyOnLine(bool onLine) { SetOnLineMode(onLine); }
    bool CalcDateQuiet() const noexcept { return rebuilding_; }
    void OnCalcDateToday() { SetOnLineMode(false); }  // the rows follow the new day
    void OnOnLineApplied(bool) {}

private:
    bool OnSetUpdateByQuote(bool& stored, const bool& value);
    bool OnSetAmountStrike(int& stored, const int& value);
    bool RunUpdateIV(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    template <class F>
    void ForEachRow(F&& f);

    sigslot::scoped_connection baseTickConnection_;
    // Built while the underlying had no price (every strike shown): built
    // again around the first price that comes.
    bool builtWithoutPrice_ = false;
};

}  // namespace Calculators
