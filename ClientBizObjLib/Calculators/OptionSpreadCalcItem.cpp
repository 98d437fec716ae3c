#include "ClientBizObjLib/Calculators/OptionSpreadCalcItem.h"

#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"
#include "ClientBizObjLib/Calculators/PricedOption.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"

namespace Calculators {

OptionSpreadCalcItem::OptionSpreadCalcItem() = default;

OptionSpreadCalcItem::~OptionSpreadCalcItem() = default;

void OptionSpreadCalcItem::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Symbol);
    COLVANE_ATTR(d, SpreadCalc);
    COLVANE_ATTR(d, TheorPrice);
    COLVANE_ATTR(d, Delta);
    COLVANE_ATTR(d, Gamma);
    COLVANE_ATTR(d, Theta);
    COLVANE_ATTR(d, Vega);
    COLVANE_ATTR(d, RightPrice);
    COLVANE_ATTR(d, GGamma);
}

std::shared_ptr<Exchange::Option> OptionSpreadCalcItem::GetOption() const
{
    return std::dynamic_pointer_cast<Exchange::Option>(Symbol.Get());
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
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option)
        return;
    PricedValues v;
    if (!PriceOption(*option, S, volatility, when, v))
        return;
    ++priceCount_;
    Delta.Set(v.Delta);
    Gamma.Set(v.Gamma);
    Theta.Set(v.Theta);
    Vega.Set(v.Vega);
    TheorPrice.Set(v.TheorPrice);
    RightPrice.Set(v.RightPrice);
    GGamma.Set(v.GGamma);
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
