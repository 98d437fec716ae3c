#include "ClientBizObjLib/Calculators/OptionCalcItem.h"

#include <cmath>

#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Calculators/OptionCalculator.h"
#include "ClientBizObjLib/Calculators/PricedOption.h"
#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"

namespace Calculators {

OptionCalcItem::OptionCalcItem() = default;

OptionCalcItem::~OptionCalcItem() = default;

void OptionCalcItem::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Ticker);
    DeclarePricedValues(d, true);
    COLVANE_ATTR(d, OptionCalc);
    COLVANE_ATTR(d, StrikeNearFutures);
    DeclareInputs(d);
}

void OptionCalcItem::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option || ChangeType.Get() != kNone)
        return;
    CopyMarketData(*option);
    ApplyUpdateByQuote();
    UpdateIV();
}

std::shared_ptr<Exchange::Option> OptionCalcItem::GetOption() const
{
    return std::dynamic_pointer_cast<Exchange::Option>(Ticker.Get());
}

void OptionCalcItem::SetOnLineMode(bool onLine)
{
    COLVANE_DCHECK_UI_THREAD();
    ScopedFlag internal(internal_);
    if (!onLine) {
        tickConnection_.disconnect();
        const double S = OptionCalc.GetChecked()->FuturesLast.Get();
        switch (ChangeType.Get()) {
        case kLast:
            UpdateIV();
            Price(S, ImpVolatility.Get(), OffLineTime());
            break;
        case kImpVolatility: Price(S, ImpVolatility.Get(), OffLineTime()); break;
        default: Recalc(); break;
        }
        return;
    }
    if (ChangeType.Get() != kNone)
        ChangeType.Set(kNone);
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option)
        Ticker.GetRequired();  // the instrument link's error
    CopyMarketData(*option);
    ApplyUpdateByQuote();
    if (ImpVolatility.Get() != 0)
        ImpVolatility.Set(0);
}

void OptionCalcItem::Recalc()
{
    std::shared_ptr<OptionCalculator> calculator = OptionCalc.Get();
    if (!calculator)
        return;
    if (calculator->OnLine.Get()) {
        std::shared_ptr<Exchange::Instrument> option = Ticker.GetRequired();
        Price(option->ParentInstrument.GetChecked()->Last.Get(), option->Volatility.Get(), Core::Now());
    } else {
        Price(calculator->FuturesLast.Get(), Volatility.Get(), OffLineTime());
    }
}

void OptionCalcItem::ApplyUpdateByQuote()
{
    std::shared_ptr<OptionCalculator> calculator = OptionCalc.GetChecked();
    tickConnection_.disconnect();
    // Off line the trader's inputs stand: no quote reaches the row.
    if (!calculator->UpdateByQuote.Get() || !calculator->OnLine.Get())
        return;
    if (std::shared_ptr<Exchange::Instrument> option = Ticker.Get())
        tickConnection_ = option->GetQuoteSignal().connect(
            [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                OnTick(instrument, change);
            });
}

void OptionCalcItem::OnTick(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        ScopedFlag internal(internal_);
        if (change.Trade)
            Last.Set(instrument.Last.Get());
        if (change.Has(Exchange::QuoteField::Volatility)) {
            Volatility.Set(instrument.Volatility.Get());
            RecalcLater();
        }
    }
    QV_CATCH_ALL_LOG
}

void OptionCalcItem::UpdateIV()
{
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option)
        return;
    if (OptionCalc.GetChecked()->OnLine.Get())
        ComputeImpVolatility(option->Last.Get(), Core::DateTime());
    else
        ComputeImpVolatility(Last.Get(), OffLineTime());
}

void OptionCalcItem::ComputeImpVolatility(double price, const Core::DateTime& when)
{
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option)
        return;
    ScopedFlag internal(internal_);
    if (!(price > 0)) {
        ImpVolatility.Set(0);
        return;
    }
    ImpVolatility.Set(option->CalcImpVolatility(OptionCalc.GetChecked()->FuturesLast.Get(), price, when, 0.0));
}

}  // namespace Calculators
