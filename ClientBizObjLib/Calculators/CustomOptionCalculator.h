#pragma once
// The custom option calculator: a free list of options (any underlyings and
// expiries), one row each, priced on line from the market and the clock or
// off line from the trader's inputs at the calculation day; and the
// guarantee margin of the rows that take part in it, asked of the server.
//
// Only the answer to the latest margin request is shown: an older answer
// arriving after a newer one, and any answer arriving after the calculator
// is gone, are dropped. The rows are kept with the calculator (by ticker,
// with their margin inputs); restored before the server's instrument list,
// they wait for it, and a row whose option the complete list no longer has
// is dropped with a log line. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Calculators/CustomOptionCalcItem.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"

namespace Core {
class ProcessCall;
}

namespace Calculators {

class CustomOptionCalculator final : public Core::BizObjImpl<CustomOptionCalculator, Core::BizObj> {
public:
    Core::DateTimeAttr<CustomOptionCalculator, 0> CalcDate;
    Core::BoolAttr<CustomOptionCalculator, 1> UpdateByQuote{true};
    Core::BoolAttr<CustomOptionCalculator, 2> OnLine{true};
    Core::One2ManyAssocAttr<CustomOptionCalculator, CustomOptionCalcItem, 3> CalcItem;
    Core::DoubleAttr<CustomOptionCalculator, 4> GM;

    static void DeclareAttrs(Decl& d);

    // Entering work mode: CalcDate is today unless set; rows restored before
    // the instrument list are judged once it is complete.
    void OnModeChanged(Core::BizObjMode mode) override;

    void GoOffLine();
    // Refreshes every row in the mode; a row that fails is logged and
    // skipped. Returns the first failure's text ("" when none).
    std::string SetOnLineMode(bool onLine);
    // Recomputes every row's implied volatility; false with the failing
    // tickers' texts in messages.
    bool UpdateIV(std::vector<std::string>& messages);
    // Asks for the margin of the rows that take part in it; nothing to ask
    // (no rows, all netted out, no account) sets GM to 0 at once.
    bool CalcGM(std::vector<std::string>& messages);
    void OnGMResult(double value);

    // Adds a row for the option and puts it to work (anything else: nothing).
    std::shared_ptr<CustomOptionCalcItem> AddOption(const std::shared_ptr<Exchange::Instrument>& instrument);

    // The number of the latest margin request (0: none yet).
    std::uint64_t LatestGMRequest() const noexcept { return gmRequest_; }

private:
    bool OnSetCalcDate(Core::DateTime& stored, const Core::DateTime& value);
    bool OnSetUpdateByQuote(bool& stored, const bool& value);
    bool OnSetOnLine(bool& stored, const bool& value);
    void DropLostRows();
    bool RunUpdateIV(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);
    bool RunCalcGM(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages);

    std::uint64_t gmRequest_ = 0;
    sigslot::scoped_connection listLoaded_;
};

}  // namespace Calculators
