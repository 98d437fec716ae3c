#include "ClientBizObjLib/Calculators/VerticalOptionCalcItem.h"

#include <cmath>

#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Calculators/PricedOption.h"
#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Calculators/VerticalOptionCalculator.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"

namespace Calculators {

VerticalOptionCalcItem::VerticalOptionCalcItem() = default;

VerticalOptionCalcItem::~VerticalOptionCalcItem() = default;

void VerticalOptionCalcItem::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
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

void VerticalOptionCalcItem::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option || ChangeType.Get() != kNone || VerticalCalc.IsEmpty())
        return;
    CopyMarketData(*option);
    ConnectQuotes();
}

std::shared_ptr<Exchange::Option> VerticalOptionCalcItem::GetOption() const
{
    return std::dynamic_pointer_cast<Exchange::Option>(Symbol.Get());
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
        Price(calculator->FuturesLast.Get(), Volatility.Get(), OffLineTime());
    }
}

void VerticalOptionCalcItem::SolveMarketImpVolatility(const Exchange::Option& option, double S,
                                                      const Core::DateTime& when)
{
    ScopedFlag internal(internal_);
    ImpVolatility.Set(MarketImpVolatility(option, S, Last.Get(), when));
}

void VerticalOptionCalcItem::UpdateImpVolatility()
{
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option)
        return;
    std::shared_ptr<VerticalOptionCalculator> calculator = VerticalCalc.GetChecked();
    // On line: at the underlying's price the item is priced at.
    if (calculator->OnLine.Get()) {
        SolveMarketImpVolatility(*option, option->ParentInstrument.GetChecked()->Last.Get(), Core::Now());
        return;
    }
    ScopedFlag internal(internal_);
    if (!(Last.Get() > 0)) {
        ImpVolatility.Set(0);
        return;
    }
    ImpVolatility.Set(option->CalcImpVolatility(calculator->FuturesLast.Get(), Last.Get(), OffLineTime(), 0.0));
}

void VerticalOptionCalcItem::SetOnLineMode(bool resume)
{
    COLVANE_DCHECK_UI_THREAD();
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (resume) {
        ScopedFlag internal(internal_);
        if (ChangeType.Get() != kNone)
            ChangeType.Set(kNone);
        // The market's price, volatility and implied volatility again.
        if (option)
            CopyMarketData(*option);
        else if (ImpVolatility.Get() != 0)
            ImpVolatility.Set(0);
        ConnectQuotes();
        return;
    }
    DisconnectQuotes();
    if (!option)
        return;
    std::shared_ptr<VerticalOptionCalculator> calculator = VerticalCalc.GetChecked();
    switch (ChangeType.Get()) {
    case kLast:
        UpdateImpVolatility();
        Price(calculator->FuturesLast.Get(), ImpVolatility.Get(), OffLineTime());
        break;
    case kImpVolatility: Price(calculator->FuturesLast.Get(), ImpVolatility.Get(), OffLineTime()); break;
    default: Recalc(); break;
    }
}

void VerticalOptionCalcItem::ConnectQuotes()
{
    quoteConnection_.disconnect();
    std::shared_ptr<VerticalOptionCalculator> calculator = VerticalCalc.GetChecked();
    // Off line the trader's inputs stand: no quote reaches the item.
    if (!calculator->UpdateByQuote.Get() || !calculator->OnLine.Get())
        return;
    if (std::shared_ptr<Exchange::Instrument> option = Symbol.Get())
        quoteConnection_ = option->GetQuoteSignal().connect(
            [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                OnQuote(instrument, change);
            });
}

void VerticalOptionCalcItem::DisconnectQuotes()
{
    quoteConnection_.disconnect();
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
