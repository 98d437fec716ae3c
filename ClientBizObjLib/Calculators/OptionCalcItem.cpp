#include "ClientBizObjLib/Calculators/OptionCalcItem.h"

#include "ClientBizObjLib/Calculators/OptionCalculator.h"
#include "Platform/Signals/Signal.h"

namespace Calculators {

void OptionCalcItem::DeclareAttrs(Decl& d)
{
    DeclareBuiltRow(d);
    COLVANE_ATTR(d, Ticker);
    DeclarePricedValues(d, true);
    COLVANE_ATTR(d, OptionCalc);
    COLVANE_ATTR(d, StrikeNearFutures);
    DeclareInputs(d);
}

void OptionCalcItem::EnterWork()
{
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option || ChangeType.Get() != kNone)
        return;
    CopyMarketData(*option);
    FollowQuotes();
    UpdateIV();
}

double OptionCalcItem::FuturesPrice() const
{
    return OptionCalc.GetChecked()->FuturesLast.Get();
}

void OptionCalcItem::OnQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        TakeOptionQuote(instrument, change);
    }
    QV_CATCH_ALL_LOG
}

}  // namespace Calculators
