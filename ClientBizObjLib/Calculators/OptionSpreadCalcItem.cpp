#include "ClientBizObjLib/Calculators/OptionSpreadCalcItem.h"

#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"

namespace Calculators {

void OptionSpreadCalcItem::DeclareAttrs(Decl& d)
{
    DeclareBuiltRow(d);
    COLVANE_ATTR(d, Symbol);
    COLVANE_ATTR(d, SpreadCalc);
    DeclareValues(d);
}

void OptionSpreadCalcItem::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    quoteConnection_.disconnect();
    if (std::shared_ptr<Exchange::Instrument> option = Symbol.Get())
        quoteConnection_ = option->GetQuoteSignal().connect(
            [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                OnQuote(instrument, change);
            });
}

void OptionSpreadCalcItem::Recalculate()
{
    std::shared_ptr<OptionSpreadCalculator> calculator = SpreadCalc.Get();
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!calculator || !option)
        return;
    if (calculator->OnLine.Get())
        Evaluate(option->ParentInstrument.GetChecked()->Last.Get(), option->Volatility.Get(), Core::Now());
    else
        Evaluate(calculator->FuturesLast.Get(), option->Volatility.Get(),
                 DateWithTimeOfDay(calculator->CalcDate.Get(), Core::Now()));
}

void OptionSpreadCalcItem::Evaluate(double S, double volatility, const Core::DateTime& when)
{
    PricedValues values;
    if (Value(S, volatility, when, values))
        Show(values);
}

void OptionSpreadCalcItem::OnQuote(const Exchange::Instrument&, const Exchange::QuoteChange& change)
{
    COLVANE_DCHECK_UI_THREAD();
    if (change.Empty())
        return;
    try {
        if (std::shared_ptr<OptionSpreadCalculator> calculator = SpreadCalc.Get())
            calculator->OnLegQuote();
    }
    QV_CATCH_ALL_LOG
}

}  // namespace Calculators
