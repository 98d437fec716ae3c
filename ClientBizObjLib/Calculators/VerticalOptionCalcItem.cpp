#include "ClientBizObjLib/Calculators/VerticalOptionCalcItem.h"

#include "ClientBizObjLib/Calculators/VerticalOptionCalculator.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "Platform/Signals/Signal.h"

namespace Calculators {

void VerticalOptionCalcItem::DeclareAttrs(Decl& d)
{
    DeclareBuiltRow(d);
    COLVANE_ATTR(d, Symbol);
    COLVANE_ATTR(d, VerticalCalc);
    // A typed volatility waits for the next pricing.
    DeclarePricedValues(d, false);
    DeclareInputs(d);
    auto process = Core::InnerProcess::Make<VerticalOptionCalcItem>(&VerticalOptionCalcItem::RunStrikeEdit);
    process->Name = "StrikeEdit";
    d.GetClassInfo().RegisterProcess(process);
}

bool VerticalOptionCalcItem::RunStrikeEdit(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    return true;
}

void VerticalOptionCalcItem::EnterWork()
{
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option || ChangeType.Get() != kNone || VerticalCalc.IsEmpty())
        return;
    CopyMarketData(*option);
    FollowQuotes();
}

double VerticalOptionCalcItem::FuturesPrice() const
{
    return VerticalCalc.GetChecked()->FuturesLast.Get();
}

void VerticalOptionCalcItem::Recalc()
{
    std::shared_ptr<VerticalOptionCalculator> calculator = VerticalCalc.Get();
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!calculator || !option)
        return;
    if (calculator->OnLine.Get()) {
        const double S = option->ParentInstrument.GetChecked()->Last.Get();
        const Core::DateTime now = Core::Now();
        Price(S, option->Volatility.Get(), now);
        SolveMarketImpVolatility(*option, S, now);
    } else {
        PriceOffLine(Volatility.Get());
    }
}

void VerticalOptionCalcItem::SolveMarketImpVolatility(const Exchange::Option& option, double S,
                                                      const Core::DateTime& when)
{
    ScopedFlag internal(internal_);
    ImpVolatility.Set(MarketImpVolatility(option, S, Last.Get(), when));
}

void VerticalOptionCalcItem::UpdateIV()
{
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option)
        return;
    // On line: at the underlying's price the item is priced at.
    if (VerticalCalc.GetChecked()->OnLine.Get())
        SolveMarketImpVolatility(*option, option->ParentInstrument.GetChecked()->Last.Get(), Core::Now());
    else
        ComputeImpVolatility(Last.Get(), OffLineTime());
}

void VerticalOptionCalcItem::OnQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        // The market's values, never the trader's input, whatever the
        // item's mode.
        ScopedFlag internal(internal_);
        if (change.Trade) {
            Last.Set(instrument.Last.Get());
            Volatility.Set(instrument.Volatility.Get());
        }
        if (change.Has(Exchange::QuoteField::Volatility)) {
            Volatility.Set(instrument.Volatility.Get());
            RecalcLater();
        } else if (change.Trade) {
            // A trade prices nothing but moves the market's implied volatility.
            std::shared_ptr<Exchange::Option> option = GetOption();
            std::shared_ptr<VerticalOptionCalculator> calculator = VerticalCalc.Get();
            if (option && calculator && calculator->OnLine.Get())
                SolveMarketImpVolatility(*option, option->ParentInstrument.GetChecked()->Last.Get(), Core::Now());
        }
    }
    QV_CATCH_ALL_LOG
}

}  // namespace Calculators
